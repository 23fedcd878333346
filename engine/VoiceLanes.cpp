#include "engine/VoiceLanes.h"

#include "engine/FloatLanes.h"

#include <algorithm>
#include <atomic>

namespace
{
// Samples i to i + 3 of a field of one group's four lanes, turned: out[j]
// holds sample i + j of every lane.
MERIDANE_LANES_INLINE void laneRows (const FloatLanes*, const VoiceLanes::Group* groups, float (VoiceLanes::Group::Rows::*row)[VoiceLanes::Group::rowLength],
                                     int i, FloatLanes out[4]) noexcept
{
    const auto& lanes = groups[0].lanes;
    const FloatLanes in[4] { FloatLanes::load ((lanes[0].*row) + i), FloatLanes::load ((lanes[1].*row) + i), FloatLanes::load ((lanes[2].*row) + i),
                             FloatLanes::load ((lanes[3].*row) + i) };
    transpose (in, out);
}

// Four samples of four lanes turned back: out[j] holds lane j's four samples.
MERIDANE_LANES_INLINE void lanesBySample (const FloatLanes in[4], FloatLanes out[4]) noexcept
{
    transpose (in, out);
}

std::atomic<bool> wideLanesAllowed { true };
} // namespace

#include "engine/VoiceLaneKernels.h"
#include "engine/VoiceLanesWide.h"

void VoiceLanes::finish (Group& group, SynthVoice* const* voices, int count, int n, float* left, float* right) noexcept
{
    VoiceLaneKernels::finish<FloatLanes> (&group, voices, std::clamp (count, 0, width), n, left, right);
}

void VoiceLanes::finishTwo (Group* groups, SynthVoice* const* voices, int count, int n, float* left, float* right) noexcept
{
    count = std::clamp (count, 0, 2 * width);
    if (count > width && wideLanesAllowed.load (std::memory_order_relaxed) && VoiceLanesWide::available())
    {
        VoiceLanesWide::finish (groups, voices, count, n, left, right);
        return;
    }
    finish (groups[0], voices, std::min (count, width), n, left, right);
    if (count > width)
        finish (groups[1], voices + width, count - width, n, left, right);
}

void VoiceLanes::allowWideLanes (bool allowed) noexcept
{
    wideLanesAllowed.store (allowed, std::memory_order_relaxed);
}
