#include "toolkit/TimerPhases.h"

namespace
{
void collect (juce::Component& c, juce::Array<juce::Timer*>& timers)
{
    if (auto* timer = dynamic_cast<juce::Timer*> (&c); timer != nullptr && timer->isTimerRunning())
        timers.add (timer);

    for (auto* child : c.getChildren())
        collect (*child, timers);
}
} // namespace

void restartTimersTogether (juce::Component& root)
{
    // Found first, then started in one go, so that the walk's time does not
    // come between them.
    juce::Array<juce::Timer*> timers;
    collect (root, timers);

    for (auto* timer : timers)
        timer->startTimer (timer->getTimerInterval());
}
