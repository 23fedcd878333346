#include "toolkit/FrameTimer.h"

#include "toolkit/ViewClock.h"

namespace
{
// The views' clock: the high-resolution counter, or a test's own.
double nowMs()
{
    return ViewClock::nowMs();
}
} // namespace

// Ticks the timer while no refresh of a window does.
class FrameTimer::Fallback : public juce::Timer
{
public:
    explicit Fallback (FrameTimer& t) : timer (t) {}
    void timerCallback() override { timer.onFallback(); }

private:
    FrameTimer& timer;
};

// Hears of the component's moves between windows and of its end.
class FrameTimer::Watch : public juce::ComponentListener
{
public:
    Watch (FrameTimer& t, juce::Component& c) : timer (t), component (&c) { c.addComponentListener (this); }

    ~Watch() override
    {
        if (component != nullptr)
            component->removeComponentListener (this);
    }

    void componentParentHierarchyChanged (juce::Component&) override { timer.leftItsWindow(); }

    void componentBeingDeleted (juce::Component& c) override
    {
        c.removeComponentListener (this);
        component = nullptr;
        timer.refreshes.reset();
        timer.frameOwner = nullptr;
        timer.leftItsWindow();
    }

private:
    FrameTimer& timer;
    juce::Component* component;
};

FrameTimer::FrameTimer() : fallback (std::make_unique<Fallback> (*this))
{
}

FrameTimer::FrameTimer (juce::Component& shownIn) : frameOwner (&shownIn), fallback (std::make_unique<Fallback> (*this))
{
}

FrameTimer::~FrameTimer()
{
    running = false;
    refreshes.reset();
    watch.reset();
    fallback->stopTimer();
}

void FrameTimer::attach()
{
    if (watch != nullptr)
        return;

    // Started from the constructor of the component it belongs to, or later:
    // the object is a component by then.
    if (frameOwner == nullptr)
        frameOwner = dynamic_cast<juce::Component*> (this);

    jassert (frameOwner != nullptr); // a FrameTimer that is no component is given the one it is shown in

    if (frameOwner == nullptr)
        return;

    watch = std::make_unique<Watch> (*this, *frameOwner);
    refreshes = std::make_unique<juce::VBlankAttachment> (frameOwner, [this] { onRefresh(); });
}

void FrameTimer::startTimer (int intervalMs)
{
    interval = juce::jmax (1, intervalMs);
    running = true;
    nextDue = nowMs() + interval;
    attach();

    if (onRefreshes)
        fallback->stopTimer();
    else
        fallback->startTimer (interval);
}

void FrameTimer::stopTimer()
{
    running = false;
    fallback->stopTimer();
}

void FrameTimer::leftItsWindow()
{
    // The next window may never refresh: the fallback ticks until it does.
    onRefreshes = false;

    if (running)
        fallback->startTimer (interval);
}

void FrameTimer::onRefresh()
{
    // A window the component has left may still refresh until it goes.
    if (! running || frameOwner == nullptr || frameOwner->getPeer() == nullptr)
        return;

    if (! onRefreshes)
    {
        onRefreshes = true;
        fallback->stopTimer();
    }

    // On the refresh that comes on or just before the due time (within a
    // quarter of the interval, at most 2 ms: the refreshes come at whole
    // milliseconds), so that a timer of twice a refresh's period ticks on
    // every second refresh rather than slipping to the third.
    const double now = nowMs();
    const double early = juce::jmin (2.0, 0.25 * interval);

    if (now < nextDue - early)
        return;

    nextDue += interval;

    // Held up by more than an interval: on from now, without ticks to catch up.
    if (nextDue - early <= now)
        nextDue = now + interval;

    timerCallback(); // last: the callback may stop, start or end this timer
}

void FrameTimer::onFallback()
{
    if (! running)
        return;

    nextDue = nowMs() + interval;
    timerCallback();
}
