/*
 * Checks that ViewClock::nowMs reads JUCE's high-resolution millisecond counter, gives the
 * hand-moved time while a ManualClock is in scope, and goes back to the counter once that clock is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "tests/toolkit/ManualClock.h"

TEST (ViewClock, ReadsTheHighResolutionCounterUntilATestReplacesIt)
{
    const double before = juce::Time::getMillisecondCounterHiRes();
    const double read = ViewClock::nowMs();
    EXPECT_GE (read, before);
    EXPECT_LE (read, juce::Time::getMillisecondCounterHiRes());

    {
        ManualClock clock (5000.0);
        EXPECT_EQ (ViewClock::nowMs(), 5000.0);
        clock.advance (1500.0);
        EXPECT_EQ (ViewClock::nowMs(), 6500.0);
    }

    EXPECT_GE (ViewClock::nowMs(), before);
    EXPECT_NE (ViewClock::nowMs(), 6500.0);
}
