#pragma once

#include "sequencer/MidiEvent.h"
#include "sequencer/WriteOutcome.h"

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

    // Standard MIDI files are written at 960 ticks per quarter note.
    static constexpr int ticksPerQuarter = 960;

    // The largest MIDI file that is read. A full store's events take at most
    // 224 KiB (a four-byte delta and three bytes each); the rest leaves room
    // for the meta events and system-exclusive data other programs add. A
    // damaged or foreign file beyond it is refused before it is read into
    // memory.
    static constexpr int64_t maxMidiFileBytes = 2 * 1024 * 1024;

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

    // Message thread: the events as a standard MIDI file: format 1, one
    // track, 960 ticks per quarter note, the tempo first, then every stored
    // channel message in time order (equal times in stored order) with
    // running status, and a note-off before a note-on that finds its note
    // still sounding. Positions are samples at sampleRate, ticks are
    // rounded to the nearest (halves to even). Events that are no channel
    // message or whose length does not fit their status byte are left out:
    // written raw they would make the file unreadable (0xFF starts a meta
    // event). A tempo that is no positive number counts as 120 bpm. Empty
    // when sampleRate is no positive number.
    juce::MemoryBlock toMidiFileData (double sampleRate, double bpm) const;

    // Message thread: writes toMidiFileData to the file through a temporary
    // beside it, so that a failed write leaves an existing file as it was;
    // the outcome says why it failed.
    WriteOutcome writeMidiFile (const juce::File& file, double sampleRate, double bpm) const;

    // Message thread: replaces the events with those of a standard MIDI file
    // (format 0 or 1, or 2 read track by track; ticks per quarter note or
    // SMPTE timing; a RIFF-wrapped file too), at sampleRate. Meta and
    // system-exclusive events are skipped; the other events of each track
    // are added in track order, one track after the other, at their time in
    // samples, drum events (channel 10) with notDrum 0. False, with the
    // store unchanged, for a file that is missing, larger than
    // maxMidiFileBytes or no MIDI file, or a sampleRate that is no positive
    // number; false too when the file holds more events than the store,
    // which then keeps the first 32768 with its overflow flag set.
    bool readMidiFile (const juce::File& file, double sampleRate);

    // readMidiFile on the file's bytes.
    bool readMidiFileData (const void* data, size_t numBytes, double sampleRate);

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
