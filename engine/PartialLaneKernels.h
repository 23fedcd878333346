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
    constexpr int most = 32;
    alignas (32) int32_t index[most][L::size];
    alignas (32) float fraction[most][L::size];
    length = length < most ? length : most;

    for (int j = 0; j < padded; j += L::size)
    {
        // First every sample's entry and fraction, the phase stepped one
        // sample after the other; then the reads, which no longer wait on
        // one another, so that the processor overlaps them.
        L p = L::load (phase + j);
        const L increment = L::load (step + j), gain = L::load (level + j);
        for (int i = 0; i < length; ++i)
        {
            const L x = p * tableSize;
            const L whole = lanesMin (lanesTruncated (x), L (tableSize - 1.0f));
            (x - whole).store (fraction[i]);
            truncateToInts (whole, index[i]);
            p = OscillatorCurvature::advanced (p, increment);
        }
        p.store (phase + j);

        for (int i = 0; i < length; ++i)
        {
            L at, next;
            loadPairs (sineTable, index[i], at, next);
            ((at + (next - at) * L::load (fraction[i])) * gain).store (terms + i * stride + j);
        }
    }
}
} // namespace PartialLaneKernels
