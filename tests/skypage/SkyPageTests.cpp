/*
 * Checks the sky page against a real processor: using a control must reach the parameters, masks
 * or engine flags behind it, and what the engine holds must reach the page's texts and switches.
 * The first direction works at once, while changes of the sky or the masks made outside the page
 * are picked up on a refresh tick. The tests therefore change the processor, call timerCallback()
 * by hand and then compare. PageTest has stopped the engine's thread and the page's timer
 * beforehand, so a test that needs one of them starts it itself. Some tests call a button's
 * onClick directly, others send real clicks and focus through a HeadlessWindow.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/SkyMasks.h"
#include "tests/skypage/SkyPageFixtures.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/toolkit/ManualClock.h"
#include "views/SkyReadouts.h"

using namespace skypagefixtures;

namespace
{

using Rect = juce::Rectangle<int>;

// What the host hears of one parameter.
struct HostLog : juce::AudioProcessorListener
{
    // No parameter has the index -1, so nothing is logged until a test sets a real one.
    int index = -1;
    std::vector<juce::String> events;

    // All three callbacks append to the same list, so the order of gesture and value can be
    // compared in one go.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override
    {
        // The listener hears every parameter of the processor; without this filter, events of
        // others would mix into the comparison.
        if (i == index)
            events.push_back ("set " + juce::String (v));
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override
    {
        if (i == index)
            events.push_back ("begin");
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override
    {
        if (i == index)
            events.push_back ("end");
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// The id must exist, because the looked-up pointer is used without a check.
int parameterIndex (CorvaneProcessor& p, const juce::String& id)
{
    return p.parameters.getParameter (id)->getParameterIndex();
}

int mask (const std::atomic<int>& m) { return m.load(); }

} // namespace

// A host that records automation needs the value change between a gesture's begin and end, so the
// order of the events matters as much as the value.
TEST_F (PageTest, LiveGoesOffInsideOneGesture)
{
    HostLog log;
    log.index = parameterIndex (processor, "astro_live");
    processor.addListener (&log);

    setLive (true);
    // Drops what setLive() itself caused, so that only events of setLiveOff() remain.
    log.events.clear();
    page.setLiveOff();
    EXPECT_EQ (log.events, (std::vector<juce::String> { "begin", "set 0", "end" }));
    EXPECT_EQ (liveValue(), 0.0f);

    // Already off: nothing reaches the host.
    log.events.clear();
    page.setLiveOff();
    EXPECT_TRUE (log.events.empty());

    // The log is a local object while the processor belongs to the fixture, so it has to be taken
    // off the listener list before it goes out of scope.
    processor.removeListener (&log);
}

TEST_F (PageTest, SampleNowGoesBackToThePresentWithoutTouchingLive)
{
    processor.astro.setSkyTime (utcMs (1990, 1, 1, 0, 0));
    setLive (false);
    // Cleared by hand, so that a true further down can only come from the click. The engine's
    // thread is stopped and cannot change it in between.
    processor.astro.sampleRequested = false;

    page.sampleNowButton.onClick();

    EXPECT_TRUE (processor.astro.followsNow.load());
    EXPECT_TRUE (processor.astro.sampleRequested.load());
    EXPECT_EQ (liveValue(), 0.0f);
}

TEST_F (PageTest, LiveAndSkyAmountAreBoundToTheirParameters)
{
    // The notifications are synchronous, so the parameter has its new value by the next line. Off
    // comes first, which makes the step to on a real change whatever the toggle started with.
    page.liveToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (liveValue(), 0.0f);
    page.liveToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (liveValue(), 1.0f);

    EXPECT_EQ (page.influenceSlider.getMinimum(), 0.0);
    EXPECT_EQ (page.influenceSlider.getMaximum(), 2.0);
    page.influenceSlider.setValue (1.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("astro_influence")->load(), 1.5f);
    EXPECT_EQ (page.influenceLabel.getText(), "sky");
    EXPECT_TRUE (page.influenceSlider.isTextBoxEditable());
    EXPECT_EQ (page.influenceSlider.getTextBoxPosition(), juce::Slider::TextBoxRight);
}

TEST_F (PageTest, TheRefreshShowsTheEnginesSky)
{
    // The values differ from each other and from zero, so a field shown in the wrong place would
    // be noticed.
    AstroState sky;
    sky.skyTimeUtcMs = utcMs (1969, 7, 20, 20, 17);
    sky.latitude = 28.6;
    sky.longitude = -80.6;
    sky.locationName = "Cape Canaveral, Florida, US";
    sky.solarWindSpeed = 380.0f;
    sky.kp = 2.0f;
    processor.astro.restoreSky (sky);
    // The host's value runs from 0 to 1 over the slider's range of 0 to 2, so 0.75 becomes 0.75 *
    // 2 = 1.5, the amount expected in the readout below.
    processor.parameters.getParameter ("astro_influence")->setValueNotifyingHost (0.75f);

    page.timerCallback();

    const auto shown = processor.astro.getState();
    EXPECT_EQ (page.dateFlip.skyTimeUtcMs, sky.skyTimeUtcMs);
    EXPECT_EQ (page.locationPlate.placeName, sky.locationName);
    EXPECT_DOUBLE_EQ (page.locationPlate.latitude, 28.6);
    EXPECT_EQ (page.dateEditor.getText(), "1969-07-20 20:17");
    EXPECT_EQ (page.placeEditor.getText(), sky.locationName);
    // 31 is binary 11111, one bit for each of the five feeds, all on. The expected text comes from
    // the same function the page's readout is compared with, so this checks which values go in;
    // the wording itself is pinned by the "wind 380" check below.
    EXPECT_EQ (page.skyReadout.getText(), skyReadoutText (shown, 31, 1.5f));
    EXPECT_EQ (page.chartReadout.getText(), chartReadoutText (shown));
    EXPECT_EQ (status(), "restored sky of " + AstroEngine::formatMoment (sky.skyTimeUtcMs) + " UTC");
    EXPECT_EQ (status(), processor.astro.getStatusText());
    EXPECT_TRUE (page.skyReadout.getText().contains ("wind 380  Kp 2.0"));
}

TEST_F (PageTest, PlateRepaintsOnlyForANewPlace)
{
    // The first tick fills the plate, so the name handed to relocate() is the one already shown.
    page.timerCallback();
    // Under the same name, only the coordinates tell the new place.
    processor.astro.relocate (-33.9249, 18.4241, page.locationPlate.placeName, false);
    page.timerCallback();
    EXPECT_DOUBLE_EQ (page.locationPlate.latitude, -33.9249);
    EXPECT_DOUBLE_EQ (page.locationPlate.longitude, 18.4241);
}

TEST_F (PageTest, AllLocksSetsOrClears)
{
    // 1023 has the ten lock bits set. Only that full mask is cleared by the button; any other is
    // filled up. For example 1023 & ~16 is 1007, with just lock 4 open, and becomes 1023 again,
    // not 0.
    const struct { int before, after; } cases[] { { 1023, 0 }, { 1023 & ~16, 1023 }, { 0, 1023 }, { 1, 1023 } };

    for (const auto& c : cases)
    {
        processor.skyLockMask = c.before;
        // The mask was set behind the page's back, so a tick brings the buttons in line with it
        // before the click.
        page.timerCallback();
        page.allLocksButton.onClick();

        EXPECT_EQ (mask (processor.skyLockMask), c.after) << c.before;
        // The mask lives in two places, the processor's atomic and a property of the parameter
        // state, and a click has to change both.
        EXPECT_EQ ((int) processor.parameters.state.getProperty ("skyLockMask"), c.after);

        // The mask is either empty or full here, so one expected state serves for all the buttons.
        for (int i = 0; i < AstroPanel::numLockButtons; ++i)
            EXPECT_EQ (page.lockButtons[i]->getToggleState(), c.after != 0) << i;
    }
}

TEST_F (PageTest, MasksChangedElsewhereShowAfterOneTick)
{
    processor.skyLockMask = 0;
    processor.skyFeedMask = 31;
    page.timerCallback();

    // Mixed patterns show that each button reads its own bit: 0x2a5 is 1010100101, locks 0, 2, 5,
    // 7 and 9, and 0x15 is 10101, feeds 0, 2 and 4.
    processor.skyLockMask = 0x2a5;
    processor.skyFeedMask = 0x15;

    // Bit 0 is set already, but the button keeps its old state until the tick.
    EXPECT_FALSE (page.lockButtons[0]->getToggleState());
    page.timerCallback();

    for (int i = 0; i < AstroPanel::numLockButtons; ++i)
        EXPECT_EQ (page.lockButtons[i]->getToggleState(), ((0x2a5 >> i) & 1) != 0) << i;

    for (int i = 0; i < AstroPanel::numFeedButtons; ++i)
        EXPECT_EQ (page.feedButtons[i]->getToggleState(), ((0x15 >> i) & 1) != 0) << i;
}

// A button's position is its bit in the mask. Changing the order would make a mask already stored
// in the state act on other controls.
TEST_F (PageTest, SwitchesInBitOrderWithTheirTooltips)
{
    const char* const locks[] { "cut", "res", "env", "drf", "det", "bln", "pw", "dly", "rev", "drm" };
    const char* const feeds[] { "SUN", "SKY", "WX", "EARTH", "QUAKE" };

    // These stop the test on failure, because the loops below use that many buttons without
    // checking them.
    ASSERT_EQ (page.lockButtons.size(), 10);
    ASSERT_EQ (page.feedButtons.size(), 5);

    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (page.lockButtons[i]->getButtonText(), locks[i]);
        EXPECT_TRUE (page.lockButtons[i]->getClickingTogglesState());
    }

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (page.feedButtons[i]->getButtonText(), feeds[i]);

    EXPECT_EQ (page.lockButtons[0]->getTooltip(), "lock filter cutoff (lit = the sky keeps its hands off)");
    EXPECT_EQ (page.lockButtons[9]->getTooltip(), "lock drum kit (punch, wobble, crush, tuning) (lit = the sky keeps its hands off)");
    EXPECT_EQ (page.feedButtons[3]->getTooltip(), "tide, geomagnetics, seismicity -> delay breathing, drift, PULSE drive");
    EXPECT_EQ (page.locksLabel.getText(), "locks");
    EXPECT_EQ (page.feedsLabel.getText(), "feeds");
}

TEST_F (PageTest, ClicksOnTheSwitchesSetTheMasks)
{
    HeadlessWindow window (page);
    processor.skyLockMask = 0;
    processor.skyFeedMask = 31;
    page.timerCallback();

    // A child's bounds are relative to the page, and the page is what the window was given, so the
    // centre can be used as the click position directly.
    window.click (page.lockButtons[3]->getBounds().toFloat().getCentre());
    window.pause (600);
    window.click (page.lockButtons[9]->getBounds().toFloat().getCentre());
    // Buttons 3 and 9 stand for the bits 1 << 3 = 8 and 1 << 9 = 512. The second click must add
    // its bit and leave the first one alone.
    EXPECT_EQ (mask (processor.skyLockMask), 8 | 512);
    EXPECT_EQ ((int) processor.parameters.state.getProperty ("skyLockMask"), 8 | 512);

    window.pause (600);
    window.click (page.feedButtons[2]->getBounds().toFloat().getCentre());
    // Feed 2 is the bit 1 << 2 = 4, so 31 becomes 27 and the other four feeds stay on.
    EXPECT_EQ (mask (processor.skyFeedMask), 31 & ~4);
    EXPECT_EQ ((int) processor.parameters.state.getProperty ("skyFeedMask"), 31 & ~4);
    EXPECT_EQ (status(), "WX feed OFF:  clouds, rain, storm energy -> rain sound, static, reverb wash");

    window.pause (600);
    window.click (page.feedButtons[2]->getBounds().toFloat().getCentre());
    EXPECT_EQ (mask (processor.skyFeedMask), 31);
    EXPECT_EQ (status(), "WX feed ON:  clouds, rain, storm energy -> rain sound, static, reverb wash");

    // The message stands through the next refresh; the next click (a lock,
    // which has no message of its own) gives the line back to the engine.
    page.timerCallback();
    EXPECT_EQ (status(), "WX feed ON:  clouds, rain, storm energy -> rain sound, static, reverb wash");
    window.pause (600);
    window.click (page.lockButtons[3]->getBounds().toFloat().getCentre());
    page.timerCallback();
    EXPECT_EQ (status(), processor.astro.getStatusText());
}

// Every message of the page stays on the status line for four seconds while
// the page's own refresh keeps running (twice a second), however it came: a
// refused date, an unknown place the engine answers for, a feed switch, a
// saved sky, a body that cannot go where it was dropped. Then the engine's
// status comes back.
TEST_F (PageTest, AMessageStaysReadableWhileThePageRefreshes)
{
    // Time for the message's four seconds is moved on by hand, so the test need not wait for them.
    ManualClock clock;
    // The fixture stopped the engine's thread, but the unknown place is answered for by the
    // engine.
    processor.astro.start();

    // Each message is only the beginning of the expected status: "saved: " is followed by a name
    // that depends on the sky.
    const std::pair<const char*, std::function<void()>> actions[] {
        { "use YYYY-MM-DD HH:MM", [this] { page.setDateEditing (true); page.dateEditor.setText ("2024-05", false); page.goButton.onClick(); } },
        { "year out of range", [this] { page.setDateEditing (true); page.dateEditor.setText ("0-1-1", false); page.goButton.onClick(); } },
        { "location not found", [this] { page.placeEditor.setText ("Qxzzvyl Wrrbt", false); page.applyPlaceText(); } },
        { "SUN feed OFF:  solar wind, flares, Kp, sunspots -> cutoff, resonance, delay feedback",
          [this] { page.feedButtons[0]->setToggleState (false, juce::dontSendNotification); page.feedButtons[0]->onClick(); } },
        { "saved: ", [this] { page.saveSkyButton.onClick(); } },
    };

    for (const auto& [message, act] : actions)
    {
        act();
        // The answer about the place comes later than the call, so the message loop has to run
        // until it is there. Messages that are set at once pass on the first look.
        ASSERT_TRUE (pumpUntil ([this, m = juce::String (message)] { return status().startsWith (m); })) << message;
        const auto shown = status();

        // The refresh timer runs for real, and the clock reaches 3.9 s.
        page.startTimer (AstroPanel::refreshIntervalMs);
        // The condition never holds, so this simply runs the loop for the whole 1200 ms, enough
        // for two ticks at 500 ms each. The false it returns is expected and ignored.
        pumpUntil ([] { return false; }, 1200);
        EXPECT_EQ (status(), shown) << "overwritten by the refresh";
        clock.advance (3900.0);
        page.timerCallback();
        EXPECT_EQ (status(), shown) << "gone before 4 s";
        // From here on only the tick called by hand can change the line.
        page.stopTimer();

        // 3900 + 100 makes exactly 4000 ms, at which the message must already be gone.
        clock.advance (100.0);
        page.timerCallback();
        EXPECT_EQ (status(), processor.astro.getStatusText()) << message;
        // Without this, a message that happened to equal the engine's status would pass the line
        // above without ever having been replaced.
        EXPECT_NE (status(), shown);
    }
}

TEST_F (PageTest, LayoutOnTheEditorsCanvas)
{
    page.setSize (560, 547);

    // Positions are relative to the page. The right column runs from 363 to 550, leaving a margin
    // of 10. The date and place editors share the area of the flip display and the plate, centred
    // in height: 86 + (40 - 23) / 2 gives 94 for the date row, and 131 + (44 - 23) / 2 gives 141
    // for the place row, both rounded down.
    const struct { const juce::Component* c; Rect r; } cases[] {
        { &page.statusLabel, { 10, 522, 540, 15 } },
        { &page.skyReadout, { 10, 430, 302, 92 } },
        { &page.chartReadout, { 318, 430, 232, 92 } },
        { &page.wheel, { 10, 53, 345, 345 } },
        { &page.sampleNowButton, { 363, 26, 187, 26 } },
        { &page.liveToggle, { 363, 57, 52, 22 } },
        { &page.influenceLabel, { 417, 57, 44, 22 } },
        { &page.influenceSlider, { 461, 57, 89, 22 } },
        { &page.dateFlip, { 363, 86, 187, 40 } },
        { &page.goButton, { 506, 94, 44, 23 } },
        { &page.dateEditor, { 363, 94, 140, 23 } },
        { &page.locationPlate, { 363, 131, 187, 44 } },
        { &page.setButton, { 506, 141, 44, 23 } },
        { &page.placeEditor, { 363, 141, 140, 23 } },
        { &page.deletePresetButton, { 506, 182, 44, 23 } },
        { &page.skyPresetBox, { 363, 182, 140, 23 } },
        { &page.saveSkyButton, { 363, 209, 187, 22 } },
        { &page.feedsLabel, { 363, 239, 187, 13 } },
        { page.feedButtons[0], { 364, 252, 60, 19 } },
        { page.feedButtons[1], { 426, 252, 60, 19 } },
        { page.feedButtons[2], { 488, 252, 60, 19 } },
        { page.feedButtons[3], { 364, 274, 91, 19 } },
        { page.feedButtons[4], { 457, 274, 91, 19 } },
        { &page.locksLabel, { 363, 299, 187, 13 } },
        { page.lockButtons[0], { 364, 312, 35, 19 } },
        { page.lockButtons[4], { 512, 312, 35, 19 } },
        { page.lockButtons[5], { 364, 334, 29, 19 } },
        { page.lockButtons[9], { 488, 334, 29, 19 } },
        { &page.allLocksButton, { 519, 334, 29, 19 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.r) << c.c->getName() << " " << c.c->getBounds().toString();

    // The tour's targets.
    EXPECT_EQ (page.getFeedsBounds(), Rect (363, 239, 187, 54));
    // From the top of the label to the bottom of the second row of buttons: 334 + 19 - 299 = 54.
    EXPECT_EQ (page.getLocksBounds(), Rect (363, 299, 187, 54));
    // Label and slider together: 461 + 89 - 417 = 133.
    EXPECT_EQ (page.getInfluenceBounds(), Rect (417, 57, 133, 22));
    EXPECT_EQ (page.getWheelBounds(), Rect (10, 53, 345, 345));
    EXPECT_EQ (page.getSkyReadoutBounds(), Rect (10, 430, 302, 92));

    // Nothing comes out negative on a page too small for it.
    page.setSize (30, 20);

    for (auto* child : page.getChildren())
    {
        EXPECT_GE (child->getWidth(), 0);
        EXPECT_GE (child->getHeight(), 0);
    }
}

TEST_F (PageTest, OrreryLayout)
{
    // The page's own offset of 40 must not show up in the children's positions below, which are
    // relative to the page.
    page.setBounds (0, 40, 1300, 846);
    // The first rectangle goes to the wheel as it is, the second is the column that takes
    // everything else, readouts and status line included. The chart readout gets the height left
    // over: 467 + 354 = 821, where the status line starts, and 821 + 15 = 836 is the column's end,
    // 30 + 806.
    page.setOrreryLayout (true, { 480, 256, 340, 340 }, { 1046, 30, 240, 806 });

    const struct { const juce::Component* c; Rect r; } cases[] {
        { &page.wheel, { 480, 256, 340, 340 } },
        { &page.sampleNowButton, { 1046, 30, 240, 26 } },
        { &page.liveToggle, { 1046, 61, 52, 22 } },
        { &page.influenceLabel, { 1100, 61, 52, 22 } },
        { &page.influenceSlider, { 1152, 61, 134, 22 } },
        { &page.dateFlip, { 1046, 89, 240, 44 } },
        { &page.goButton, { 1242, 99, 44, 23 } },
        { &page.dateEditor, { 1046, 99, 192, 23 } },
        { &page.locationPlate, { 1046, 138, 240, 48 } },
        { &page.setButton, { 1242, 150, 44, 23 } },
        { &page.placeEditor, { 1046, 150, 192, 23 } },
        { &page.deletePresetButton, { 1242, 192, 44, 23 } },
        { &page.skyPresetBox, { 1046, 192, 192, 23 } },
        { &page.saveSkyButton, { 1046, 219, 240, 22 } },
        { &page.feedsLabel, { 1046, 249, 240, 13 } },
        { page.feedButtons[0], { 1047, 262, 46, 19 } },
        { page.feedButtons[4], { 1239, 262, 46, 19 } },
        { &page.locksLabel, { 1046, 287, 240, 13 } },
        { page.lockButtons[0], { 1047, 300, 38, 19 } },
        { page.lockButtons[5], { 1247, 300, 38, 19 } },
        { page.lockButtons[6], { 1047, 322, 46, 19 } },
        { &page.allLocksButton, { 1239, 322, 46, 19 } },
        { &page.skyReadout, { 1046, 353, 240, 110 } },
        { &page.chartReadout, { 1046, 467, 240, 354 } },
        { &page.statusLabel, { 1046, 821, 240, 15 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.r) << c.c->getBounds().toString();

    // Clicks on the empty parts go through to the rings behind; the
    // children still take theirs.
    bool self = true, children = false;
    // Both flags start as the opposite of what is expected, so the checks fail if the call does
    // not write them.
    page.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    EXPECT_FALSE (page.isOpaque());

    // Back in the normal layout the two rectangles play no part, and the children are placed from
    // the page's size again, which is still 1300 by 846: the status line is 1300 - 20 = 1280 wide.
    page.setOrreryLayout (false, {}, {});
    page.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_TRUE (children);
    EXPECT_FALSE (page.isOrreryLayout());
    EXPECT_EQ (page.statusLabel.getBounds(), Rect (10, 846 - 25, 1280, 15));
}

TEST_F (PageTest, EditorsFollowTheSkyUnlessBeingTypedIn)
{
    // Keyboard focus needs a component that is on a window, and focus is what tells an editor
    // being typed in from one merely open.
    HeadlessWindow window (page);
    processor.astro.setSkyTime (utcMs (2001, 9, 9, 9, 9));

    page.setPlaceEditing (true);
    page.placeEditor.setText ("Ber", false);
    page.timerCallback();
    EXPECT_EQ (page.placeEditor.getText(), "Ber");
    // Only the editor in use is spared; the date beside it follows the sky on the same tick.
    EXPECT_EQ (page.dateEditor.getText(), "2001-09-09 09:09");

    // An open editor that lost the focus shows the engine's values again.
    page.sampleNowButton.grabKeyboardFocus();
    page.timerCallback();
    EXPECT_EQ (page.placeEditor.getText(), processor.astro.getPlaceName());
}

// Does without the PageTest fixture, because the page has to be destroyed while the processor is
// still alive.
TEST (PageLifetime, TheEnginesAnswersStopWithThePage)
{
    // Declared before the processor, so that the home is in place when the processor is built and
    // outlasts it.
    ScopedHome home;
    CorvaneProcessor processor;
    processor.astro.stopThread (4000);

    {
        AstroPanelProbe page (processor);
        // The page's constructor hands the engine this callback and starts the refresh timer.
        EXPECT_TRUE ((bool) processor.astro.onPlaceName);
        EXPECT_TRUE (page.isTimerRunning());
        EXPECT_EQ (page.getTimerInterval(), 500);
    }

    // The engine outlives the page, so the callback has to be emptied when the page goes;
    // otherwise a late answer would call into a destroyed object.
    EXPECT_FALSE ((bool) processor.astro.onPlaceName);
}
