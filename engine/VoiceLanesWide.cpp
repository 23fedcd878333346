#include "engine/VoiceLanesWide.h"

// Everything above the target switch below is compiled for the baseline
// processor, as in every other file; only the loop after it uses AVX2.
#include "engine/FloatLanes.h"
#include "engine/SynthVoice.h"
#include "engine/WideTarget.h"

#if MERIDANE_WIDE_TARGET

bool VoiceLanesWide::available() noexcept
{
    return wideTargetAvailable();
}

MERIDANE_WIDE_TARGET_BEGIN

 #include "engine/WideLanes.h"

namespace
{
// Samples i to i + 3 of a field of both groups, turned: out[j] holds sample
// i + j of the first group's four lanes, then the second's.
MERIDANE_LANES_INLINE void laneRows (const WideLanes*, const VoiceLanes::Group* groups,
                                     float (VoiceLanes::Group::Rows::*row)[VoiceLanes::Group::rowLength], int i, WideLanes out[4]) noexcept
{
    const auto& a = groups[0].lanes;
    const auto& b = groups[1].lanes;
    wideLanesTurned (wideLanesPair ((a[0].*row) + i, (b[0].*row) + i), wideLanesPair ((a[1].*row) + i, (b[1].*row) + i),
                     wideLanesPair ((a[2].*row) + i, (b[2].*row) + i), wideLanesPair ((a[3].*row) + i, (b[3].*row) + i), out[0], out[1], out[2],
                     out[3]);
}

// Four samples of the eight lanes turned back: out[j] holds lane j's four
// samples.
MERIDANE_LANES_INLINE void lanesBySample (const WideLanes in[4], FloatLanes out[8]) noexcept
{
    WideLanes turned[4];
    wideLanesTurned (in[0].v, in[1].v, in[2].v, in[3].v, turned[0], turned[1], turned[2], turned[3]);
    for (int j = 0; j < 4; ++j)
    {
        out[j] = { _mm256_castps256_ps128 (turned[j].v) };
        out[4 + j] = { _mm256_extractf128_ps (turned[j].v, 1) };
    }
}
} // namespace

 #include "engine/VoiceLaneKernels.h"

void VoiceLanesWide::finish (VoiceLanes::Group* groups, SynthVoice* const* voices, int count, int n, float* left, float* right) noexcept
{
    VoiceLaneKernels::finish<WideLanes> (groups, voices, count, n, left, right);
}

MERIDANE_WIDE_TARGET_END

#else

bool VoiceLanesWide::available() noexcept { return false; }
void VoiceLanesWide::finish (VoiceLanes::Group*, SynthVoice* const*, int, int, float*, float*) noexcept {}

#endif
