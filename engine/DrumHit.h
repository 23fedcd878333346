#pragma once

#include <cstdint>

// One drum hit of a block: the drum kits' input.
struct DrumHit
{
    int32_t note = 36;          // MIDI note number
    float velocity = 1.0f;      // 0..1
    int32_t position = 0;       // sample index within the block

    // Kits play hits in position order; equal positions in any order.
    static bool compareHitsByPosition (const DrumHit& a, const DrumHit& b) noexcept { return a.position < b.position; }
};
