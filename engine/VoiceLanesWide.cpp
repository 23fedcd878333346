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
// Sample i of a field of both groups: the first group's four lanes, then the
// second's.
MERIDANE_LANES_INLINE WideLanes laneRow (const WideLanes*, const VoiceLanes::Group* groups,
                                         float (VoiceLanes::Group::*row)[VoiceLanes::maxRun][VoiceLanes::width], int i) noexcept
{
    return { wideLanesPair ((groups[0].*row)[i], (groups[1].*row)[i]) };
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
