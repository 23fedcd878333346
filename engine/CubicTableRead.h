#pragma once

#include "engine/HeldInRange.h"

// Four-point cubic (Catmull-Rom) interpolation in a periodic table of 512
// entries; phase is in cycles, [0, 1). The four neighbours wrap around the
// table's ends, so a phase just below 1 reads entries 510, 511, 0 and 1.
//
// A position can be worked out once and read from several tables of the same
// size (both channels of a stereo table, say). A phase that is no number, or
// one so far out that it has no whole part an int can hold, reads entry 0.
struct CubicTablePosition
{
    int index;      // 0..511
    float fraction; // 0..1 towards the next entry

    explicit CubicTablePosition (float phase) noexcept
    {
        const float x = heldInRange (phase * 512.0f, -16777216.0f, 16777216.0f);
        int whole = (int) x;            // the integer conversion is much cheaper than a floor call
        if (x < (float) whole)
            --whole;                    // rounds towards minus infinity below 0
        fraction = x - (float) whole;
        index = whole & 511;
    }
};

inline float cubicTableRead (const float* table, CubicTablePosition position) noexcept
{
    constexpr int mask = 511;
    const int i = position.index;
    const float t = position.fraction;

    const float y0 = table[(i - 1) & mask];
    const float y1 = table[i];
    const float y2 = table[(i + 1) & mask];
    const float y3 = table[(i + 2) & mask];

    const float c3 = 1.5f * y1 - 0.5f * y0 - 1.5f * y2 + 0.5f * y3;
    const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const float c1 = 0.5f * y2 - 0.5f * y0;
    return ((c3 * t + c2) * t + c1) * t + y1;
}

inline float cubicTableRead (const float* table, float phase) noexcept
{
    return cubicTableRead (table, CubicTablePosition (phase));
}
