#include "tests/support/HeadlessWindow.h"
#include "toolkit/FrameTimer.h"

#include <gtest/gtest.h>

// A view's timer ticks on its window's refreshes once the window refreshes,
// and on a timer of its own while it is in no window or in one that does not.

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
} // namespace

TEST (FrameTimer, InNoWindowItTicksOnATimerOfItsInterval)
{
    TickingView view;
    view.startTimer (20);
    EXPECT_TRUE (view.isTimerRunning());
    EXPECT_EQ (view.getTimerInterval(), 20);

    runLoop (300);
    EXPECT_GT (view.ticks, 0);

    view.stopTimer();
    EXPECT_FALSE (view.isTimerRunning());
    EXPECT_EQ (view.getTimerInterval(), 0);

    const int stopped = view.ticks;
    runLoop (100);
    EXPECT_EQ (view.ticks, stopped);
}

TEST (FrameTimer, OnceItsWindowRefreshesItTicksOnTheRefreshesOnly)
{
    TickingView view;
    HeadlessWindow window (view);

    view.startTimer (200);
    window.refresh(); // before the interval has passed: no tick
    EXPECT_EQ (view.ticks, 0);

    // Without refreshes nothing ticks it now.
    runLoop (450);
    EXPECT_EQ (view.ticks, 0);

    // The next refresh after its time ticks it once; one right after it does not.
    window.refresh();
    EXPECT_EQ (view.ticks, 1);
    window.refresh();
    EXPECT_EQ (view.ticks, 1);
    EXPECT_TRUE (view.isTimerRunning());
    EXPECT_EQ (view.getTimerInterval(), 200);
}

TEST (FrameTimer, AHeldUpWindowGetsOneTickNotABurst)
{
    TickingView view;
    HeadlessWindow window (view);

    view.startTimer (30);
    window.refresh();
    const int before = view.ticks;

    juce::Thread::sleep (200);

    for (int i = 0; i < 4; ++i)
        window.refresh();

    EXPECT_EQ (view.ticks, before + 1);
}

TEST (FrameTimer, OutOfItsWindowItTicksOnItsOwnTimerAgain)
{
    TickingView view;
    HeadlessWindow window (view);

    view.startTimer (20);
    window.refresh();
    runLoop (200);
    const int onRefreshes = view.ticks;
    EXPECT_LE (onRefreshes, 1);

    window.removeChildComponent (&view);
    runLoop (300);
    EXPECT_GT (view.ticks, onRefreshes);

    // A stopped timer stays stopped on refreshes too.
    window.addAndMakeVisible (view);
    view.stopTimer();
    const int stopped = view.ticks;
    juce::Thread::sleep (40);
    window.refresh();
    EXPECT_EQ (view.ticks, stopped);
}
