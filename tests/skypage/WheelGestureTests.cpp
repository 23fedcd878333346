#include <gtest/gtest.h>

#include <cmath>

#include "tests/skypage/SkyPageFixtures.h"
#include "tests/toolkit/ManualClock.h"
#include "tests/support/HeadlessWindow.h"
#include "world/SkyDerivations.h"

using namespace skypagefixtures;

namespace
{


double wrap180 (double x)
{
    x -= 360.0 * std::floor (x / 360.0);
    return x > 180.0 ? x - 360.0 : x;
}

// A fixed moment, so that every run seeks the same sky.
class WheelOnPage : public PageTest
{
protected:
    const std::int64_t start = utcMs (2024, 3, 20, 14, 5);

    void SetUp() override
    {
        PageTest::SetUp();
        processor.astro.setSkyTime (start);
        setLive (true);
        processor.astro.followsNow = true;
    }

    double natural (int body) const { return processor.astro.getState().naturalLongDeg[body]; }
};

} // namespace

TEST_F (WheelOnPage, ScrubMovesTheMomentByWholeMillisecondsAndLeavesLive)
{
    page.wheel.onScrub (-0.25);
    EXPECT_EQ (processor.astro.getSkyTime(), start - 21600000);
    EXPECT_EQ (liveValue(), 0.0f);
    EXPECT_FALSE (processor.astro.followsNow.load());
    EXPECT_EQ (page.dateFlip.skyTimeUtcMs, start - 21600000);

    // A fraction of a millisecond is truncated toward zero.
    page.wheel.onScrub (1.0 / 86400000.0 * 1.9);
    EXPECT_EQ (processor.astro.getSkyTime(), start - 21600000 + 1);
    page.wheel.onScrub (-1.0 / 86400000.0 * 1.9);
    EXPECT_EQ (processor.astro.getSkyTime(), start - 21600000);
}

TEST_F (WheelOnPage, ASunDroppedWhereItStandsIsFoundAtOnce)
{
    page.wheel.onBodyDragged (0, natural (0), false);

    EXPECT_EQ (processor.astro.getSkyTime(), start);
    EXPECT_EQ (status(), "Sun leads the sky through time");
    // The same moment, but chosen: live mode is off and the sky no longer
    // follows the present.
    EXPECT_EQ (liveValue(), 0.0f);
    EXPECT_FALSE (processor.astro.followsNow.load());
}

TEST_F (WheelOnPage, NeptuneOppositeIsDecadesAway)
{
    // The first step jumps 66 years; the search closes in on the moment,
    // about 82 years back, when Neptune stood opposite.
    page.wheel.onBodyDragged (8, natural (8) + 180.0, false);

    const double years = (double) (processor.astro.getSkyTime() - start) / (365.25 * msPerDay);
    EXPECT_NEAR (std::abs (years), 82.0, 1.5);
    EXPECT_NEAR (wrap180 (natural (8) - bodyLongitudeAt (8, start) - 180.0), 0.0, 1.0);
    EXPECT_EQ (status(), "Neptune leads the sky through time");
    EXPECT_EQ (liveValue(), 0.0f);
}

TEST_F (WheelOnPage, APlaceTheSearchCannotReachLeavesTheMoment)
{
    // Mercury's loops defeat the search for this drop point: the closest it
    // comes is 2 degrees off.
    page.wheel.onBodyDragged (2, natural (2) + 138.0, false);

    EXPECT_EQ (processor.astro.getSkyTime(), start);
    EXPECT_EQ (status(), "Mercury can never stand there (hold Alt to bend reality)");
    EXPECT_EQ (liveValue(), 0.0f);
}

TEST_F (WheelOnPage, ASeekAimsAtTheNaturalLongitudeOfABentBody)
{
    // Mars bent 30 degrees ahead; bending keeps the moment and live mode.
    page.wheel.onBodyDragged (4, natural (4) + 30.0, true);
    EXPECT_NEAR (processor.astro.bodyOffsetDeg[4].load(), 30.0, 1e-9);
    EXPECT_EQ (processor.astro.getSkyTime(), start);
    EXPECT_EQ (liveValue(), 1.0f);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Mars displaced 30\xc2\xb0  (double-click to restore)"));

    // Dropped where Mars will show in ten days: the search goes for the
    // natural longitude 30 degrees short of the drop point.
    const double drop = bodyLongitudeAt (4, start + 10 * msPerDay) + 30.0;
    page.wheel.onBodyDragged (4, drop, false);

    const auto sky = processor.astro.getState();
    EXPECT_NEAR (wrap180 (sky.naturalLongDeg[4] - (drop - 30.0)), 0.0, 0.1);
    EXPECT_NEAR ((double) (sky.skyTimeUtcMs - start) / msPerDay, 10.0, 0.5);
    EXPECT_NEAR (wrap180 (sky.eclLongDeg[4] - drop), 0.0, 0.1);
    EXPECT_EQ (status(), "Mars leads the sky through time");
}

TEST_F (WheelOnPage, BendsAreStoredInTheHalfOpenCircle)
{
    const struct { double delta; double offset; const char* shown; } cases[] {
        { 180.0, 180.0, "180" }, { -180.5, 179.5, "179.5" }, { -12.25, -12.25, "-12.25" },
    };

    for (const auto& c : cases)
    {
        page.wheel.onBodyDragged (0, natural (0) + c.delta, true);
        EXPECT_NEAR (processor.astro.bodyOffsetDeg[0].load(), c.offset, 1e-9) << c.delta;
        EXPECT_EQ (status(), juce::String ("Sun displaced ") + c.shown + juce::String::fromUTF8 ("\xc2\xb0  (double-click to restore)"));
    }
}

TEST_F (WheelOnPage, DoubleClickRestoresEvenAnUnbentBody)
{
    page.wheel.onBodyDragged (1, natural (1) + 40.0, true);
    page.wheel.onBodyReset (1);
    EXPECT_EQ (processor.astro.bodyOffsetDeg[1].load(), 0.0);
    EXPECT_EQ (status(), "Moon restored to the true sky");

    page.wheel.onBodyReset (5);
    EXPECT_EQ (status(), "Jupiter restored to the true sky");
    EXPECT_EQ (liveValue(), 1.0f);
}

TEST_F (WheelOnPage, MessagesStandFourSecondsThroughTheTicks)
{
    ManualClock clock;
    page.wheel.onBodyReset (2);
    EXPECT_EQ (status(), "Mercury restored to the true sky");
    page.timerCallback();
    clock.advance (3999.0);
    page.timerCallback();
    EXPECT_EQ (status(), "Mercury restored to the true sky");
    clock.advance (1.0);
    page.timerCallback();
    EXPECT_EQ (status(), processor.astro.getStatusText());
}

TEST_F (WheelOnPage, LevelIsTheLargerOutputPeak)
{
    processor.outputPeaks[0] = 0.2f;
    processor.outputPeaks[1] = 0.7f;
    EXPECT_FLOAT_EQ (page.wheel.getLevel(), 0.7f);
    processor.outputPeaks[0] = 0.9f;
    EXPECT_FLOAT_EQ (page.wheel.getLevel(), 0.9f);
}

TEST_F (WheelOnPage, GesturesThroughTheWindow)
{
    HeadlessWindow window (page);
    const auto& wheel = page.wheel;
    const auto centre = wheel.getBounds().toFloat().getCentre();
    const float d = (float) wheel.getWidth();

    // Across the sun disc (no body there, not the centre): 40 px to the
    // right at a quarter day a pixel is ten days on.
    const auto from = centre.translated (-20.0f, -0.18f * d);
    window.drag (from, from.translated (40.0f, 0.0f), 8);
    EXPECT_EQ (processor.astro.getSkyTime(), start + 10 * msPerDay);
    EXPECT_EQ (liveValue(), 0.0f);

    // A body dragged with Alt held bends it and leaves the moment; the
    // message names the body.
    setLive (true);
    const auto moment = processor.astro.getSkyTime();
    const auto venus = wheel.getPosition().toFloat() + wheel.bodyPosition (3, SkyWheel::bodyCircleRadius * d);
    ASSERT_EQ (wheel.bodyAt (venus - wheel.getPosition().toFloat()), 3);

    window.holdModifiers (juce::ModifierKeys::altModifier);
    window.drag (venus, venus.translated (0.0f, 30.0f), 3);
    window.holdModifiers ({});

    EXPECT_EQ (processor.astro.getSkyTime(), moment);
    EXPECT_NE (processor.astro.bodyOffsetDeg[3].load(), 0.0);
    EXPECT_TRUE (status().startsWith ("Venus displaced ")) << status();
    EXPECT_EQ (liveValue(), 1.0f);
}
