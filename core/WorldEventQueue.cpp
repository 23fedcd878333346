/*
 * Limits an event's delay, turns it into samples and puts it in the first free slot.
 */
#include "core/WorldEventQueue.h"

#include <cmath>

bool WorldEventQueue::post (float magnitude, float delaySeconds, double sampleRate) noexcept
{
    // A thump of no known strength would sound as noise, or not at all.
    if (! std::isfinite (magnitude))
        return false;

    // Both comparisons fail for NaN, which therefore becomes 0; 45 s becomes 30 s.
    const float delay = delaySeconds > 0.0f ? (delaySeconds < longestDelaySeconds ? delaySeconds : longestDelaySeconds)
                                            : 0.0f;

    // At 48000 Hz, half a second gives 24000.
    const double samples = (double) delay * sampleRate;
    const auto countdown = samples > 0.0 ? (int64_t) samples : (int64_t) 0;

    for (auto& slot : slots)
    {
        if (slot.countdown.load() < 0)
        {
            slot.magnitude.store (magnitude);
            slot.countdown.store (countdown);
            return true;
        }
    }

    return false;
}
