#include "engine/OscillatorLanesWide.h"

// Everything above the target switch below is compiled for the baseline
// processor, as in every other file; only the loops after it use AVX2.
#include "engine/FloatLanes.h"
#include "engine/WideTarget.h"

#include <cstdint>
#include <type_traits>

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

void OscillatorLanesWide::sky (OscillatorLaneState& s, const float* active, const float* fading, const int32_t* bands, float crossfade,
                               int length, float* left, float* right) noexcept
{
    using namespace OscillatorLaneKernels;

    // Every lane's rows as distances from band 0 of the active table, so
    // that a sample's places in the table come out of one vector: an
    // entry's both channels lie side by side, so one place serves both.
    const float* base = active;
    const __m256i band = _mm256_min_epi32 (_mm256_max_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (bands)), _mm256_setzero_si256()),
                                           _mm256_set1_epi32 (skyBands - 1));
    const __m256i activeRows = _mm256_mullo_epi32 (band, _mm256_set1_epi32 (skyBandStride));
    const __m256i entryMask = _mm256_set1_epi32 (511);

    // First every sample's place in the table and fraction, the phases
    // stepped one after the other; then the reads, which no longer wait on
    // one another, so that the processor overlaps them.
    constexpr int most = 32;   // the longest run OscillatorLanes renders
    alignas (32) float fractions[most][WideLanes::size];
    alignas (32) uint32_t places[most][WideLanes::size];
    length = length < most ? length : most;

    WideLanes phase = WideLanes::load (s.phase);
    const WideLanes increment = WideLanes::load (s.increment);
    for (int i = 0; i < length; ++i)
    {
        WideLanes t;
        const WideLanes whole = skyEntry (phase, t);
        static_assert (skyPieceStride == 8);
        const __m256i entry = _mm256_slli_epi32 (_mm256_and_si256 (_mm256_cvttps_epi32 (whole.v), entryMask), 3);
        _mm256_store_si256 (reinterpret_cast<__m256i*> (places[i]), _mm256_add_epi32 (entry, activeRows));
        t.store (fractions[i]);
        phase = OscillatorCurvature::advanced (phase, increment);
    }
    phase.store (s.phase);

    const bool fadingOn = crossfade < 1.0f;
    const WideLanes weight (crossfade), fadingWeight (1.0f - crossfade);

    // The loop once for a table that has faded in and once for two, so
    // that the one without the fading table keeps all it needs in registers.
    const auto read = [&] (auto withFading)
    {
        for (int i = 0; i < length; ++i)
        {
            const WideLanes t = WideLanes::load (fractions[i]);
            WideLanes c3L, c2L, c1L, y1L, c3R, c2R, c1R, y1R;
            loadTransposedEight (base, places[i], c3L, c2L, c1L, y1L, c3R, c2R, c1R, y1R);
            WideLanes outL = cubicAt (c3L, c2L, c1L, y1L, t);
            WideLanes outR = cubicAt (c3R, c2R, c1R, y1R, t);

            if constexpr (decltype (withFading)::value)
            {
                loadTransposedEight (fading, places[i], c3L, c2L, c1L, y1L, c3R, c2R, c1R, y1R);
                outL = cubicAt (c3L, c2L, c1L, y1L, t) * fadingWeight + outL * weight;
                outR = cubicAt (c3R, c2R, c1R, y1R, t) * fadingWeight + outR * weight;
            }

            outL.store (left + i * stride);
            outR.store (right + i * stride);
        }
    };
    if (fadingOn)
        read (std::true_type());
    else
        read (std::false_type());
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
