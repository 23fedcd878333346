#include "engine/PartialLanesWide.h"

// Everything above the target switch below is compiled for the baseline
// processor, as in every other file; only the loop after it uses AVX2.
#include "engine/FloatLanes.h"
#include "engine/SharedSineTable.h"
#include "engine/WideTarget.h"

#include <cstdint>

#if MERIDANE_WIDE_TARGET

bool PartialLanesWide::available() noexcept
{
    return wideTargetAvailable();
}

MERIDANE_WIDE_TARGET_BEGIN

 #include "engine/WideLanes.h"
 #include "engine/PartialLaneKernels.h"

void PartialLanesWide::terms (float* phase, const float* step, const float* level, int padded, const float* sineTable, int length,
                              float* terms, int stride) noexcept
{
    PartialLaneKernels::terms<WideLanes> (phase, step, level, padded, sineTable, length, terms, stride);
}

MERIDANE_WIDE_TARGET_END

#else

bool PartialLanesWide::available() noexcept { return false; }
void PartialLanesWide::terms (float*, const float*, const float*, int, const float*, int, float*, int) noexcept {}

#endif
