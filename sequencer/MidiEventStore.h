#pragma once

#include <cstdint>

// A fixed store of MIDI events. Stand-in until the loop recorder is built.
struct MidiEventStore
{
    // Adds a note-off for every note still on and a sustain-off per channel
    // at the end position.
    void closeHangingNotes (int64_t /*endPosition*/) {}
};
