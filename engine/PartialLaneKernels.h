#pragma once

#include "engine/OscillatorCurvature.h"
#include "engine/SharedSineTable.h"

#include <cstddef>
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
// A phase's table entry and its fraction, for linear interpolation.
template <typename L>
MERIDANE_LANES_INLINE void place (L phase, int32_t* index, float* fraction) noexcept
{
    constexpr float tableSize = (float) SharedSineTable::size;
    const L x = phase * tableSize;
    const L whole = lanesMin (lanesTruncated (x), L (tableSize - 1.0f));
    (x - whole).store (fraction);
    truncateToInts (whole, index);
}

// The terms of `groups` (1 to 3) lane groups from lane `first` on. The
// groups' phases are stepped side by side, each one's chain of steps apart
// from the others', so that the processor overlaps them; each lane's
// arithmetic is the same as when the groups took turns.
template <typename L, int groups>
MERIDANE_LANES_INLINE void termsOfGroups (float* phase, const float* step, const float* level, int first, const float* sineTable,
                                          int length, float* terms, int stride) noexcept
{
    constexpr int most = 32;
    alignas (32) int32_t index[(size_t) groups][most][L::size];
    alignas (32) float fraction[(size_t) groups][most][L::size];

    // First every sample's entry and fraction, the phase stepped one sample
    // after the other; then the reads, which no longer wait on one another.
    L p0 = L::load (phase + first);
    L p1 = groups > 1 ? L::load (phase + first + L::size) : L (0.0f);
    L p2 = groups > 2 ? L::load (phase + first + 2 * L::size) : L (0.0f);
    const L increment0 = L::load (step + first);
    const L increment1 = groups > 1 ? L::load (step + first + L::size) : L (0.0f);
    const L increment2 = groups > 2 ? L::load (step + first + 2 * L::size) : L (0.0f);

    for (int i = 0; i < length; ++i)
    {
        place (p0, index[0][i], fraction[0][i]);
        p0 = OscillatorCurvature::advanced (p0, increment0);
        if constexpr (groups > 1)
        {
            place (p1, index[1][i], fraction[1][i]);
            p1 = OscillatorCurvature::advanced (p1, increment1);
        }
        if constexpr (groups > 2)
        {
            place (p2, index[2][i], fraction[2][i]);
            p2 = OscillatorCurvature::advanced (p2, increment2);
        }
    }
    p0.store (phase + first);
    if constexpr (groups > 1)
        p1.store (phase + first + L::size);
    if constexpr (groups > 2)
        p2.store (phase + first + 2 * L::size);

    for (int g = 0; g < groups; ++g)
    {
        const int j = first + g * L::size;
        const L gain = L::load (level + j);
        for (int i = 0; i < length; ++i)
        {
            L at, next;
            loadPairs (sineTable, index[g][i], at, next);
            ((at + (next - at) * L::load (fraction[g][i])) * gain).store (terms + i * stride + j);
        }
    }
}

// For length samples (at most 32), the terms of the first `padded` (a
// multiple of L::size) partials: terms[i * stride + j] is partial j's term at
// sample i.
template <typename L>
MERIDANE_LANES_INLINE void terms (float* phase, const float* step, const float* level, int padded, const float* sineTable,
                                  int length, float* terms, int stride) noexcept
{
    length = length < 32 ? length : 32;
    int j = 0;
    for (; padded - j >= 3 * L::size; j += 3 * L::size)
        termsOfGroups<L, 3> (phase, step, level, j, sineTable, length, terms, stride);
    if (padded - j == 2 * L::size)
        termsOfGroups<L, 2> (phase, step, level, j, sineTable, length, terms, stride);
    else if (padded - j == L::size)
        termsOfGroups<L, 1> (phase, step, level, j, sineTable, length, terms, stride);
}
} // namespace PartialLaneKernels
