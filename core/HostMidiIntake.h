#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

// Takes the host's MIDI for a block into storage of the processor's own, so
// that nothing the host sends, however much or however long, makes the audio
// thread allocate:
// - the events are copied into a buffer reserved in prepare, the notes the
//   sequencer and the on-screen keyboard add come after them in the same
//   buffer; what does not fit (far more than any host sends in one block)
//   is dropped from the end, the earlier events kept in order, and counted;
// - only note-ons, note-offs and all-notes-off reach the on-screen keyboard
//   state (it builds a framework MIDI message for every event it is given,
//   which allocates for a system-exclusive message longer than 8 bytes);
//   the notes played on it come back into the block's events where its own
//   merge puts them.
// The render path then reads and adds to events() instead of the host's
// buffer. Audio thread only, but for prepare.
class HostMidiIntake
{
public:
    // How many bytes of the host's events a block keeps (about 29,000 short
    // messages, or four of the longest system-exclusive messages the
    // framework's buffer holds), and how much room stays for the notes
    // added on top: half of it for the on-screen keyboard's, half for the
    // sequencer's (a few dozen at the most in any block).
    static constexpr int hostBytes = 256 * 1024;
    static constexpr int addedBytes = 16 * 1024;

    // Reserves the storage (not on the audio thread).
    void prepare();

    // The block's events: the host's, then the keyboard's (n samples long).
    void take (const juce::MidiBuffer& host, juce::MidiKeyboardState& keyboard, int n) noexcept;

    juce::MidiBuffer& events() noexcept { return block; }

    // Adds an event to the block's events when it fits the storage; when it
    // does not, it is dropped and counted.
    void add (const juce::uint8* data, int numBytes, int position) noexcept;

    // The events dropped since construction.
    std::atomic<int64_t> dropped { 0 };

    // What the storage can hold without growing, in bytes.
    static constexpr int capacity() noexcept { return hostBytes + addedBytes; }

private:
    juce::MidiBuffer block, keyboardEvents, played;
    int hostKeyboardEvents = 0;

    static bool isForKeyboard (const juce::uint8* data, int numBytes) noexcept;
};
