#include "core/HostTail.h"

#include <utility>

HostTail::HostTail (std::function<double()> parametersRingToUse, std::function<void()> tellHostToUse)
    : parametersRing (std::move (parametersRingToUse)), tellHost (std::move (tellHostToUse))
{
}

HostTail::~HostTail()
{
    stopTimer();
}

void HostTail::start()
{
    told.store (juce::jmax (shortestSeconds, parametersRing()), std::memory_order_relaxed);
    startTimer (lookIntervalMs);
}

void HostTail::offer (double ringSeconds) noexcept
{
    // A look in between may take the peak away; the next block offers again.
    const auto ring = (float) ringSeconds;
    if (ring > offeredPeak.load (std::memory_order_relaxed))
        offeredPeak.store (ring, std::memory_order_relaxed);
}

void HostTail::look (double nowMs)
{
    // While no block comes (the audio stopped), the last ring heard stands.
    if (const float offered = offeredPeak.exchange (0.0f, std::memory_order_relaxed); offered > 0.0f)
        heard = offered;

    const double wanted = juce::jmax (shortestSeconds, parametersRing(), heard);
    const double current = told.load (std::memory_order_relaxed);

    bool change = false;
    if (wanted > current)
    {
        change = true;
    }
    else if (wanted < 0.8 * current)
    {
        if (shorterSinceMs < 0.0)
            shorterSinceMs = nowMs;
        change = nowMs - shorterSinceMs >= shorterHoldMs;
    }
    else
    {
        shorterSinceMs = -1.0;
    }

    if (change)
    {
        shorterSinceMs = -1.0;
        told.store (wanted, std::memory_order_relaxed);
        untold = true;
    }

    if (untold && telling.load (std::memory_order_acquire))
    {
        untold = false;
        tellHost();
    }
}

void HostTail::timerCallback()
{
    look (juce::Time::getMillisecondCounterHiRes());
}
