#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// A fixed-length recording of the instrument's final stereo output into
// memory, handed between the message thread, which arms it and writes it out,
// and the audio thread, which copies each block into it.
//
// The armed flag passes the buffer back and forth. Before the message thread
// resizes, clears or reads the buffer it clears the flag and waits until a
// copy the audio thread had already begun is over; the audio thread never
// waits.
class TapCapture
{
public:
    TapCapture() = default;

    // Message thread: gives the buffer two channels of `frames` silent frames
    // and arms the capture from its start. A negative count arms nothing.
    void start (int frames);

    // Message thread: stops copying and returns once the audio thread has let
    // go of the buffer. The captured frames stay.
    void disarm();

    // Audio thread, the last use of each block's output: while armed, copies
    // up to the frames still wanted from output channels 0 and 1 (as far as
    // the output has them; a buffer marked silent copies as zeros).
    // Allocates nothing.
    void copyBlock (const juce::AudioBuffer<float>& output, int numFrames) noexcept;

    bool isArmed() const noexcept { return armed.load(); }
    int getPosition() const noexcept { return position.load(); }
    int getRemaining() const noexcept { return remaining.load(); }

    // Message thread: disarms, then writes the captured frames to `file` as a
    // 16-bit stereo WAV at `sampleRate`, replacing an existing file. False when
    // the file could not be written.
    bool writeWav (const juce::File& file, double sampleRate);

private:
    juce::AudioBuffer<float> buffer;
    std::atomic<bool> armed { false };
    // Raised by the audio thread for the length of a copy.
    std::atomic<bool> copying { false };
    std::atomic<int> remaining { 0 };
    std::atomic<int> position { 0 };

    JUCE_DECLARE_NON_COPYABLE (TapCapture)
};
