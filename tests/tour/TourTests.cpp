#include "tests/tour/TourFixtures.h"

using tourfixtures::TourTest;

namespace
{
const juce::String savedPlaceCall = "setLocation 48.85 2.35 Paris";

// The calls that bring the snapshot back, in order, for the fake host's
// starting settings.
std::vector<juce::String> restoreCalls (const juce::String& momentCall)
{
    return { "setFeedMask 5", "setLockMask 3", "setInfluence 0.70", "setReverbMode 0", savedPlaceCall, momentCall,
             "showStatus tour over - the world is yours" };
}

// The accent colour at a coverage of a third or more (the outline's one-pixel
// lines fall between pixel rows).
bool isAccent (juce::Colour c)
{
    return c.getAlpha() > 80 && paintprobe::near (c.withAlpha ((juce::uint8) 255), getPalette()[6], 40);
}

int countAccent (const juce::Image& image, juce::Rectangle<int> area)
{
    return paintprobe::countPixels (image, area, isAccent);
}
} // namespace

TEST_F (TourTest, StartsHiddenAndLetsClicksThroughToWhatLiesBehind)
{
    EXPECT_FALSE (tour->isVisible());
    EXPECT_FALSE (tour->isRunning());
    EXPECT_EQ (tour->getCurrentStep(), -1);
    EXPECT_EQ (tour->getNumSteps(), 16);
    EXPECT_FALSE (tour->isOpaque());

    bool self = true, children = false;
    tour->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
}

TEST_F (TourTest, StartAndFinishHappenOnce)
{
    tour->finish();
    EXPECT_TRUE (fake.calls.empty()) << "finish while idle did something";

    startTour();
    EXPECT_TRUE (tour->isRunning());
    EXPECT_TRUE (tour->isVisible());
    EXPECT_TRUE (tour->getCard().isVisible());
    EXPECT_EQ (tour->getCard().getBounds(), fake.cardBounds);
    EXPECT_EQ (tour->getCurrentStep(), 0);
    EXPECT_EQ (fake.callsOf ("leaveOrreryView").size(), 1u);

    const auto afterStart = fake.calls.size();
    tour->showStep (3);
    const auto beforeSecondStart = fake.calls.size();
    tour->start();
    tour->stopTimer();
    EXPECT_EQ (fake.calls.size(), beforeSecondStart) << "a second start took the snapshot again";
    EXPECT_EQ (tour->getCurrentStep(), 3) << "a second start went back to the first step";
    EXPECT_GT (beforeSecondStart, afterStart);

    tour->finish();
    const auto afterFinish = fake.calls.size();
    tour->finish();
    EXPECT_EQ (fake.calls.size(), afterFinish);
    EXPECT_FALSE (tour->isRunning());
    EXPECT_FALSE (tour->isVisible());
    EXPECT_FALSE (tour->getCard().isVisible());
    EXPECT_EQ (tour->getCurrentStep(), -1);
    EXPECT_FALSE (tour->isTimerRunning());
}

TEST_F (TourTest, FinishBringsTheSnapshotBackInOrder)
{
    const auto startMoment = fake.sky.skyTimeUtcMs;
    startTour();

    // Steps that change every restored setting: a clean sound, a new place,
    // a new moment and a sweep of the Sky amount.
    tour->showStep (1);
    tour->showStep (6);
    fake.sounding = true;
    const double shown = show (13);
    tickAt (3.0, shown);
    fake.feedMask = 9;
    fake.lockMask = 600;
    fake.sky.skyTimeUtcMs += 86400000;

    const auto before = fake.calls.size();
    tour->finish();
    EXPECT_EQ (fake.callsSince (before), restoreCalls ("setSkyTime " + juce::String (startMoment)));

    EXPECT_EQ (fake.feedMask, 5);
    EXPECT_EQ (fake.lockMask, 3);
    EXPECT_FLOAT_EQ (fake.influence, 0.7f);
    EXPECT_EQ (fake.sky.skyTimeUtcMs, startMoment);
    EXPECT_EQ (fake.sky.locationName, "Paris");
}

// What the host keeps of the user's own (the sound the clean-sound step
// replaced) is held before the tour changes anything, comes back before
// anything else does, and is released once everything is back, so that the
// host can make the whole return one step to undo.
TEST_F (TourTest, TheHostHoldsReturnsAndReleasesTheUsersStateAroundTheTour)
{
    auto host = fake.makeHost();
    host.holdUserState = [this] { fake.log ("holdUserState"); };
    host.returnUserState = [this] { fake.log ("returnUserState"); };
    host.releaseUserState = [this] { fake.log ("releaseUserState"); };
    tour = std::make_unique<Tour> (std::move (host));
    tour->setBounds (0, 0, 1300, 960);

    startTour();
    ASSERT_FALSE (fake.calls.empty());
    EXPECT_EQ (fake.calls.front(), "holdUserState");
    tour->showStep (1);
    tour->showStep (6);

    const auto before = fake.calls.size();
    tour->finish();
    auto expected = restoreCalls ("setSkyTime " + juce::String (tourfixtures::march2026));
    expected.insert (expected.begin(), "returnUserState");
    expected.insert (expected.end() - 1, "releaseUserState");
    EXPECT_EQ (fake.callsSince (before), expected);

    EXPECT_EQ (fake.callsOf ("holdUserState").size(), 1u);
    tour->finish();
    EXPECT_EQ (fake.callsOf ("returnUserState").size(), 1u) << "an idle tour gave back again";
}

TEST_F (TourTest, ASkyThatFollowedThePresentGoesLiveAgain)
{
    fake.follows = true;
    startTour();
    tour->showStep (2);
    fake.follows = false;

    const auto before = fake.calls.size();
    tour->finish();
    EXPECT_EQ (fake.callsSince (before), restoreCalls ("goLive"));

    // Without a goLive of its host, the saved moment is set.
    makeTour (false);
    fake.calls.clear();
    fake.follows = true;
    startTour();
    const auto moment = fake.sky.skyTimeUtcMs;
    tour->finish();
    EXPECT_EQ (fake.callsOf ("goLive").size(), 0u);
    EXPECT_EQ (fake.calls[fake.calls.size() - 2], "setSkyTime " + juce::String (moment));
}

TEST_F (TourTest, AFinishedTourStartsAgainWithAFreshSnapshot)
{
    startTour();
    tour->showStep (6);
    tour->finish();

    fake.sky.locationName = "Lima";
    fake.sky.latitude = -12.05;
    fake.sky.longitude = -77.04;
    fake.feedMask = 17;
    startTour();
    EXPECT_EQ (tour->getCurrentStep(), 0);
    tour->showStep (7);

    const auto before = fake.calls.size();
    tour->finish();
    const auto restored = fake.callsSince (before);
    ASSERT_GE (restored.size(), 5u);
    EXPECT_EQ (restored[0], "setFeedMask 17");
    EXPECT_EQ (restored[4], "setLocation -12.05 -77.04 Lima");
}

TEST_F (TourTest, HeaderButtonsAndFinishFollowTheStep)
{
    startTour();
    auto& card = tour->getCard();

    for (int i = 0; i < tour->getNumSteps(); ++i)
    {
        tour->showStep (i);
        EXPECT_EQ (card.header.getText(), juce::String (juce::CharPointer_UTF8 ("tour \xc2\xb7 step ")) + juce::String (i + 1) + " of 16");
        EXPECT_EQ (card.backButton.isEnabled(), i > 0) << i;
        EXPECT_EQ (card.nextButton.getButtonText(), i + 1 < 16 ? "NEXT" : "FINISH") << i;
        EXPECT_EQ (card.prompt.getText(), tour->getStep (i).prompt);
    }

    EXPECT_EQ (card.header.getText(), juce::String (juce::CharPointer_UTF8 ("tour \xc2\xb7 step 16 of 16")));

    // BACK and NEXT move by one; NEXT on the last step finishes.
    tour->showStep (4);
    card.backButton.onClick();
    EXPECT_EQ (tour->getCurrentStep(), 3);
    card.nextButton.onClick();
    card.nextButton.onClick();
    EXPECT_EQ (tour->getCurrentStep(), 5);

    tour->showStep (15);
    card.nextButton.onClick();
    EXPECT_FALSE (tour->isRunning());

    // So does "x", from any step.
    startTour();
    tour->showStep (7);
    card.closeButton.onClick();
    EXPECT_FALSE (tour->isRunning());
}

TEST_F (TourTest, StepsOutsideTheListAreIgnored)
{
    startTour();
    tour->showStep (2);
    tour->showStep (-1);
    tour->showStep (16);
    EXPECT_EQ (tour->getCurrentStep(), 2);
}

TEST_F (TourTest, TheTickFollowsIsDoneBothWays)
{
    startTour();
    auto& card = tour->getCard();

    // The welcome has no rule: done from the first tick.
    EXPECT_FALSE (card.done);
    tickAt (0.1, clock.nowMs());
    EXPECT_TRUE (card.done);

    // "Play a chord": done while something sounds.
    const double shown = show (1);
    EXPECT_FALSE (card.done);
    tickAt (0.1, shown);
    EXPECT_FALSE (card.done);
    fake.sounding = true;
    tickAt (0.2, shown);
    EXPECT_TRUE (card.done);
    fake.sounding = false;
    tickAt (0.3, shown);
    EXPECT_FALSE (card.done);

    // Without isSounding of its host nothing counts as sounding.
    makeTour (false);
    startTour();
    tour->showStep (1);
    fake.sounding = true;
    tour->timerCallback();
    EXPECT_FALSE (tour->getCard().done);
}

TEST_F (TourTest, TheTickIsDrawnBesideNextOnlyWhenDone)
{
    startTour();
    auto& card = tour->getCard();
    const auto next = card.nextButton.getBounds();
    const juce::Rectangle<int> tickArea (next.getX() - 23, next.getCentreY() - 7, 17, 14);

    tour->showStep (1);
    const auto without = paintprobe::paint (card);
    card.done = true;
    const auto with = paintprobe::paint (card);

    EXPECT_EQ (countAccent (without, tickArea), 0);
    EXPECT_GT (countAccent (with, tickArea), 15);
}

TEST_F (TourTest, TheOutlineSurroundsTheAnchorAndPointsAtTheCard)
{
    const juce::Rectangle<int> map (732, 593, 560, 359);
    fake.targets["map"] = map;
    startTour();
    tour->showStep (2);   // anchor "map"

    const auto image = paintprobe::paint (*tour);
    const auto outline = map.expanded (5);
    const auto accentAt = [&] (int x, int y) { return isAccent (image.getPixelAt (x, y)); };

    // Dashed: along the top edge some pixels are lit and some are not.
    int lit = 0, dark = 0;
    for (int x = outline.getX() + 10; x < outline.getRight() - 10; ++x)
        (accentAt (x, outline.getY()) || accentAt (x, outline.getY() - 1) ? lit : dark)++;
    EXPECT_GT (lit, 200);
    EXPECT_GT (dark, 100);

    // Nothing inside the area, nothing beyond the outline's edge.
    EXPECT_EQ (countAccent (image, map.reduced (4)), 0);
    EXPECT_EQ (countAccent (image, { 0, 0, 1300, outline.getY() - 2 }), 0);

    // The connector: from the card's right edge at the area's centre height
    // (clamped into the card) to the outline's left edge, with a dot there.
    const auto card = fake.cardBounds;
    const int y = juce::jlimit (card.getY(), card.getBottom(), map.getCentreY());
    EXPECT_TRUE (accentAt ((card.getRight() + outline.getX()) / 2, y));
    EXPECT_TRUE (accentAt (outline.getX() + 2, y)) << "no dot at the outline";
}

TEST_F (TourTest, NoOutlineForThePlateOrAnAreaTheHostDoesNotKnow)
{
    fake.targets["plate"] = { 100, 100, 200, 200 };
    startTour();
    const juce::Rectangle<int> outsideTheCard (480, 0, 820, 960);

    tour->showStep (0);   // "plate"
    EXPECT_EQ (countAccent (paintprobe::paint (*tour), { 0, 0, 1300, 600 }), 0);

    tour->showStep (2);   // "map", which this host does not serve
    EXPECT_EQ (countAccent (paintprobe::paint (*tour), outsideTheCard), 0);

    fake.targets["map"] = { 732, 593, 560, 359 };
    EXPECT_GT (countAccent (paintprobe::paint (*tour), outsideTheCard), 100);
}

TEST_F (TourTest, TheCardLaysItselfOutForTheBars)
{
    startTour();
    auto& card = tour->getCard();

    tour->showStep (0);   // no bars: the prompt sits just above the buttons
    EXPECT_EQ (card.header.getBounds(), juce::Rectangle<int> (14, 12, 424, 14));
    EXPECT_EQ (card.title.getBounds(), juce::Rectangle<int> (14, 28, 424, 24));
    EXPECT_EQ (card.closeButton.getBounds(), juce::Rectangle<int> (14, 232, 26, 24));
    EXPECT_EQ (card.backButton.getBounds(), juce::Rectangle<int> (46, 232, 64, 24));
    EXPECT_EQ (card.nextButton.getBounds(), juce::Rectangle<int> (360, 232, 78, 24));
    EXPECT_EQ (card.prompt.getBounds(), juce::Rectangle<int> (14, 204, 424, 20));
    EXPECT_EQ (card.body.getBounds(), juce::Rectangle<int> (14, 52, 424, 148));
    EXPECT_TRUE (card.ranges.empty());

    tour->showStep (13);  // three bars
    ASSERT_EQ (card.ranges.size(), 3u);
    EXPECT_EQ (card.prompt.getBounds(), juce::Rectangle<int> (14, 204 - 57, 424, 20));
    EXPECT_EQ (card.body.getBounds().getBottom(), 204 - 57 - 4);
}

TEST_F (TourTest, ABarWithNoSpanPutsItsMarkerAtOneEnd)
{
    startTour();
    auto& card = tour->getCard();
    tour->showStep (0);

    // One bar: its centre line lies 6 px into the row that ends 32 px above
    // the inner bottom.
    const int rowTop = 12 + (268 - 24 - 32) - 23;
    const juce::Rectangle<int> barMiddle (14 + 74 + 8 + 30, rowTop + 3, 150, 7);

    const auto barFilledTo = [&] (float value)
    {
        card.ranges = { { "filter", 0.0f, 0.0f, value, " oct" } };
        card.resized();
        return countAccent (paintprobe::paint (card), barMiddle);
    };

    EXPECT_EQ (barFilledTo (0.0f), 0) << "a value at lo fills nothing";
    EXPECT_EQ (barFilledTo (-1.0f), 0);
    EXPECT_GE (barFilledTo (0.5f), 150) << "a value above lo fills the whole bar";
}

TEST_F (TourTest, TheBarsFollowTheSkyTenTimesASecond)
{
    startTour();
    const double shown = show (2);
    auto& card = tour->getCard();
    ASSERT_EQ (card.ranges.size(), 1u);
    EXPECT_EQ (card.ranges[0].label, "filter");
    EXPECT_EQ (card.ranges[0].unit, " oct");
    const float before = card.ranges[0].hi;

    fake.influence = 2.0f;
    tickAt (0.1, shown);
    EXPECT_NEAR (card.ranges[0].hi, before / 0.7f * 2.0f, 1.0e-4f);

    // At influence 0 everything of the filter bar is 0.
    fake.influence = 0.0f;
    tickAt (0.2, shown);
    EXPECT_FLOAT_EQ (card.ranges[0].lo, 0.0f);
    EXPECT_FLOAT_EQ (card.ranges[0].hi, 0.0f);
    EXPECT_FLOAT_EQ (card.ranges[0].value, 0.0f);

    // A negative amount counts as 0, more than 2 as 2.
    fake.influence = -1.0f;
    tickAt (0.3, shown);
    EXPECT_FLOAT_EQ (card.ranges[0].hi, 0.0f);
}

TEST_F (TourTest, DestroyingARunningTourLeavesTheSettingsAsTheyAre)
{
    startTour();
    tour->showStep (8);
    const auto before = fake.calls.size();
    tour.reset();
    EXPECT_EQ (fake.calls.size(), before);
}
