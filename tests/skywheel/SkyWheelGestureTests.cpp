/*
 * Plays drags, clicks and wheel turns on a wheel through a headless window and checks which
 * callbacks fire, with what values, and which view mode results. The fixture connects the
 * callbacks to lists and a counter, which the tests read after a gesture and clear between
 * gestures where needed. Where the press lands decides the gesture: a body, the time label, the
 * centre or the empty sky. The sky handed in is never updated from the callbacks, so the bodies
 * stay put between gestures. The timer test at the end does without the fixture and calls the
 * timer's callback itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/skywheel/WheelFixtures.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/toolkit/PaintProbe.h"
#include "views/SkyWheel.h"

using namespace paintprobe;
using namespace wheelfixtures;

namespace
{

// A 340 px wheel in a window of its own, with every callback recorded.
class WheelGestures : public ::testing::Test
{
protected:
    SkyWheel wheel;
    std::unique_ptr<HeadlessWindow> window;

    std::vector<double> scrubs;
    int labelClicks = 0;
    struct BodyDrag { int body; double longitude; bool bend; };
    std::vector<BodyDrag> bodyDrags;
    std::vector<int> resets;

    void SetUp() override
    {
        wheel.setSize (340, 340);
        wheel.setSkyState (spreadSky(), fullPartials(), silentWaveform());
        // Capturing this is fine because the wheel is a member and can't outlive the fixture.
        wheel.onScrub = [this] (double days) { scrubs.push_back (days); };
        wheel.onTimeLabelClick = [this] { ++labelClicks; };
        wheel.onBodyDragged = [this] (int body, double longitude, bool bend) { bodyDrags.push_back ({ body, longitude, bend }); };
        wheel.onBodyReset = [this] (int body) { resets.push_back (body); };
        window = std::make_unique<HeadlessWindow> (wheel);

        // The time label can only be hit once the wheel has been drawn.
        paintScaled (wheel, (float) 1);
    }

    // The window is built around the wheel, so it goes while the wheel still exists.
    void TearDown() override { window.reset(); }

    // A drag reports its movement in portions, so tests compare the sum and not the single values.
    double scrubbed() const
    {
        double sum = 0.0;
        for (auto d : scrubs)
            sum += d;
        return sum;
    }

    juce::Point<float> centre() const { return { 170.0f, 170.0f }; }
    juce::Point<float> body (int i) const { return wheel.bodyPosition (i, SkyWheel::bodyCircleRadius * 340.0f); }
    // 70 px above the centre: outside the 34 px that count as the centre, and well short of the
    // bodies on their circle.
    juce::Point<float> emptySky() const { return { 170.0f, 100.0f }; }
};

struct ScrubCase
{
    const char* name;
    juce::ModifierKeys keys;
    double daysPerPixel;
};

class WheelScrubRates : public WheelGestures, public ::testing::WithParamInterface<ScrubCase> {};

TEST_P (WheelScrubRates, DraggingTheEmptyWheelMovesTheMomentByItsRate)
{
    window->holdModifiers (GetParam().keys);
    // Only the 20 px sideways count, the 3 px down must not. The plain rate gives 20 * 0.25 = 5
    // days; with shift, 1 / 144 day is ten minutes, so the drag makes 200 minutes.
    window->drag (emptySky(), emptySky() + juce::Point<float> (20.0f, 3.0f));

    ASSERT_EQ (scrubs.size(), 4u);
    EXPECT_NEAR (scrubbed(), 20.0 * GetParam().daysPerPixel, 1e-9);
    EXPECT_TRUE (bodyDrags.empty());

    // A drag back cancels out.
    scrubs.clear();
    window->drag (emptySky() + juce::Point<float> (20.0f, 0.0f), emptySky());
    EXPECT_NEAR (scrubbed(), -20.0 * GetParam().daysPerPixel, 1e-9);
}

// The last row holds both keys and expects the rate of ctrl, so ctrl has to be tested before
// shift. Its spaces become underscores because test names can't hold them.
INSTANTIATE_TEST_SUITE_P (Modifiers, WheelScrubRates, ::testing::Values (
    ScrubCase { "plain", {}, 0.25 },
    ScrubCase { "shift", juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 1.0 / 144.0 },
    ScrubCase { "ctrl", juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), 4.0 },
    ScrubCase { "alt", juce::ModifierKeys (juce::ModifierKeys::altModifier), 4.0 },
    ScrubCase { "ctrl before shift", juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier), 4.0 }),
    [] (const auto& row) { return juce::String (row.param.name).replaceCharacter (' ', '_').toStdString(); });

TEST_F (WheelGestures, DraggingABodySeeksOrBendsItWithAlt)
{
    // The Sun (320 degrees) dragged to 60 degrees (screen angle 120) on the
    // body circle.
    const auto a = juce::degreesToRadians (120.0f);
    // The screen angle runs anticlockwise from the right, so it is 180 minus the longitude: 120
    // for 60 degrees. The point is about (110, 66.1).
    const juce::Point<float> to (170.0f + 120.0f * std::cos (a), 170.0f - 120.0f * std::sin (a));

    window->drag (body (0), to);

    // The last report is the one checked, as the earlier ones give longitudes on the way.
    ASSERT_FALSE (bodyDrags.empty());
    EXPECT_EQ (bodyDrags.back().body, 0);
    EXPECT_NEAR (bodyDrags.back().longitude, 60.0, 0.01);
    EXPECT_FALSE (bodyDrags.back().bend);
    EXPECT_TRUE (scrubs.empty());

    bodyDrags.clear();
    // On a body alt means bending; the faster scrub rate it gives on empty sky must not apply.
    window->holdModifiers (juce::ModifierKeys (juce::ModifierKeys::altModifier));
    // Straight up from the centre is 90 degrees. The point is only 80 px out, off the body circle,
    // because the direction alone sets the longitude.
    window->drag (body (5), centre() + juce::Point<float> (0.0f, -80.0f));

    ASSERT_FALSE (bodyDrags.empty());
    EXPECT_EQ (bodyDrags.back().body, 5);
    EXPECT_NEAR (bodyDrags.back().longitude, 90.0, 0.01);
    EXPECT_TRUE (bodyDrags.back().bend);
    EXPECT_TRUE (scrubs.empty());
    EXPECT_EQ (wheel.getViewMode(), 1);
}

TEST_F (WheelGestures, APressOnTheTimeLabelNeverScrubsAndAClickOpensTheDateEditor)
{
    const auto label = wheel.getTimeLabelArea();
    ASSERT_FALSE (label.isEmpty());
    const auto inside = label.getCentre().toFloat();

    // The drag leaves the label, yet the press belongs to it to the end: no scrub, no body, and no
    // click either because the pointer moved too far.
    window->drag (inside, inside + juce::Point<float> (60.0f, -40.0f));
    EXPECT_TRUE (scrubs.empty());
    EXPECT_TRUE (bodyDrags.empty());
    EXPECT_EQ (labelClicks, 0);

    // Time passes so that the next click isn't taken as the second half of a double click.
    window->pause (1000);
    window->click (inside);
    EXPECT_EQ (labelClicks, 1);
    EXPECT_TRUE (scrubs.empty());
    EXPECT_EQ (wheel.getViewMode(), 1);
}

TEST_F (WheelGestures, CentreClicksCycleTheSunDiscLooks)
{
    // The wheel starts in mode 1, so four clicks run through 2, 3 and 0 and end at 1 again.
    const int expected[] = { 2, 3, 0, 1 };

    for (int mode : expected)
    {
        window->click (centre());
        window->pause (1000);
        EXPECT_EQ (wheel.getViewMode(), mode);
    }

    // A double click on the centre is two clicks.
    window->doubleClick (centre());
    EXPECT_EQ (wheel.getViewMode(), 3);
    EXPECT_TRUE (resets.empty());
}

TEST_F (WheelGestures, OnlyAClickWithinTheThresholdCountsAsAClick)
{
    // (2, 1) is about 2.2 px away and still a click; the 4 px below are not. The limit lies
    // between the two.
    window->drag (centre(), centre() + juce::Point<float> (2.0f, 1.0f), 2);
    EXPECT_EQ (wheel.getViewMode(), 2);

    window->pause (1000);
    window->drag (centre(), centre() + juce::Point<float> (4.0f, 0.0f), 2);
    EXPECT_EQ (wheel.getViewMode(), 2);

    // Outside a tenth of the diameter the press is not on the centre.
    window->pause (1000);
    // 40 px is beyond 340 / 10 = 34 px.
    window->click (centre() + juce::Point<float> (0.0f, -40.0f));
    EXPECT_EQ (wheel.getViewMode(), 2);
}

TEST_F (WheelGestures, ADoubleClickOnABodyRestoresItAndLeavesTheLookAlone)
{
    window->doubleClick (body (4));

    // Two presses make a single reset, and neither of them counts as a click on the centre.
    ASSERT_EQ (resets.size(), 1u);
    EXPECT_EQ (resets[0], 4);
    EXPECT_EQ (wheel.getViewMode(), 1);

    // A single click on a body changes nothing.
    window->pause (1000);
    window->click (body (4));
    EXPECT_EQ (resets.size(), 1u);
    EXPECT_EQ (wheel.getViewMode(), 1);
}

struct WheelCase
{
    const char* name;
    juce::ModifierKeys keys;
    float deltaY;
    // The sum expected in days: 30 per unit of deltaY, 1.5 with shift and 600 with ctrl or alt. So
    // 0.5 gives 15, 0.75 or 300, and the sign follows deltaY.
    double days;
};

class WheelTurns : public WheelGestures, public ::testing::WithParamInterface<WheelCase> {};

TEST_P (WheelTurns, TheMouseWheelScrubsByItsFactor)
{
    window->holdModifiers (GetParam().keys);
    window->turnWheel (emptySky(), GetParam().deltaY);

    // A turn of zero must not call back at all, not even with 0 days.
    if (GetParam().deltaY == 0.0f)
    {
        EXPECT_TRUE (scrubs.empty());
        return;
    }

    ASSERT_EQ (scrubs.size(), 1u);
    EXPECT_NEAR (scrubs[0], GetParam().days, 1e-6);
}

INSTANTIATE_TEST_SUITE_P (Modifiers, WheelTurns, ::testing::Values (
    WheelCase { "plain", {}, 0.5f, 15.0 },
    WheelCase { "back", {}, -0.25f, -7.5 },
    WheelCase { "shift", juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 0.5f, 0.75 },
    WheelCase { "ctrl", juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), 0.5f, 300.0 },
    WheelCase { "alt", juce::ModifierKeys (juce::ModifierKeys::altModifier), 0.5f, 300.0 },
    WheelCase { "still", {}, 0.0f, 0.0 }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (WheelTimer, TicksOnlyWhileShowing)
{
    SkyWheel wheel;
    wheel.setSize (340, 340);

    wheel.timerCallback();
    EXPECT_EQ (wheel.getClock(), 0.0f);

    {
        // In a window that isn't shown, the callback must leave the clock alone, just as it does
        // with no window. Each window has a block of its own, so it is gone before the next one
        // takes the wheel.
        HeadlessWindow hidden (wheel, false);
        wheel.timerCallback();
        EXPECT_EQ (wheel.getClock(), 0.0f);
    }

    {
        HeadlessWindow shown (wheel, true);
        wheel.timerCallback();
        // One callback moves the clock by a thirtieth, whatever time has really passed.
        EXPECT_NEAR (wheel.getClock(), 1.0f / 30.0f, 1e-6f);
    }

    // The timer still runs with the last window gone, so ticks are skipped inside the callback and
    // not by stopping the timer. The interval is 1000 / 30 cut to 33 whole milliseconds.
    EXPECT_TRUE (wheel.isTimerRunning());
    EXPECT_EQ (wheel.getTimerInterval(), 33);
}

} // namespace
