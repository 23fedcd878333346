#pragma once

#include "sequencer/MidiEventStore.h"

#include <cstdint>

// Which notes the events written to a MIDI store leave sounding, kept as
// they are written, so that ending them costs the 2048 notes and not a walk
// through up to 32768 stored events: the audio thread ends a capture's and a
// take's notes with it. The writer adds every event through the ledger; the
// ledger's closeHangingNotes then writes what the store's own would, in the
// same order. A store that already held events when the ledger began to
// follow it, or that was written past the ledger, is walked as the store's
// own closeHangingNotes walks it.
class NoteLedger
{
public:
    // Starts following the store, which should be empty.
    void follow (const MidiEventStore& store) noexcept;

    // Adds the event to the store (as MidiEventStore::add) and notes what it
    // leaves on or off. True when it was stored.
    bool add (MidiEventStore& store, int64_t position, const uint8_t* bytes, int numBytes, uint8_t notDrum) noexcept;

    // MidiEventStore::closeHangingNotes: a note-off for every note still on
    // (channel by channel, note by note), then the sustain pedal off on all
    // 16 channels, at endPosition - 1 (0 when that is negative).
    void closeHangingNotes (MidiEventStore& store, int64_t endPosition) noexcept;

private:
    bool knows (const MidiEventStore& store) const noexcept;

    // Per channel and note: bit 0 the note is on, bit 1 the notDrum value of
    // its last event.
    uint8_t state[16][128] {};
    const MidiEventStore* followed = nullptr;
    int followedCount = -1;
};
