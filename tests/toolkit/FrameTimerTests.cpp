#include "tests/support/HeadlessWindow.h"
#include "tests/toolkit/ManualClock.h"
#include "toolkit/FrameTimer.h"

#include <gtest/gtest.h>

// A view's timer ticks on its window's refreshes once the window refreshes,
// and on a timer of its own while it is in no window or in one that does not.
// Which refresh ticks it is told by the views' clock, which the tests move on
// by hand; the timer of its own runs on the framework's clock.

namespace
{
class TickingView : public juce::Component,
                    public FrameTimer
{
public:
    TickingView() { setSize (10, 10); }
    void timerCallback() override { ++ticks; }
    int ticks = 0;
};

void runLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Runs the message loop until the view has ticked more than `than` times, for
// as long as a busy machine may take to serve a timer of a few ms.
bool runUntilTicks (const TickingView& view, int than)
{
    const auto giveUp = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    while (view.ticks <= than && juce::Time::getMillisecondCounterHiRes() < giveUp)
        runLoop (10);
    return view.ticks > than;
}
} // namespace

TEST (FrameTimer, InNoWindowItTicksOnATimerOfItsInterval)
{
    TickingView view;
    view.startTimer (20);
    EXPECT_TRUE (view.isTimerRunning());
    EXPECT_EQ (view.getTimerInterval(), 20);

    EXPECT_TRUE (runUntilTicks (view, 0)) << "its timer never ticked";

    view.stopTimer();
    EXPECT_FALSE (view.isTimerRunning());
    EXPECT_EQ (view.getTimerInterval(), 0);

    const int stopped = view.ticks;
    runLoop (100);
    EXPECT_EQ (view.ticks, stopped);
}

TEST (FrameTimer, OnceItsWindowRefreshesItTicksOnTheRefreshesOnly)
{
    ManualClock clock;
    TickingView view;
    HeadlessWindow window (view);

    view.startTimer (200);
    clock.advance (150);
    window.refresh(); // before the interval has passed: no tick
    EXPECT_EQ (view.ticks, 0);

    // Without refreshes nothing ticks it now, however long the loop runs.
    runLoop (450);
    EXPECT_EQ (view.ticks, 0);

    // The next refresh after its time ticks it once; one right after it does not.
    clock.advance (300);
    window.refresh();
    EXPECT_EQ (view.ticks, 1);
    window.refresh();
    EXPECT_EQ (view.ticks, 1);
    EXPECT_TRUE (view.isTimerRunning());
    EXPECT_EQ (view.getTimerInterval(), 200);
}

TEST (FrameTimer, AHeldUpWindowGetsOneTickNotABurst)
{
    ManualClock clock;
    TickingView view;
    HeadlessWindow window (view);

    view.startTimer (30);
    window.refresh();
    EXPECT_EQ (view.ticks, 0);

    // Held up for more than six of its intervals, then refreshed four times
    // within a millisecond.
    clock.advance (200);

    for (int i = 0; i < 4; ++i)
    {
        window.refresh();
        clock.advance (0.25);
    }

    EXPECT_EQ (view.ticks, 1);

    // And on from there at its interval.
    clock.advance (29);
    window.refresh();
    EXPECT_EQ (view.ticks, 2);
}

TEST (FrameTimer, OutOfItsWindowItTicksOnItsOwnTimerAgain)
{
    ManualClock clock;
    TickingView view;
    HeadlessWindow window (view);

    view.startTimer (20);
    window.refresh();
    // On the refreshes now: no timer of its own ticks it, however long the
    // loop runs.
    runLoop (200);
    EXPECT_EQ (view.ticks, 0);

    window.removeChildComponent (&view);
    EXPECT_TRUE (runUntilTicks (view, 0)) << "out of its window, its own timer never ticked";

    // A stopped timer stays stopped on refreshes too.
    window.addAndMakeVisible (view);
    view.stopTimer();
    const int stopped = view.ticks;
    clock.advance (40);
    window.refresh();
    EXPECT_EQ (view.ticks, stopped);
}
