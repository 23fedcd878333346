#include "engine/OscillatorLanesWide.h"

// Everything above the target switch below is compiled for the baseline
// processor, as in every other file; only the loops after it use AVX2.
#include "engine/FloatLanes.h"
#include "engine/WideTarget.h"

#include <cstdint>
#include <cstring>

#if MERIDANE_WIDE_TARGET

bool OscillatorLanesWide::available() noexcept
{
    return wideTargetAvailable();
}

MERIDANE_WIDE_TARGET_BEGIN

 #include "engine/WideLanes.h"
 #include "engine/OscillatorLaneKernels.h"

void OscillatorLanesWide::curvature (OscillatorLaneState& state, bool pulse, int length, float* left) noexcept
{
    if (pulse)
        OscillatorLaneKernels::curvature<WideLanes, true> (state, 0, length, left);
    else
        OscillatorLaneKernels::curvature<WideLanes, false> (state, 0, length, left);
}

void OscillatorLanesWide::sine (OscillatorLaneState& state, int length, float* left) noexcept
{
    OscillatorLaneKernels::sine<WideLanes> (state, 0, length, left);
}

void OscillatorLanesWide::curvatureOverTime (const float* phases, const float* previous, const float* stepsBefore, bool pulse,
                                             const OscillatorLaneState::OverTime& o, int length, float* out) noexcept
{
    if (pulse)
        OscillatorLaneKernels::curvatureOverTime<WideLanes, true> (phases, previous, stepsBefore, o, length, out);
    else
        OscillatorLaneKernels::curvatureOverTime<WideLanes, false> (phases, previous, stepsBefore, o, length, out);
}

namespace
{
using namespace OscillatorLaneKernels;

// A sample's fraction and places in the table (each lane's entry as a
// distance from band 0 of the active table), then the phases stepped on.
// Where every phase and increment lies in [0, 1) the phases stay there, so
// the phase x 512 lies in [0, 512): there skyEntry's limits and its step
// down from the truncated value leave it as it is, and are left out.
template <bool inCycle>
MERIDANE_LANES_INLINE void skyPlaces (WideLanes& phase, WideLanes increment, __m256i activeRows, float* fraction, uint32_t* places) noexcept
{
    __m256i entry;
    if constexpr (inCycle)
    {
        const WideLanes x = phase * 512.0f;
        entry = _mm256_cvttps_epi32 (x.v);
        (x - WideLanes (_mm256_cvtepi32_ps (entry))).store (fraction);
    }
    else
    {
        WideLanes t;
        entry = _mm256_cvttps_epi32 (skyEntry (phase, t).v);
        t.store (fraction);
    }

    static_assert (skyPieceStride == 8);
    entry = _mm256_slli_epi32 (_mm256_and_si256 (entry, _mm256_set1_epi32 (511)), 3);
    _mm256_store_si256 (reinterpret_cast<__m256i*> (places), _mm256_add_epi32 (entry, activeRows));
    phase = OscillatorCurvature::advanced (phase, increment);
}

// Both channels of the eight lanes from one table at a sample's places:
// each lane's entry (its left piece, then its right) is one load, and four
// lanes' entries turned give their four terms of each channel, the left
// ones in the low half and the right ones in the high half, so that no
// value crosses the halves before the cubic is read. lanes03 holds lanes 0
// to 3 (left | right), lanes47 lanes 4 to 7.
MERIDANE_LANES_INLINE void skyLanesRead (const float* table, const uint32_t* places, WideLanes t03, WideLanes t47, WideLanes& lanes03,
                                         WideLanes& lanes47) noexcept
{
    // Two places a load.
    uint64_t p01, p23, p45, p67;
    std::memcpy (&p01, places, sizeof (p01));
    std::memcpy (&p23, places + 2, sizeof (p23));
    std::memcpy (&p45, places + 4, sizeof (p45));
    std::memcpy (&p67, places + 6, sizeof (p67));
    const auto entry = [table] (uint32_t place) { return _mm256_loadu_ps (table + place); };

    WideLanes c3, c2, c1, y1;
    wideLanesTurned (entry ((uint32_t) p01), entry ((uint32_t) (p01 >> 32)), entry ((uint32_t) p23), entry ((uint32_t) (p23 >> 32)), c3, c2, c1, y1);
    lanes03 = cubicAt (c3, c2, c1, y1, t03);
    wideLanesTurned (entry ((uint32_t) p45), entry ((uint32_t) (p45 >> 32)), entry ((uint32_t) p67), entry ((uint32_t) (p67 >> 32)), c3, c2, c1, y1);
    lanes47 = cubicAt (c3, c2, c1, y1, t47);
}

// A sample of both channels at the places, crossfaded as
// SkyWavetable::readStereo does it where a table fades out.
template <bool withFading>
MERIDANE_LANES_INLINE void skyRead (const float* active, const float* fading, const float* fraction, const uint32_t* places, WideLanes weight,
                                    WideLanes fadingWeight, float* left, float* right) noexcept
{
    // Each half of the lanes' fractions in both halves.
    const WideLanes t03 = _mm256_broadcast_ps (reinterpret_cast<const __m128*> (fraction));
    const WideLanes t47 = _mm256_broadcast_ps (reinterpret_cast<const __m128*> (fraction + 4));

    WideLanes lanes03, lanes47;
    skyLanesRead (active, places, t03, t47, lanes03, lanes47);

    if constexpr (withFading)
    {
        WideLanes fading03, fading47;
        skyLanesRead (fading, places, t03, t47, fading03, fading47);
        lanes03 = fading03 * fadingWeight + lanes03 * weight;
        lanes47 = fading47 * fadingWeight + lanes47 * weight;
    }

    _mm256_storeu_ps (left, _mm256_permute2f128_ps (lanes03.v, lanes47.v, 0x20));
    _mm256_storeu_ps (right, _mm256_permute2f128_ps (lanes03.v, lanes47.v, 0x31));
}

// The run: each sample's places are worked out a few samples ahead of its
// reads, so that the reads never wait on the phases' chain of steps, and the
// processor overlaps the steps with the reads of earlier samples.
template <bool inCycle, bool withFading>
MERIDANE_LANES_INLINE void skyRun (OscillatorLaneState& s, const float* active, const float* fading, __m256i activeRows, float crossfade, int length, float* left,
             float* right) noexcept
{
    constexpr int most = 32;   // the longest run OscillatorLanes renders
    constexpr int ahead = 4;
    alignas (32) float fractions[most][WideLanes::size];
    alignas (32) uint32_t places[most][WideLanes::size];
    length = length < most ? length : most;

    WideLanes phase = WideLanes::load (s.phase);
    const WideLanes increment = WideLanes::load (s.increment);
    const WideLanes weight (crossfade), fadingWeight (1.0f - crossfade);

    int i = 0;
    for (; i < ahead && i < length; ++i)
        skyPlaces<inCycle> (phase, increment, activeRows, fractions[i], places[i]);
    for (i = 0; i + ahead < length; ++i)
    {
        skyPlaces<inCycle> (phase, increment, activeRows, fractions[i + ahead], places[i + ahead]);
        skyRead<withFading> (active, fading, fractions[i], places[i], weight, fadingWeight, left + i * stride, right + i * stride);
    }
    for (; i < length; ++i)
        skyRead<withFading> (active, fading, fractions[i], places[i], weight, fadingWeight, left + i * stride, right + i * stride);

    phase.store (s.phase);
}
} // namespace

void OscillatorLanesWide::sky (OscillatorLaneState& s, const float* active, const float* fading, const int32_t* bands, float crossfade,
                               int length, float* left, float* right) noexcept
{
    // Every lane's rows as distances from band 0 of the active table, so
    // that a sample's places in the table come out of one vector: an
    // entry's both channels lie side by side, so one place serves both.
    const __m256i band = _mm256_min_epi32 (_mm256_max_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (bands)), _mm256_setzero_si256()),
                                           _mm256_set1_epi32 (skyBands - 1));
    const __m256i activeRows = _mm256_mullo_epi32 (band, _mm256_set1_epi32 (skyBandStride));

    const WideLanes phase = WideLanes::load (s.phase), increment = WideLanes::load (s.increment);
    const bool inCycle = ! anyLane (! ((phase >= 0.0f) & (phase < 1.0f) & (increment >= 0.0f) & (increment < 1.0f)));

    if (crossfade < 1.0f)
        inCycle ? skyRun<true, true> (s, active, fading, activeRows, crossfade, length, left, right)
                : skyRun<false, true> (s, active, fading, activeRows, crossfade, length, left, right);
    else
        inCycle ? skyRun<true, false> (s, active, fading, activeRows, crossfade, length, left, right)
                : skyRun<false, false> (s, active, fading, activeRows, crossfade, length, left, right);
}

MERIDANE_WIDE_TARGET_END

#else

bool OscillatorLanesWide::available() noexcept { return false; }
void OscillatorLanesWide::curvature (OscillatorLaneState&, bool, int, float*) noexcept {}
void OscillatorLanesWide::sine (OscillatorLaneState&, int, float*) noexcept {}
void OscillatorLanesWide::curvatureOverTime (const float*, const float*, const float*, bool, const OscillatorLaneState::OverTime&, int,
                                             float*) noexcept {}
void OscillatorLanesWide::sky (OscillatorLaneState&, const float*, const float*, const int32_t*, float, int, float*, float*) noexcept {}

#endif
