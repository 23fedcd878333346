#pragma once

#include "sequencer/MidiEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

// A fixed store of MIDI events: one allocation of exactly 32768 entries,
// taken at construction and never grown, so that the audio thread can append
// to it. Events are kept in arrival order, not sorted.
//
// One thread writes a store at a time (the audio thread while it captures,
// the message thread while it builds a layer that no command carries yet).
// The writer fills an entry before it publishes the new count with release,
// so a reader on another thread that loads the count with acquire sees every
// entry below it complete.
class MidiEventStore
{
public:
    static constexpr int capacity = 32768;

    MidiEventStore();

    // Writer: appends one message of 1 to 3 bytes (other sizes are ignored).
    // A full store keeps what it has and sets the overflow flag. Never
    // allocates.
    void add (int64_t position, const uint8_t* bytes, int numBytes, uint8_t notDrum) noexcept;
    void add (int64_t position, const juce::MidiMessage& message, uint8_t notDrum) noexcept;

    // Writer: ends every note the stored events leave on with a note-off,
    // then turns the sustain pedal off on all 16 channels, all at
    // endPosition - 1 (0 when that is negative). A note's last event in
    // stored order decides whether it is still on.
    void closeHangingNotes (int64_t endPosition) noexcept;

    // Whether some event is a note-on with a velocity above 0.
    bool hasNoteOns() const noexcept;

    // Writer: empties the store (count 0, no overflow).
    void clear() noexcept;

    // Message thread: makes this store a copy of another's events, count and
    // overflow flag.
    void copyFrom (const MidiEventStore& other) noexcept;

    // The number of entries in use, as published by the writer.
    int size() const noexcept { return count.load (std::memory_order_acquire); }

    // Entry i, for i below size().
    const MidiEvent& operator[] (int i) const noexcept { return events[(size_t) i]; }
    MidiEvent& operator[] (int i) noexcept { return events[(size_t) i]; }

    std::unique_ptr<MidiEvent[]> events;
    std::atomic<int32_t> count { 0 };
    std::atomic<bool> overflow { false };

private:
    JUCE_DECLARE_NON_COPYABLE (MidiEventStore)
};

// Message thread: a new empty store on the heap (a take's MIDI).
std::unique_ptr<MidiEventStore> makeMidiEventStore();
