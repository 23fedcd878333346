#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A timer for a view, with the interface of juce::Timer, whose ticks come on
// the refreshes of the display its component's window stands on.
//
// Each juce::Timer due at a moment of its own wakes the framework's timer
// thread and then the message thread, and the editor's views tick at 25 to
// 30 times a second, a dozen groups at 12, the keys and the meter at their
// own rates: hundreds of wakes a second in which little or nothing is done,
// each of them a pair of thread switches. The window's own refresh (60 to 100
// times a second) wakes the message thread anyway, to paint. A FrameTimer
// ticks within those refreshes, at the first one on or after its time, with
// its due times kept at its interval from its start, so that it ticks as
// often as a juce::Timer of that interval; what a tick asks to repaint is
// painted in the same refresh, together with whatever else ticked in it.
//
// Until its component's window has refreshed once, and again whenever the
// component moves to another window or out of any (a window of a kind that
// does not refresh, or none at all), it ticks on a juce::Timer of its
// interval, as the juce::Timer it stands for would.
//
// Message thread only.
class FrameTimer
{
public:
    // The component whose window drives the timer: the object itself, which
    // must then be a juce::Component.
    FrameTimer();
    explicit FrameTimer (juce::Component& shownIn);
    virtual ~FrameTimer();

    virtual void timerCallback() = 0;

    // As juce::Timer: starts, or starts again from now, at the interval.
    void startTimer (int intervalMs);
    void stopTimer();
    bool isTimerRunning() const noexcept { return running; }
    int getTimerInterval() const noexcept { return running ? interval : 0; }

private:
    class Fallback;
    class Watch;

    void attach();
    void onRefresh();
    void onFallback();
    void leftItsWindow();

    juce::Component* frameOwner = nullptr;
    std::unique_ptr<Fallback> fallback;
    std::unique_ptr<Watch> watch;
    std::unique_ptr<juce::VBlankAttachment> refreshes;

    int interval = 0;
    bool running = false;
    bool onRefreshes = false; // the window's refreshes tick it
    double nextDue = 0.0;     // ms of the views' clock (ViewClock)

    JUCE_DECLARE_NON_COPYABLE (FrameTimer)
};
