#pragma once

#include <cstdint>

// One stored MIDI message. Stores copy events as whole records.
struct MidiEvent
{
    int64_t position = 0;           // samples from the layer start (loops) or the take start (takes)
    uint8_t data[3] {};             // the raw bytes, status first
    uint8_t size = 0;               // valid bytes, 1 to 3; 0 marks a deleted event, which readers skip
    uint8_t notDrum = 1;            // 1 for a synth event, 0 for a drum event
};
