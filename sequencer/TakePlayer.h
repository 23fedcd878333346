#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

// Plays a take (or another sound file) in place of the instrument, as the
// framework's transport source with a read-ahead buffer would, but with the
// audio thread only reading memory: the writer thread reads the file ahead,
// brought to the device's rate by the framework's resampler, into a ring of
// its own, and the audio thread copies blocks out of it. Nothing the audio
// thread does takes a lock or waits, whatever the disk does; a ring that runs
// dry gives silence where it lacks samples, and the reading goes on from
// where the playing stands.
//
// What it keeps of the transport source: positions are the source's read
// position in samples of the device rate (the file's length likewise), and
// seconds are file seconds; start plays from where it stands, stop fades the
// next block out over 256 samples and returns once that block is played (at
// most a second), a new source stands stopped at its start; it plays to the
// file's end and then stops by itself, without looping.
//
// The message thread sets the source, starts, stops and moves the player;
// prepareToPlay runs when the audio does not; getNextAudioBlock is the audio
// thread's.
class TakePlayer : private juce::TimeSliceClient
{
public:
    // Frames of the ring at the device rate (at least twice the block).
    static constexpr int defaultReadAheadFrames = 32768;

    TakePlayer();
    ~TakePlayer() override;

    // The source (owned elsewhere; null for none) at its own sample rate,
    // read ahead on the thread; the player stands stopped at its start. When
    // the player is prepared this waits, as the framework's buffering source
    // does, until a quarter of a second is read ahead (at most a second).
    void setSource (juce::PositionableAudioSource* newSource, int readAheadFrames, juce::TimeSliceThread* thread, double sourceSampleRate);

    void prepareToPlay (int blockSize, double deviceSampleRate);

    void start();
    void stop();

    // The audio stopped, so no block will fade the take out: a playing take
    // stops where it stands, at once. Runs when the audio thread does not.
    void release() noexcept;
    bool isPlaying() const noexcept { return state.load() == playingState; }

    // Playing, or with its fade-out block still to come: the audio thread's
    // blocks are needed.
    bool isActive() const noexcept { return state.load() != idleState; }

    // The source has been played past its end (and one sample).
    bool hasStreamFinished() const noexcept;

    void setPosition (double seconds);
    double getCurrentPosition() const;
    double getLengthInSeconds() const;
    void setNextReadPosition (int64_t devicePosition);
    int64_t getNextReadPosition() const;
    int64_t getTotalLength() const;

    // Audio thread: the next block of the take into the buffer's region, or
    // silence when it is stopped.
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) noexcept;

private:
    static constexpr int numChannels = 2;
    static constexpr int chunkFrames = 2048;

    int useTimeSlice() override;
    bool produce() noexcept;
    void readInto (const juce::AudioSourceChannelInfo& info) noexcept;
    void waitForReadAhead();
    void requestPosition (int64_t sourcePosition) noexcept;
    void resizeRing (int frames);
    void detach();
    void attach();
    double deviceToSource() const noexcept;
    int64_t sourcePosition() const noexcept;

    // A request or a published position: a generation (16 bits) and a
    // position in source samples (48 bits) in one word.
    static int64_t pack (int generation, int64_t position) noexcept;
    static int generationOf (int64_t packed) noexcept;
    static int64_t positionOf (int64_t packed) noexcept;

    // Message thread.
    juce::PositionableAudioSource* source = nullptr;
    juce::TimeSliceThread* thread = nullptr;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    int requestCount = 0;
    int preparedBlockSize = 512;

    // Set on the message thread (or in prepare), read by the others.
    std::atomic<bool> hasSource { false };
    // Idle, playing, or stopped by the message thread with the fade-out block
    // still to come; the audio thread moves it on only from the state it
    // found, so that a start or stop made meanwhile stands.
    enum : int { idleState = 0, playingState = 1, fadingState = 2 };
    std::atomic<int> state { idleState };
    std::atomic<double> sourceRate { 0.0 }, deviceRate { 0.0 };
    std::atomic<int64_t> totalLength { 0 };               // source samples
    std::atomic<int64_t> request { 0 };                   // where to play from, by generation

    // The ring, in frames of the device rate: the writer thread writes from
    // writeIndex on, the audio thread reads up to readIndex, and both only
    // grow, so that the writer never touches what the audio thread may still
    // read. The frames of a request start at generationStart; the audio
    // thread says (as wanted) which frame it plays next, so that after the
    // ring ran dry the reading goes on from there.
    // Its samples are reached through ringData only: the buffer's own
    // copies read and write its cleared flag, which both threads would share.
    juce::AudioBuffer<float> ring;
    float* ringData[numChannels] {};
    std::atomic<int64_t> readIndex { 0 }, writeIndex { 0 };
    std::atomic<int64_t> generationStart { 0 };
    std::atomic<int> producedGeneration { -1 };
    std::atomic<int64_t> wanted { pack (0, 0) };

    // Writer thread.
    juce::AudioBuffer<float> chunk;
    int producerGeneration = -1;
    int64_t producerStartPosition = 0;

    // Audio thread, and what it publishes for the message thread.
    int consumerGeneration = -1;
    int64_t consumerStartPosition = 0;
    int64_t consumedFrames = 0;
    std::atomic<int64_t> played { pack (0, 0) };    // the generation and source position it stands at

    JUCE_DECLARE_NON_COPYABLE (TakePlayer)
};
