#include "engine/OscillatorLanesWide.h"

// Everything above the target switch below is compiled for the baseline
// processor, as in every other file; only the loops after it use AVX2.
#include "engine/FloatLanes.h"
#include "engine/WideTarget.h"

#include <cstdint>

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

void OscillatorLanesWide::sky (OscillatorLaneState& state, const float* const* activeL, const float* const* activeR,
                               const float* const* fadingL, const float* const* fadingR, float crossfade, int length, float* left, float* right) noexcept
{
    OscillatorLaneKernels::sky<WideLanes> (state, activeL, activeR, fadingL, fadingR, crossfade, 0, length, left, right);
}

MERIDANE_WIDE_TARGET_END

#else

bool OscillatorLanesWide::available() noexcept { return false; }
void OscillatorLanesWide::curvature (OscillatorLaneState&, bool, int, float*) noexcept {}
void OscillatorLanesWide::sine (OscillatorLaneState&, int, float*) noexcept {}
void OscillatorLanesWide::sky (OscillatorLaneState&, const float* const*, const float* const*, const float* const*, const float* const*,
                               float, int, float*, float*) noexcept {}

#endif
