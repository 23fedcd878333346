#pragma once

#include "engine/OscillatorCurvature.h"
#include "engine/SharedSineTable.h"

#include <cstdint>

// The constellation voice's partials side by side, for a lane type L
// (FloatLanes, four partials at once, or the eight-lane type of the
// processors that have it): each lane reads the shared sine table with
// linear interpolation, times its level, and its phase moves on. Every lane
// has exactly the same arithmetic whatever the type.
//
// L needs the lane operations of FloatLanes.h, among them loadPairs, which
// reads each lane's two neighbouring table entries.
namespace PartialLaneKernels
{
// For length samples, the terms of the first `padded` (a multiple of
// L::size) partials: terms[i * stride + j] is partial j's term at sample i.
template <typename L>
MERIDANE_LANES_INLINE void terms (float* phase, const float* step, const float* level, int padded, const float* sineTable,
                                  int length, float* terms, int stride) noexcept
{
    constexpr float tableSize = (float) SharedSineTable::size;
    alignas (32) int32_t index[L::size];

    for (int j = 0; j < padded; j += L::size)
    {
        L p = L::load (phase + j);
        const L increment = L::load (step + j), gain = L::load (level + j);
        for (int i = 0; i < length; ++i)
        {
            const L x = p * tableSize;
            const L whole = lanesMin (lanesTruncated (x), L (tableSize - 1.0f));
            const L frac = x - whole;
            truncateToInts (whole, index);
            L at, next;
            loadPairs (sineTable, index, at, next);
            ((at + (next - at) * frac) * gain).store (terms + i * stride + j);
            p = OscillatorCurvature::advanced (p, increment);
        }
        p.store (phase + j);
    }
}
} // namespace PartialLaneKernels
