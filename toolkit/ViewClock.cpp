/*
 * Reads milliseconds from the framework's high-resolution counter unless a replacement source has
 * been set.
 */
#include "toolkit/ViewClock.h"

#include <juce_core/juce_core.h>

namespace
{
std::function<double()>& source()
{
    static std::function<double()> replacement;
    return replacement;
}
} // namespace

double ViewClock::nowMs()
{
    if (const auto& replacement = source())
        return replacement();

    return juce::Time::getMillisecondCounterHiRes();
}

void ViewClock::setSource (std::function<double()> newSource)
{
    // An empty function brings the framework's counter back.
    source() = std::move (newSource);
}
