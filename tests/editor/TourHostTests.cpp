#include "tests/editor/EditorHarness.h"

#include "tests/toolkit/ManualClock.h"

#include <map>
#include <set>

using editorharness::EditorTest;

namespace
{
// 4 July 1976, 12:00 UTC.
constexpr int64_t bicentennial = 205329600000LL;

class TourHostTest : public EditorTest
{
protected:
    Tour& tour() { return editor->getTour(); }
    AstroPanel& skyPage() { return *findOnCanvas<AstroPanel>(); }

    float plain (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // A setting of everything the tour restores that differs from what its
    // steps set, with a sound of the user's own (a dark filter, a detuned
    // second oscillator, a long release, the drum machine) that the
    // clean-sound step replaces.
    void setUpOwnSettings()
    {
        processor.astro.relocate (64.15, -21.94, "Reykjavik", false);
        processor.astro.setSkyTime (bicentennial);
        processor.setSkyFeedMask (9);
        processor.setSkyLockMask (5);
        automate ("astro_influence", parameter ("astro_influence").convertTo0to1 (0.3f));
        automate ("rev_mode", 0.0f);
        // Live off, as it is with the sky at a fixed moment.
        setPlainValue ("astro_live", 0.0f);

        for (const auto& [id, value] : ownSound)
            setPlainValue (id, value);

        ownValues = parameterValues();
        ASSERT_TRUE (waitForStateTree ("filt_cutoff"));
        tick();   // the user's own settings are undo steps of their own
    }

    static constexpr std::pair<const char*, float> ownSound[] {
        { "filt_cutoff", 777.0f }, { "osc2_fine", -9.0f }, { "aenv_release", 3.5f }, { "engine_mode", 1.0f },
    };

    // Every parameter's normalised value, by its ID.
    std::map<juce::String, float> parameterValues()
    {
        std::map<juce::String, float> values;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                values[ranged->getParameterID()] = ranged->getValue();
        return values;
    }

    // The parameters whose values differ from the user's own.
    juce::StringArray differencesFromOwnSound()
    {
        juce::StringArray different;
        for (const auto& [id, value] : parameterValues())
            if (std::abs (value - ownValues[id]) > 1e-6f)
                different.add (id);
        return different;
    }

    std::map<juce::String, float> ownValues;

    void pressKey (const juce::KeyPress& key) { editor->keyPressed (key); }
    void undo() { pressKey (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)); }
    void redo() { pressKey (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)); }

    void setPlainValue (const juce::String& id, float value) { automate (id, parameter (id).convertTo0to1 (value)); }

    // A click on one of the card's buttons, as the button delivers it.
    void clickOnCard (juce::Button& button)
    {
        button.triggerClick();
        widgetharness::deliverUntil ([this] { return ! editor->isTourRunning(); });
    }

    void expectOwnSettings()
    {
        const auto sky = processor.astro.getState();
        EXPECT_NEAR (sky.latitude, 64.15, 1e-9);
        EXPECT_NEAR (sky.longitude, -21.94, 1e-9);
        EXPECT_EQ (sky.locationName, "Reykjavik");
        EXPECT_EQ (processor.astro.getSkyTime(), bicentennial);
        EXPECT_FALSE (processor.astro.followsNow.load());
        EXPECT_EQ (processor.skyFeedMask.load(), 9);
        EXPECT_EQ (processor.skyLockMask.load(), 5);
        EXPECT_EQ ((int) processor.parameters.state.getProperty ("skyFeedMask"), 9);
        EXPECT_EQ ((int) processor.parameters.state.getProperty ("skyLockMask"), 5);
        EXPECT_NEAR (plain ("astro_influence"), 0.3f, 1e-5f);
        EXPECT_EQ (plain ("rev_mode"), 0.0f);
        EXPECT_EQ (differencesFromOwnSound().joinIntoString (", "), "") << "the sound is not the user's";
    }
};
} // namespace

TEST_F (TourHostTest, TheTourLiesOverTheCanvasAndTheTourButtonTogglesIt)
{
    EXPECT_EQ (tour().getParentComponent(), &canvas());
    EXPECT_EQ (tour().getBounds(), juce::Rectangle<int> (0, 0, 1300, 960));
    EXPECT_FALSE (tour().isVisible());
    EXPECT_FALSE (editor->isTourRunning());

    widgetharness::click (*topBarButton ("TOUR"));
    EXPECT_TRUE (editor->isTourRunning());
    EXPECT_TRUE (tour().isVisible());
    EXPECT_EQ (canvas().getChildren().getLast(), &tour()) << "the tour is not in front";
    EXPECT_EQ (tour().getCard().getBounds(), juce::Rectangle<int> (14, 606, 452, 268));

    widgetharness::click (*topBarButton ("TOUR"));
    EXPECT_FALSE (editor->isTourRunning());
    EXPECT_FALSE (tour().isVisible());

    // Without the message loop in between, so that no refresh of the sky
    // page replaces the closing line.
    editor->toggleTour();
    EXPECT_TRUE (editor->isTourRunning());
    editor->toggleTour();
    EXPECT_FALSE (editor->isTourRunning());
    EXPECT_EQ (skyPage().getStatusText(), "tour over - the world is yours");
}

TEST_F (TourHostTest, TheCardButtonsLeaveTheKeyboardFocusWithTheEditor)
{
    editor->toggleTour();
    for (auto* button : { &tour().getCard().backButton, &tour().getCard().nextButton, &tour().getCard().closeButton })
    {
        EXPECT_FALSE (button->getWantsKeyboardFocus());
        EXPECT_FALSE (button->getMouseClickGrabsKeyboardFocus());
    }
    editor->toggleTour();
}

TEST_F (TourHostTest, TargetsAreCanvasAreas)
{
    auto host = editor->makeTourHost();
    auto& page = skyPage();
    const auto shift = page.getPosition();

    EXPECT_EQ (host.getTargetBounds ("map"), findOnCanvas<MapStrip>()->getBounds());
    EXPECT_EQ (host.getTargetBounds ("wheel"), page.getWheelBounds() + shift);
    EXPECT_EQ (host.getTargetBounds ("feeds"), page.getFeedsBounds() + shift);
    EXPECT_EQ (host.getTargetBounds ("locks"), page.getLocksBounds() + shift);
    EXPECT_EQ (host.getTargetBounds ("influence"), page.getInfluenceBounds() + shift);
    EXPECT_EQ (host.getTargetBounds ("readout"), page.getSkyReadoutBounds() + shift);
    EXPECT_EQ (host.getTargetBounds ("keyboard"), keyboard().getBounds());
    EXPECT_EQ (host.getTargetBounds ("plate"), juce::Rectangle<int>());
    EXPECT_EQ (host.getTargetBounds ("moon"), juce::Rectangle<int>());
    EXPECT_EQ (host.getCardBounds(), juce::Rectangle<int> (14, 606, 452, 268));

    // Every area lies on the right half, inside the canvas.
    for (auto* anchor : { "wheel", "feeds", "locks", "influence", "readout" })
    {
        const auto area = host.getTargetBounds (anchor);
        EXPECT_FALSE (area.isEmpty()) << anchor;
        EXPECT_TRUE (juce::Rectangle<int> (732, 40, 560, 547).contains (area)) << anchor << " " << area.toString();
    }
}

TEST_F (TourHostTest, LeavingTheOrreryOnlyWhenItShows)
{
    auto host = editor->makeTourHost();
    const auto before = group ("OSC 1")->getBounds();
    host.leaveOrreryView();
    EXPECT_FALSE (editor->isOrreryView());
    EXPECT_EQ (group ("OSC 1")->getBounds(), before);

    editor->setOrreryView (true);
    host.leaveOrreryView();
    EXPECT_FALSE (editor->isOrreryView());
    EXPECT_FALSE (group ("OSC 1")->isRingMode());

    // Starting the tour leaves it too.
    editor->setOrreryView (true);
    editor->toggleTour();
    EXPECT_FALSE (editor->isOrreryView());
    editor->toggleTour();
}

TEST_F (TourHostTest, InitialisingThePatchIsPressingInit)
{
    auto host = editor->makeTourHost();
    auto& init = *topBarButton ("INIT");

    const auto own = init.onClick;
    init.onClick = nullptr;
    host.initialisePatch();   // nothing to run, nothing happens

    int presses = 0;
    init.onClick = [&presses] { ++presses; };
    host.initialisePatch();
    EXPECT_EQ (presses, 1);
    init.onClick = own;
}

TEST_F (TourHostTest, SettingsGoThroughTheProcessorAndTheEngine)
{
    auto host = editor->makeTourHost();

    host.setLocation (35.68, 139.69, "Tokyo");
    EXPECT_EQ (processor.astro.getPlaceName(), "Tokyo");
    EXPECT_NEAR (host.getSkyState().latitude, 35.68, 1e-9);
    EXPECT_EQ (host.getSkyState().locationName, "Tokyo");

    host.setSkyTime (bicentennial);
    EXPECT_EQ (host.getSkyTime(), bicentennial);
    EXPECT_FALSE (host.followsNow());
    host.goLive();
    EXPECT_TRUE (host.followsNow());

    host.setFeedMask (13);
    EXPECT_EQ (host.getFeedMask(), 13);
    EXPECT_EQ ((int) processor.parameters.state.getProperty ("skyFeedMask"), 13);
    host.setLockMask (256);
    EXPECT_EQ (host.getLockMask(), 256);

    // Plain values, held to the range, without a gesture.
    editorharness::GestureCount gestures (parameter ("astro_influence"));
    host.setInfluence (1.5f);
    EXPECT_NEAR (host.getInfluence(), 1.5f, 1e-5f);
    host.setInfluence (3.0f);
    EXPECT_NEAR (host.getInfluence(), 2.0f, 1e-5f);
    EXPECT_EQ (gestures.begun, 0);

    host.setReverbMode (1);
    EXPECT_EQ (host.getReverbMode(), 1);
    EXPECT_EQ (plain ("rev_mode"), 1.0f);
    host.setReverbMode (0);
    EXPECT_EQ (host.getReverbMode(), 0);

    host.showPage (fxPage);
    EXPECT_EQ (editor->getCurrentPage(), fxPage);
}

TEST_F (TourHostTest, WorldBoostsOnlyRise)
{
    auto host = editor->makeTourHost();
    host.boostWorld (0.5f, 0.5f, 0.5f);
    host.boostWorld (0.2f, 0.9f, 0.0f);

    EXPECT_FLOAT_EQ (processor.worldBoostLevels[CorvaneProcessor::rainGesture].load(), 0.5f);
    EXPECT_FLOAT_EQ (processor.worldBoostLevels[CorvaneProcessor::quakeGesture].load(), 0.9f);
    EXPECT_FLOAT_EQ (processor.worldBoostLevels[CorvaneProcessor::stormGesture].load(), 0.5f);
}

TEST_F (TourHostTest, SoundingIsAHeldKeyOrAnAudibleOutput)
{
    auto host = editor->makeTourHost();
    processor.outputPeaks[0] = 0.0f;
    processor.outputPeaks[1] = 0.0f;
    EXPECT_FALSE (host.isSounding());

    processor.keyboardState.noteOn (7, 61, 0.8f);
    EXPECT_TRUE (host.isSounding()) << "a held key with a silent output";
    processor.keyboardState.noteOff (7, 61, 0.0f);
    EXPECT_FALSE (host.isSounding());

    processor.outputPeaks[1] = 0.03f;
    EXPECT_FALSE (host.isSounding());
    processor.outputPeaks[1] = 0.031f;
    EXPECT_TRUE (host.isSounding());
    processor.outputPeaks[1] = 0.0f;
}

// The tour's lines and the editor's own (here a lightning strike) stay on the
// sky page's status line through its refreshes for four seconds.
TEST_F (TourHostTest, AStatusStaysReadableThroughTheSkyPagesRefreshes)
{
    ManualClock clock;
    auto host = editor->makeTourHost();

    const std::pair<juce::String, std::function<void()>> messages[] {
        { "tour: sunset", [&host] { host.showStatus ("tour: sunset"); } },
        { "lightning ", [this] { editor->triggerTestLightning(); } },
    };

    for (const auto& [text, show] : messages)
    {
        show();
        const auto shown = skyPage().getStatusText();
        EXPECT_TRUE (shown.startsWith (text)) << shown;

        skyPage().timerCallback();
        clock.advance (3990.0);
        skyPage().timerCallback();
        EXPECT_EQ (skyPage().getStatusText(), shown);

        if (text == "tour: sunset")
        {
            for (bool night : { true, false })
            {
                editor->applyTheme (night);
                paintprobe::saveArtifact (paintprobe::paint (*editor), juce::String ("status-held-") + (night ? "night" : "day") + ".png");
                EXPECT_EQ (skyPage().getStatusText(), shown);
            }
        }

        clock.advance (20.0);
        skyPage().timerCallback();
        EXPECT_NE (skyPage().getStatusText(), shown);
    }
}

// A newcomer's whole tour, from TOUR to FINISH: everything the tour changed
// comes back.
TEST_F (TourHostTest, TheWholeTourBringsTheInstrumentBack)
{
    setUpOwnSettings();
    widgetharness::click (*topBarButton ("TOUR"));
    ASSERT_TRUE (editor->isTourRunning());

    auto& card = tour().getCard();
    std::set<juce::String> places, moments;

    for (int step = 0; step < 16; ++step)
    {
        ASSERT_EQ (tour().getCurrentStep(), step);
        tour().timerCallback();
        places.insert (processor.astro.getPlaceName());
        moments.insert (juce::String (processor.astro.getSkyTime()));

        if (step == 1)
        {
            EXPECT_EQ (processor.skyFeedMask.load(), 31);
            EXPECT_EQ (processor.skyLockMask.load(), 0);
            EXPECT_NEAR (plain ("astro_influence"), 1.0f, 1e-5f);
            EXPECT_EQ (plain ("rev_mode"), 1.0f);
        }

        if (step == 10)
        {
            EXPECT_TRUE (card.title.getText().contains (" trine ")) << card.title.getText();
        }

        // The button's click arrives through the message loop.
        card.nextButton.triggerClick();
        widgetharness::deliverUntil ([&] { return ! editor->isTourRunning() || tour().getCurrentStep() != step; });
    }

    EXPECT_FALSE (editor->isTourRunning());
    EXPECT_GE (places.size(), 5u) << "the tour did not travel";
    EXPECT_GE (moments.size(), 4u) << "the sky did not move";
    expectOwnSettings();
}

// Every way of leaving the tour half way (in Tokyo, after the clean sound)
// gives everything back: the card's "x", Escape, the TOUR button, FINISH on
// the last step, and closing the editor (as a host closes its window, or
// before it unloads the plug-in). Live stays off with the fixed moment the
// user had, although the clean sound switched it on; the orrery view the
// tour left comes back.
TEST_F (TourHostTest, EveryWayOfLeavingGivesEverythingBack)
{
    const std::pair<const char*, std::function<void()>> ways[] {
        { "the card's x", [this] { clickOnCard (tour().getCard().closeButton); } },
        { "Escape", [this] { editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "the TOUR button", [this] { widgetharness::click (*topBarButton ("TOUR")); } },
        { "FINISH", [this] { tour().showStep (15); clickOnCard (tour().getCard().nextButton); } },
        { "closing the editor", [this] { closeEditor(); widgetharness::deliverMessages (50); } },
    };

    for (const auto& [way, leave] : ways)
    {
        SCOPED_TRACE (way);
        if (editor == nullptr)
            openEditor();

        setUpOwnSettings();
        setPlainValue ("astro_live", 0.0f);
        editor->setOrreryView (true);

        widgetharness::click (*topBarButton ("TOUR"));
        ASSERT_TRUE (editor->isTourRunning());
        EXPECT_FALSE (editor->isOrreryView());
        tour().showStep (1);
        tour().showStep (6);
        ASSERT_EQ (processor.astro.getPlaceName(), "Tokyo");
        ASSERT_EQ (plain ("astro_live"), 1.0f) << "the clean sound switches Live on";

        leave();
        expectOwnSettings();
        EXPECT_EQ (plain ("astro_live"), 0.0f) << "Live is lit although the sky stays at a fixed moment";
        EXPECT_TRUE ((bool) processor.parameters.state.getProperty ("orreryView"));

        if (editor != nullptr)
        {
            EXPECT_FALSE (editor->isTourRunning());
            EXPECT_TRUE (editor->isOrreryView());
            EXPECT_TRUE (group ("OSC 1")->isRingMode());
        }
    }

    // The next editor opens in the orrery view with a stopped tour.
    openEditor();
    EXPECT_FALSE (editor->isTourRunning());
    EXPECT_TRUE (editor->isOrreryView());
}

// The sound the tour replaced with its clean one comes back as one step: a
// Ctrl+Z after the tour gives the sound the tour left (with a knob the user
// turned during it), Ctrl+Shift+Z the user's own again, and neither moves the
// sky or lights Live. Left from the third step (Escape, as the newcomer did),
// from the last (FINISH), or by closing the editor (the next editor's keys
// undo it). Each way with a tick of the editor's timer between every change,
// as when the user takes their time.
TEST_F (TourHostTest, TheSoundComesBackAsOneStepToUndo)
{
    const std::pair<const char*, std::function<void()>> ways[] {
        { "Escape at the third step", [this] { tour().showStep (2); tick(); pressKey (juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "FINISH", [this] { tour().showStep (8); tick(); tour().showStep (15); tick(); clickOnCard (tour().getCard().nextButton); } },
        { "closing the editor", [this] { tour().showStep (6); tick(); closeEditor(); openEditor(); } },
    };

    for (const auto& [way, leave] : ways)
    {
        SCOPED_TRACE (way);
        setUpOwnSettings();

        editor->toggleTour();
        tour().showStep (1);
        tick();
        ASSERT_NE (differencesFromOwnSound().size(), 0) << "the tour did not replace the sound";
        setPlainValue ("osc2_level", 0.9f);   // the user plays with the clean sound
        ASSERT_TRUE (waitForStateTree ("osc2_level"));
        tick();

        leave();
        ASSERT_FALSE (editor->isTourRunning());
        expectOwnSettings();
        tick();

        undo();
        EXPECT_NEAR (plain ("filt_cutoff"), 1100.0f, 0.5f) << "one Ctrl+Z does not give the tour's sound";
        EXPECT_NEAR (plain ("osc2_level"), 0.9f, 1e-5f);
        EXPECT_NEAR (plain ("osc2_fine"), 6.0f, 1e-4f);
        EXPECT_EQ (plain ("astro_live"), 0.0f) << "the undo lit Live";
        EXPECT_EQ (processor.astro.getSkyTime(), bicentennial) << "the undo moved the sky";
        EXPECT_EQ (processor.astro.getPlaceName(), "Reykjavik");

        redo();
        expectOwnSettings();
        editor->toggleTour();
        editor->toggleTour();   // a tour that never reached the clean sound
        expectOwnSettings();
        processor.undoManager.clearUndoHistory();
    }
}

// The clean sound is one Ctrl+Z away, as its card says, also when the
// editor's timer begins a new transaction before the parameter tree records
// the step's changes: the reset, the Sky amount and the reverb go together.
TEST_F (TourHostTest, TheCleanSoundIsOneUndoAway)
{
    setUpOwnSettings();
    editor->toggleTour();
    tour().showStep (1);
    tick();
    ASSERT_TRUE (waitForStateTree ("filt_cutoff"));

    undo();
    EXPECT_EQ (differencesFromOwnSound().joinIntoString (", "), "");
    EXPECT_NEAR (plain ("astro_influence"), 0.3f, 1e-5f);
    EXPECT_EQ (plain ("rev_mode"), 0.0f);

    // The place, the moment and the masks come back when the tour ends.
    editor->toggleTour();
    expectOwnSettings();
}

// A user who followed the present with Live on gets both back, whichever
// way the tour ends.
TEST_F (TourHostTest, LiveComesBackWithThePresent)
{
    for (bool closing : { false, true })
    {
        if (editor == nullptr)
            openEditor();

        setPlainValue ("astro_live", 1.0f);
        processor.astro.goLive();
        editor->toggleTour();
        tour().showStep (8);   // an opposition: a fixed moment, Live off
        EXPECT_FALSE (processor.astro.followsNow.load());
        EXPECT_EQ (plain ("astro_live"), 0.0f) << "Live lit at a fixed moment";

        if (closing)
            closeEditor();
        else
            editor->toggleTour();

        EXPECT_TRUE (processor.astro.followsNow.load()) << closing;
        EXPECT_EQ (plain ("astro_live"), 1.0f) << closing;
    }
}

// A state saved while the tour runs (a host's autosave, the standalone's save
// as its window closes) holds the user's place, moment, masks, Sky amount,
// reverb mode, Live, orrery view and the sound the clean-sound step reset;
// the instrument itself plays on with the tour's. Once the tour is over the
// saved state is the instrument's again.
TEST_F (TourHostTest, AStateSavedDuringTheTourHoldsTheUsersValues)
{
    setUpOwnSettings();
    setPlainValue ("astro_live", 0.0f);
    setPlainValue ("filt_cutoff", 777.0f);
    editor->setOrreryView (true);

    editor->toggleTour();
    tour().showStep (1);
    tour().showStep (6);
    ASSERT_EQ (processor.astro.getPlaceName(), "Tokyo");
    ASSERT_NE (plain ("filt_cutoff"), 777.0f) << "the clean sound";

    const auto restoredFrom = [] (const juce::MemoryBlock& blob)
    {
        auto other = std::make_unique<CorvaneProcessor>();
        other->setStateInformation (blob.getData(), (int) blob.getSize());
        return other;
    };

    juce::MemoryBlock during;
    processor.getStateInformation (during);
    {
        auto other = restoredFrom (during);
        const auto sky = other->astro.getState();
        EXPECT_EQ (other->astro.getPlaceName(), "Reykjavik");
        EXPECT_NEAR (sky.latitude, 64.15, 1e-9);
        EXPECT_EQ (other->astro.getSkyTime(), bicentennial);
        EXPECT_FALSE (other->astro.followsNow.load());
        EXPECT_EQ (other->skyFeedMask.load(), 9);
        EXPECT_EQ (other->skyLockMask.load(), 5);
        EXPECT_NEAR (other->parameters.getRawParameterValue ("astro_influence")->load(), 0.3f, 1e-5f);
        EXPECT_EQ (other->parameters.getRawParameterValue ("rev_mode")->load(), 0.0f);
        EXPECT_EQ (other->parameters.getRawParameterValue ("astro_live")->load(), 0.0f);
        EXPECT_NEAR (other->parameters.getRawParameterValue ("filt_cutoff")->load(), 777.0f, 0.5f);
        EXPECT_TRUE ((bool) other->parameters.state.getProperty ("orreryView"));
    }

    // Saving changed nothing of what plays.
    EXPECT_EQ (processor.astro.getPlaceName(), "Tokyo");
    EXPECT_EQ (processor.skyFeedMask.load(), 31);

    editor->toggleTour();
    juce::MemoryBlock after;
    processor.getStateInformation (after);
    auto other = restoredFrom (after);
    EXPECT_EQ (other->astro.getPlaceName(), "Reykjavik");
    EXPECT_NEAR (other->parameters.getRawParameterValue ("filt_cutoff")->load(), plain ("filt_cutoff"), 0.5f)
        << "after the tour the clean sound is the instrument's own";
}

// Whatever the user turns on while the tour runs (the orrery view, whose sky
// and map come forward; the network card; another octave, whose label comes
// forward; another page), the overlay stays in front, and a press on the card
// reaches the card, not the map under it.
TEST_F (TourHostTest, TheOverlayStaysInFrontOfWhateverTheUserTurnsOn)
{
    editor->toggleTour();
    auto& card = tour().getCard();

    const std::pair<const char*, std::function<void()>> actions[] {
        { "ORRERY", [this] { widgetharness::click (*topBarButton ("ORRERY")); } },
        { "NET", [this] { widgetharness::click (*topBarButton ("NET")); } },
        { "octave up", [this] { editor->keyPressed (juce::KeyPress ('x', 0, 'x')); } },
        { "the FX page", [this] { widgetharness::click (*tab ("FX")); } },
        { "SYNTH again", [this] { widgetharness::click (*tab ("SYNTH")); } },
    };

    for (const auto& [what, act] : actions)
    {
        act();
        EXPECT_EQ (canvas().getChildren().getLast(), &tour()) << what;

        for (auto* button : { &card.closeButton, &card.backButton, &card.nextButton })
        {
            const auto onCanvas = canvas().getLocalArea (button, button->getLocalBounds());
            for (auto point : { onCanvas.getCentre(), onCanvas.getTopLeft() + juce::Point<int> (2, 2) })
                EXPECT_EQ (canvas().getComponentAt (point), button) << what << " at " << point.toString();
        }
    }

    ASSERT_TRUE (editor->isOrreryView());
    for (bool night : { true, false })
    {
        editor->applyTheme (night);
        const auto image = paintprobe::paint (*editor);
        paintprobe::saveArtifact (image, juce::String ("tour-over-orrery-") + (night ? "night" : "day") + ".png");
        EXPECT_TRUE (paintprobe::pixelIs (image, card.getX() + 8, card.getBounds().getCentreY(), getPalette()[0], 8)) << "the card's ground";
    }
    editor->toggleTour();
}

// The tour as the window shows it, in both themes: the card over the left
// half with its three bars, and the dashed outline round the feed switches.
TEST_F (TourHostTest, TheCardAndItsOutlineOnTheWindow)
{
    for (bool night : { true, false })
    {
        editor->applyTheme (night);
        editor->toggleTour();
        const auto plain = paintprobe::paint (*editor);   // the welcome: no outline
        tour().showStep (12);                              // feeds
        tour().timerCallback();

        const auto image = paintprobe::paint (*editor);
        paintprobe::saveArtifact (image, juce::String ("tour-feeds-") + (night ? "night" : "day") + ".png");

        const auto& palette = getPalette();
        const auto card = tour().getCard().getBounds();
        const auto feeds = editor->makeTourHost().getTargetBounds ("feeds");

        // The card covers what lies behind it with its own ground.
        EXPECT_TRUE (paintprobe::pixelIs (image, card.getX() + 8, card.getCentreY(), palette[0], 8));
        // The dashed outline runs five units outside the feed switches, and
        // nothing changes inside them.
        const auto outline = feeds.expanded (5);
        EXPECT_GT (paintprobe::countChanged (image, plain, { outline.getX(), outline.getY() - 1, outline.getWidth(), 3 }), 40);
        EXPECT_LT (paintprobe::countChanged (image, plain, { outline.getX(), outline.getY() - 1, outline.getWidth(), 3 }),
                   outline.getWidth() * 3 - 20) << "not dashed";
        EXPECT_EQ (paintprobe::countChanged (image, plain, feeds.reduced (2)), 0);
        // The header and prompt are in the accent, the title in ink.
        EXPECT_GT (paintprobe::countNear (image, tour().getCard().header.getBounds() + card.getPosition(), palette[6], 60), 10);
        EXPECT_GT (paintprobe::countNear (image, tour().getCard().title.getBounds() + card.getPosition(), palette[3], 60), 10);

        editor->toggleTour();
    }
}
