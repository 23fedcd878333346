#include "engine/OscillatorLanesWide.h"

// Everything above the target switch below is compiled for the baseline
// processor, as in every other file; only the loops after it use AVX2.
#include "engine/FloatLanes.h"

#include <cstdint>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))

bool OscillatorLanesWide::available() noexcept
{
    static const bool has = __builtin_cpu_supports ("avx2");
    return has;
}

 #if defined(__clang__)
  #pragma clang attribute push (__attribute__ ((target ("avx2"))), apply_to = function)
 #else
  #pragma GCC push_options
  #pragma GCC target ("avx2")
 #endif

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

 #if defined(__clang__)
  #pragma clang attribute pop
 #else
  #pragma GCC pop_options
 #endif

#else

bool OscillatorLanesWide::available() noexcept { return false; }
void OscillatorLanesWide::curvature (OscillatorLaneState&, bool, int, float*) noexcept {}
void OscillatorLanesWide::sine (OscillatorLaneState&, int, float*) noexcept {}
void OscillatorLanesWide::sky (OscillatorLaneState&, const float* const*, const float* const*, const float* const*, const float* const*,
                               float, int, float*, float*) noexcept {}

#endif
