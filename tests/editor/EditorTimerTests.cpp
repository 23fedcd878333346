/*
 * Checks what the editor shows after state changes beneath it: undo steps, the engine mode, the
 * update notice and the PLAY button. The tests follow one pattern: change a parameter, a processor
 * flag or the update state, call tick() where the editor polls for it, then read the widgets. Some
 * results are expected before the tick, so where tick() stands in a test is part of what it
 * checks.
 */
#include "tests/editor/EditorHarness.h"

using editorharness::EditorTest;

namespace
{
// Counts the change gestures of one parameter.
struct GestureCounter : juce::AudioProcessorListener
{
    explicit GestureCounter (int index) : watched (index) {}

    // The listener interface leaves these two pure virtual, so they need bodies; value changes are
    // not counted.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // The comparison adds 1 for the watched parameter and 0 for others, so their gestures leave
    // the counts alone.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins += index == watched; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends += index == watched; }

    int watched;
    // Counted apart, so that a gesture begun but not ended shows up as a difference.
    int begins = 0, ends = 0;
};
} // namespace

TEST_F (EditorTest, ChangesOnEitherSideOfATickAreSeparateUndoSteps)
{
    const float cutoff0 = parameter ("filt_cutoff").getValue();
    const float reso0 = parameter ("filt_reso").getValue();

    // A tick between the two changes splits them into two undo steps; without it both fall into
    // one.
    const struct { bool tickBetween; int undoSteps; } cases[] { { true, 2 }, { false, 1 } };

    for (const auto& c : cases)
    {
        tick();
        automate ("filt_cutoff", 0.2f);
        // Undo works on the state tree, so the change must have arrived there before the tick that
        // is to close its period.
        ASSERT_TRUE (waitForStateTree ("filt_cutoff"));
        if (c.tickBetween)
            tick();
        automate ("filt_reso", 0.7f);
        ASSERT_TRUE (waitForStateTree ("filt_reso"));
        tick();

        // The first undo takes back the resonance in both cases, but the cutoff only when they
        // share a step.
        ASSERT_TRUE (processor.undoManager.undo());
        EXPECT_NEAR (parameter ("filt_reso").getValue(), reso0, 1.0e-4f);
        if (c.undoSteps == 2)
        {
            EXPECT_NEAR (parameter ("filt_cutoff").getValue(), 0.2f, 1.0e-4f) << "the earlier period stays";
            ASSERT_TRUE (processor.undoManager.undo());
        }
        EXPECT_NEAR (parameter ("filt_cutoff").getValue(), cutoff0, 1.0e-4f);
        // Nothing left to undo proves that the number of steps was exact, not merely sufficient.
        EXPECT_FALSE (processor.undoManager.canUndo());
        // The undos above leave redo steps behind; clearing them gives the next case an empty
        // history.
        processor.undoManager.clearUndoHistory();
    }
}

TEST_F (EditorTest, TheEngineModeSwitchesKeyboardAndTogglesWithinOneTick)
{
    auto* synth = topBarButton ("SYNTH");
    auto* drums = topBarButton ("DRUMS");
    ASSERT_NE (synth, nullptr);
    ASSERT_NE (drums, nullptr);
    auto* strip = findOnCanvas<CorvaneEditor::OctaveStrip>();
    auto* keys = findOnCanvas<juce::Label>();
    ASSERT_NE (strip, nullptr);
    ASSERT_NE (keys, nullptr);

    EXPECT_TRUE (synth->getToggleState());
    EXPECT_FALSE (drums->getToggleState());
    EXPECT_TRUE (keyboard().isVisible());

    // Host automation: the toggles follow at once, the keyboard at the next tick.
    automate ("engine_mode", 1.0f);
    EXPECT_FALSE (synth->getToggleState());
    EXPECT_TRUE (drums->getToggleState());
    tick();
    EXPECT_FALSE (keyboard().isVisible());
    EXPECT_FALSE (strip->isVisible());
    EXPECT_FALSE (keys->isVisible());

    automate ("engine_mode", 0.0f);
    EXPECT_TRUE (synth->getToggleState());
    EXPECT_FALSE (drums->getToggleState());
    tick();
    EXPECT_TRUE (keyboard().isVisible());
    EXPECT_TRUE (strip->isVisible());
    EXPECT_TRUE (keys->isVisible());
}

TEST_F (EditorTest, SynthAndDrumsSetTheModeAsOneGestureEach)
{
    auto& mode = parameter ("engine_mode");
    GestureCounter gestures (mode.getParameterIndex());
    processor.addListener (&gestures);

    widgetharness::click (*topBarButton ("DRUMS"));
    // Read in the parameter's own range, not the normalised 0 to 1 that getValue() returns.
    EXPECT_EQ (mode.convertFrom0to1 (mode.getValue()), 1.0f);
    EXPECT_TRUE (topBarButton ("DRUMS")->getToggleState());
    EXPECT_FALSE (topBarButton ("SYNTH")->getToggleState());

    widgetharness::click (*topBarButton ("SYNTH"));
    EXPECT_EQ (mode.convertFrom0to1 (mode.getValue()), 0.0f);
    EXPECT_TRUE (topBarButton ("SYNTH")->getToggleState());

    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
    // The processor keeps a plain pointer to the local counter, so it must go before the counter
    // does. The EXPECT checks above carry on after a failure and so still lead here.
    processor.removeListener (&gestures);
}

TEST_F (EditorTest, AnEditorOpenedLaterShowsTheCurrentEngineMode)
{
    // The mode changes while no editor exists, so the new one must read it on opening instead of
    // hearing of the change.
    closeEditor();
    automate ("engine_mode", 1.0f);
    openEditor();

    EXPECT_TRUE (topBarButton ("DRUMS")->getToggleState());
    EXPECT_FALSE (topBarButton ("SYNTH")->getToggleState());
    EXPECT_FALSE (keyboard().isVisible());
}

TEST_F (EditorTest, TheUpdateNoticeShowsOnlyForANewerVersion)
{
    auto* update = dynamic_cast<juce::Button*> (canvas().findChildWithID ("demo"));
    ASSERT_NE (update, nullptr);
    auto& backdrop = dynamic_cast<CorvaneEditor::Backdrop&> (canvas());

    // A version and notes are set in these states too, so the state alone must keep the notice
    // hidden.
    for (int state : { updateNotChecked, updateNotNewer })
    {
        editorharness::ScopedUpdateState update1 (state, "1.2.0", "Faster sky");
        tick();
        EXPECT_FALSE (update->isVisible()) << "state " << state;
        EXPECT_FALSE (backdrop.isUpdateShown());
    }

    editorharness::ScopedUpdateState available (updateAvailable, "1.2.0", "Faster sky.\nNew presets.");
    tick();
    EXPECT_TRUE (update->isVisible());
    EXPECT_EQ (update->getButtonText(), "update 1.2.0");
    EXPECT_EQ (update->getTooltip(), "Meridane 1.2.0 is available.\nFaster sky.\nNew presets.\nClick to open the download page");
    EXPECT_TRUE (backdrop.isUpdateShown());
    EXPECT_EQ (update->getBounds(), juce::Rectangle<int> (236, 13, 84, 22));
}

TEST_F (EditorTest, PlayReadsStopWhileTheSequencerRuns)
{
    auto* play = topBarButton ("PLAY");
    ASSERT_NE (play, nullptr);

    // The flag is set directly, without a click, so the button's text has to come from the tick.
    processor.sequencer.playing.store (true);
    tick();
    EXPECT_EQ (play->getButtonText(), "STOP");
    EXPECT_TRUE (play->getToggleState());

    processor.sequencer.playing.store (false);
    tick();
    EXPECT_EQ (play->getButtonText(), "PLAY");
    EXPECT_FALSE (play->getToggleState());
}

TEST_F (EditorTest, OnTheLoopsPagePlayStandsForTheLoops)
{
    auto* play = topBarButton ("PLAY");
    ASSERT_NE (play, nullptr);
    editor->showPage (loopsPage);

    // The first row tells the two sources apart: the sequencer runs, yet the button reads PLAY
    // because the loops stand still.
    const struct { bool sequencer, loops; const char* text; } cases[] {
        { true, false, "PLAY" },
        { false, true, "STOP" },
        { true, true, "STOP" },
        { false, false, "PLAY" },
    };
    for (const auto& c : cases)
    {
        processor.sequencer.playing.store (c.sequencer);
        processor.recorder.transportRunning.store (c.loops);
        tick();
        EXPECT_EQ (play->getButtonText(), c.text) << "sequencer " << c.sequencer << ", loops " << c.loops;
    }

    // Another page: the sequencer again.
    processor.sequencer.playing.store (true);
    // With the loops stopped, STOP can only come from the sequencer.
    processor.recorder.transportRunning.store (false);
    editor->showPage (fxPage);
    tick();
    EXPECT_EQ (play->getButtonText(), "STOP");
    processor.sequencer.playing.store (false);
}
