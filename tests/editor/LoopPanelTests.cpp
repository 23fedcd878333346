/*
 * Drives the page by clicking its buttons or calling its handlers, then reads back what the
 * recorder holds and what the page's texts and pictures show. Work passes through a command queue
 * or the audio blocks, so a test runs blocks() or processCommands() between a click and the slot
 * contents it expects. State stored straight into the recorder reaches the captions through
 * refreshButtons() or timerCallback(), which the tests call by hand. Slots are numbered from 0 in
 * the code and from 1 in the captions, so slot 2 reads as 3.
 */
#include "editor/LoopPanel.h"
#include "toolkit/PhoneNotePicker.h"
#include "tests/editor/LoopPanelFixture.h"
#include "tests/support/HeadlessWindow.h"

// The LOOPS page in the editor on a real processor: REC LOOP through the
// processor's blocks to a playing layer, the captions and enable states of
// the refresh rules, the status line and the page's layout and pictures.

using editorharness::childWithId;

// Takes slot 0 through a whole free capture: armed by the first press, filled while blocks run,
// ended by the second press, then published as a layer. The second half reuses that layer, because
// PLAY, PAUSE and MIDI mode need a loop with notes in it.
TEST_F (LoopPanelTest, AFreeLoopPlayedOnTheKeyboardBecomesTheSlotsLayerAndPlays)
{
    auto& p = panel();
    // With this choice the second press ends the loop and keeps it. With a bar count the same
    // press cancels, as the next test shows.
    p.barsBox.setSelectedId (LoopPanel::freeBarsId);

    widgetharness::click (p.recLoopButton);
    // No block has run since the click, so arming is done by the button handler itself.
    EXPECT_TRUE (recorder().freeCaptureArmed.load());
    EXPECT_EQ (p.recLoopButton.getButtonText(), "STOP LOOP");
    EXPECT_EQ (caption ("loop-capture-0"), "ARMED");

    // A note, then a second and a half of playing.
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 64, 0.9f), 10);
    blocks (1, note);
    // The cast drops the fraction and runs whole blocks. At a rate of 48000 and blocks of 512, for
    // example, 72000 / 512 is 140.6 and 140 blocks run.
    blocks ((int) (rate * 1.5 / blockSize));
    // Ticking the page halfway shows that time alone does not end a free capture: the button still
    // offers STOP LOOP.
    p.timerCallback();
    EXPECT_EQ (p.recLoopButton.getButtonText(), "STOP LOOP");
    EXPECT_TRUE (p.getStatusLabel().getText().isNotEmpty());

    // The key is released in a block of its own before the second press, so the captured phrase
    // has both ends of its note.
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
    blocks (1, off);

    // The press asks for the end of the capture. The blocks after it let the audio side finish and
    // publish the layer, and the tick then brings the captions up to date.
    widgetharness::click (p.recLoopButton);
    blocks (4);
    p.timerCallback();

    auto* layer = recorder().slots[0].published.load();
    ASSERT_NE (layer, nullptr);
    EXPECT_TRUE (layer->midi.hasNoteOns());
    // The free loop has given the session a tempo, and a captureSlot of -1 means that no slot is
    // being captured any more.
    EXPECT_TRUE (recorder().tempoSet.load());
    EXPECT_EQ (recorder().captureSlot.load(), -1);
    EXPECT_EQ (p.recLoopButton.getButtonText(), "REC LOOP");
    EXPECT_EQ (caption ("loop-capture-0"), "1 Instr");
    // Only the end of the line is compared, because a tempo stands in front of it and its value
    // depends on how long the loop was played.
    EXPECT_TRUE (p.getStatusLabel().getText().endsWith ("Loop 1 ready. Its live sequencer part is frozen.")) << p.getStatusLabel().getText();
    EXPECT_TRUE (p.playModeButton.isEnabled());

    // The loop plays at once and comes round; PAUSE and PLAY.
    EXPECT_TRUE (recorder().transportRunning.load());
    EXPECT_EQ (p.playButton.getButtonText(), "PAUSE LOOP");
    double before = recorder().transportBeats.load();
    blocks (20);
    EXPECT_GT (recorder().transportBeats.load(), before);

    // One button runs both clocks: pausing clears the loop transport's flag and the sequencer's,
    // and the next press sets both again.
    widgetharness::click (p.playButton);
    EXPECT_FALSE (recorder().transportRunning.load());
    EXPECT_FALSE (processor.sequencer.playing.load());
    EXPECT_EQ (p.playButton.getButtonText(), "PLAY LOOP");
    before = recorder().transportBeats.load();
    blocks (20);
    // Exact equality is intended for this double. A paused transport must not advance by even a
    // fraction of a beat in 20 blocks.
    EXPECT_EQ (recorder().transportBeats.load(), before);

    widgetharness::click (p.playButton);
    EXPECT_TRUE (recorder().transportRunning.load());
    EXPECT_TRUE (processor.sequencer.playing.load());

    // MIDI mode, mute and PAUSE.
    widgetharness::click (p.playModeButton);
    EXPECT_TRUE (recorder().slots[0].midiMode.load());
    EXPECT_EQ (p.playModeButton.getButtonText(), "MIDI");
    widgetharness::click (p.getStrip (0).muteButton);
    EXPECT_TRUE (recorder().slots[0].muted.load());
    // PAUSE has to work as before when the one loop there is muted and plays as MIDI.
    widgetharness::click (p.playButton);
    EXPECT_FALSE (recorder().transportRunning.load());
    EXPECT_EQ (p.playButton.getButtonText(), "PLAY LOOP");
}

// Leaves the bars box as the page opens it, so the test depends on that being a bar count and not
// the free setting. The CANCEL LOOP caption confirms it.
TEST_F (LoopPanelTest, ABarLoopIsCancelledBySecondPressAndOnlyItsSlotMayPressIt)
{
    auto& p = panel();
    p.selectSlot (2);
    widgetharness::click (p.recLoopButton);
    p.timerCallback();
    EXPECT_EQ (recorder().captureSlot.load(), 2);
    EXPECT_EQ (p.recLoopButton.getButtonText(), "CANCEL LOOP");
    EXPECT_EQ (caption ("loop-capture-2"), "ARMED");

    // The capture belongs to slot 2. Selecting another slot turns REC LOOP off, so a press there
    // cannot be taken for a cancel, and SAVE is off as well. No refresh is called here:
    // selectSlot() has to update the buttons itself.
    p.selectSlot (0);
    EXPECT_FALSE (p.recLoopButton.isEnabled());
    EXPECT_FALSE (p.saveButton.isEnabled());
    p.selectSlot (2);
    EXPECT_TRUE (p.recLoopButton.isEnabled());

    blocks (2);
    widgetharness::click (p.recLoopButton);
    blocks (2);
    p.timerCallback();
    EXPECT_EQ (recorder().captureSlot.load(), -1);
    // Slot 2 was empty before the capture and must be empty after it, although the message speaks
    // of a previous take. The " BPM / " in front of the message shows that a tempo is set by now.
    EXPECT_EQ (recorder().slots[2].published.load(), nullptr);
    EXPECT_TRUE (p.getStatusLabel().getText().endsWith (" BPM / Capture cancelled. Previous take preserved.")) << p.getStatusLabel().getText();
}

TEST_F (LoopPanelTest, TheSourceBoxAndTheEnvironmentChooseTheCaptureSource)
{
    auto& p = panel();
    // Each row gives the box's id, the environment switch and the expected source. The switch
    // matters for id 4 alone, where it turns source 3 into 2. The last row checks that id 2 stays
    // source 1 with the switch on.
    const struct { int id; bool environment; int source; } cases[] {
        { 4, true, 2 }, { 4, false, 3 }, { 2, false, 1 }, { 1, false, 0 }, { 2, true, 1 },
    };

    for (const auto& c : cases)
    {
        p.sourceBox.setSelectedId (c.id);
        recorder().includeEnvironment.store (c.environment);
        EXPECT_EQ (p.captureSource(), c.source) << c.id;

        widgetharness::click (p.recLoopButton);
        blocks (1);
        // The chosen source must also arrive in the capture that the audio side works on, which is
        // there one block after the click.
        auto* capture = recorder().publishedCapture.load();
        ASSERT_NE (capture, nullptr);
        EXPECT_EQ (capture->source, c.source);
        // Cancels the capture before the next row. Left armed, it would turn the next row's first
        // click into a cancel.
        widgetharness::click (p.recLoopButton);
        blocks (1);
        p.timerCallback();
    }
}

TEST_F (LoopPanelTest, SlotCaptionsDescribeTheirLayers)
{
    // The arguments are the slot and the source, then a step count. Source 0 reads as Drums, 2 as
    // Mix and 3 as Instr, but a layer with 16 steps shows the steps in place of its source.
    putLayer (0, 0);
    putLayer (1, 2);
    putLayer (2, 3, 16);
    putLayer (3, 3);
    panel().refreshButtons();

    EXPECT_EQ (caption ("loop-capture-0"), "1 Drums");
    EXPECT_EQ (caption ("loop-capture-1"), "2 Mix");
    EXPECT_EQ (caption ("loop-capture-2"), "3 16 steps");
    EXPECT_EQ (caption ("loop-capture-3"), "4 Instr");

    // No audio block runs in this test, so the posted command is carried out by calling
    // processCommands() here. The caption turns to EMPTY after the refresh that follows.
    RecorderCommand clear;
    clear.type = cmdClearLayer;
    clear.slot = 1;
    recorder().postCommand (clear);
    recorder().processCommands (0.0);
    panel().refreshButtons();
    EXPECT_EQ (caption ("loop-capture-1"), "2 EMPTY");
}

TEST_F (LoopPanelTest, ATakeOfSixtyFiveSecondsShowsItsTimeOnTheRecordButton)
{
    auto& p = panel();
    EXPECT_EQ (p.recordButton.getButtonText(), "REC TAKE");

    // The state of a take is stored by hand and nothing is being recorded. 65.9 s shows as 1:05
    // because the seconds are cut and not rounded, which would give 1:06.
    recorder().takeSampleRate = rate;
    recorder().takeSamples.store ((int64_t) (65.9 * rate));
    recorder().takeState.store (LoopRecorder::takeRecording);
    p.refreshButtons();
    EXPECT_EQ (p.recordButton.getButtonText(), "STOP 1:05");
    EXPECT_TRUE (p.recordButton.getToggleState());
    EXPECT_FALSE (p.playButton.isEnabled());

    // Between the stop and the finished file the button is off, so a new take cannot begin while
    // the old one is still being saved.
    recorder().takeState.store (LoopRecorder::takeStopped);
    p.refreshButtons();
    EXPECT_EQ (p.recordButton.getButtonText(), "SAVING...");
    EXPECT_FALSE (p.recordButton.isEnabled());

    // Puts the made-up state back, so that nothing after this test finds a take in progress.
    recorder().takeState.store (LoopRecorder::takeIdle);
    recorder().takeSamples.store (0);
}

TEST_F (LoopPanelTest, ATakeIsRecordedIntoTheRecordingsFolderAndPlayedBack)
{
    auto& p = panel();
    // The colon and the slash cannot stay in a file name. Both are dropped without a replacement,
    // which makes the name begin with "Night set1".
    p.sessionNameEditor.setText ("Night: set/1");

    widgetharness::click (p.recordButton);
    blocks (2);
    EXPECT_EQ (recorder().takeState.load(), LoopRecorder::takeRecording);
    EXPECT_TRUE (p.isTakeShown());

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
    blocks (1, note);
    blocks ((int) (rate / blockSize));
    p.timerCallback();
    // About one second has been recorded, so the check leaves the last digit open: 0:00 and 0:01
    // both pass.
    EXPECT_TRUE (p.recordButton.getButtonText().startsWith ("STOP 0:0"));

    widgetharness::click (p.recordButton);
    // The take ends some time after the click. Every turn runs a block, a tick and the waiting
    // messages, so that whichever of them the ending waits for can go on. The limit of 60 s keeps
    // a take that hangs from hanging the whole run.
    const auto giveUp = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    while (recorder().takeState.load() != LoopRecorder::takeIdle && juce::Time::getMillisecondCounterHiRes() < giveUp)
    {
        blocks (1);
        p.timerCallback();
        widgetharness::deliverMessages (5);
    }
    // Stops the test here, since the file checks below mean nothing until the take is finished.
    ASSERT_EQ (recorder().takeState.load(), LoopRecorder::takeIdle) << "the take never ended";

    const auto take = recorder().lastTakeFile;
    ASSERT_TRUE (take.existsAsFile());
    EXPECT_EQ (take.getParentDirectory().getFileName(), "Recordings");
    EXPECT_TRUE (take.getFileName().startsWith ("Night set1 - ")) << take.getFileName();
    EXPECT_TRUE (take.withFileExtension (".mid").existsAsFile());
    EXPECT_EQ (p.recordButton.getButtonText(), "REC TAKE");
    // The page still shows the take it just recorded, so PLAY works on the take player and not on
    // the loops.
    EXPECT_EQ (p.playButton.getButtonText(), "PLAY TAKE");
    EXPECT_TRUE (p.shareButton.isEnabled());

    widgetharness::click (p.playButton);
    EXPECT_TRUE (recorder().takePlayer.isPlaying());
    EXPECT_EQ (p.playButton.getButtonText(), "PAUSE TAKE");
    EXPECT_EQ (p.takesButton.getButtonText(), "STOP");
    widgetharness::click (p.playButton);
    EXPECT_FALSE (recorder().takePlayer.isPlaying());
}

// Follows the status line through its sources: a standing text when nothing is set, the tempo in
// front once tempoSet is true, and texts chosen by the recorder's state.
TEST_F (LoopPanelTest, TheStatusLineCarriesTheTempoAndItsStandingTexts)
{
    auto& p = panel();
    EXPECT_EQ (p.environmentButton.getButtonText(), "ENV OFF");
    EXPECT_EQ (p.getStatusLabel().getText(), "Select a layer, then REC LOOP. REC TAKE records everything.");

    recorder().sessionBpm.store (117.5);
    recorder().tempoSet.store (true);
    p.refreshButtons();
    EXPECT_EQ (p.getStatusLabel().getText(), "117.5 BPM / Select a layer, then REC LOOP. REC TAKE records everything.");

    // The tempo drops a decimal that is zero: 117.5 keeps its digit and 120.0 reads as 120.
    recorder().sessionBpm.store (120.0);
    recorder().statusText = LoopRecorder::captureArmedText;
    p.refreshButtons();
    EXPECT_EQ (p.getStatusLabel().getText(), "120 BPM / Loop ready. AUDIO saves CPU; MIDI plays the notes.");

    recorder().tempoSet.store (false);
    // This text and the armed text before it speak of work under way, but no such work was started
    // here. The line must show the matching "ready" text and not the stored one.
    recorder().statusText = "Rendering pattern 2";
    p.refreshButtons();
    EXPECT_EQ (p.getStatusLabel().getText(), "Pattern loop ready. Play over it or add another layer.");

    // PARTS off freezes synth and drums and leaves the world freeze; on clears all three.
    recorder().statusText.clear();
    // The world freeze is set beforehand. Otherwise the test could not tell "left as it was" from
    // "never touched", nor see the second click clear it.
    recorder().freezeWorld.store (true);
    widgetharness::click (p.partsButton);
    EXPECT_TRUE (recorder().freezeSynth.load());
    EXPECT_TRUE (recorder().freezeDrums.load());
    EXPECT_TRUE (recorder().freezeWorld.load());
    EXPECT_EQ (p.partsButton.getButtonText(), "PARTS OFF");
    EXPECT_EQ (p.getStatusLabel().getText(), "Live parts are off - the loop is playing them. PARTS LIVE to play over it.");
    widgetharness::click (p.partsButton);
    EXPECT_FALSE (recorder().freezeSynth.load() || recorder().freezeDrums.load() || recorder().freezeWorld.load());

    widgetharness::click (p.environmentButton);
    EXPECT_EQ (p.environmentButton.getButtonText(), "ENV ON");
    EXPECT_EQ (p.getStatusLabel().getText(), "Environment included in takes and Synth + drums loops.");

    // Empties the previous message first, so that the text checked next can come only from
    // pressing PLAY with no loop and no take.
    recorder().statusText.clear();
    widgetharness::click (p.playButton);
    EXPECT_EQ (p.getStatusLabel().getText(), "Record a loop or a take first.");
}

TEST_F (LoopPanelTest, MidiModeStaysOffForALayerWithoutNotes)
{
    auto& p = panel();
    putLayer (0, 2, 0, false);
    p.refreshButtons();
    EXPECT_FALSE (p.playModeButton.isEnabled());
    // Calls the handler directly, which passes by the disabled state of the button. The handler
    // itself has to refuse MIDI mode for a layer without notes.
    p.playModeButton.onClick();
    EXPECT_FALSE (recorder().slots[0].midiMode.load());
    EXPECT_EQ (p.playModeButton.getButtonText(), "AUDIO");

    putLayer (1, 1);
    p.selectSlot (1);
    EXPECT_TRUE (p.playModeButton.isEnabled());
}

TEST_F (LoopPanelTest, TheToggleCaptionsTheStripAndTheGain)
{
    auto& p = panel();
    widgetharness::click (p.countInButton);
    EXPECT_EQ (p.countInButton.getButtonText(), "1ST NOTE");
    widgetharness::click (p.countInButton);
    EXPECT_EQ (p.countInButton.getButtonText(), "COUNT IN");
    widgetharness::click (p.snapButton);
    EXPECT_EQ (p.snapButton.getButtonText(), "FREE POS");
    EXPECT_FALSE (p.getDisplay().snap);

    p.barsBox.setSelectedId (2);
    // A JUCE ComboBox reports setSelectedId() asynchronously by default, so the display learns of
    // the two bars when the messages are delivered.
    widgetharness::deliverMessages();
    EXPECT_EQ (p.getDisplay().emptyBars, 2);

    putLayer (1, 1);
    p.selectSlot (1);
    EXPECT_TRUE (p.getStrip (1).muteButton.isVisible());
    EXPECT_FALSE (p.getStrip (0).muteButton.isVisible());
    // The synchronous notification makes the slider's callback run before the next line reads the
    // gain.
    p.getStrip (1).gainSlider.setValue (0.3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (recorder().slots[1].gain.load(), 0.3f);
    // The slider is skewed: a gain of 0.3 lies at the middle of its travel.
    EXPECT_NEAR (p.getStrip (1).gainSlider.valueToProportionOfLength (0.3), 0.5, 1e-6);

    // CLEAR and UNDO post commands, so each needs processCommands() before the slot changes. UNDO
    // has to bring back the layer that CLEAR took out.
    widgetharness::click (p.getStrip (1).clearButton);
    recorder().processCommands (0.0);
    EXPECT_EQ (recorder().slots[1].published.load(), nullptr);
    widgetharness::click (p.getStrip (1).undoButton);
    recorder().processCommands (0.0);
    EXPECT_NE (recorder().slots[1].published.load(), nullptr);
}

TEST_F (LoopPanelTest, TheRowsOfThePageAndItsPicturesWithLoopsInBothThemes)
{
    auto& p = panel();
    // The rows below leave gaps of 2 pixels: the source box ends at 5 + 38 = 43 and the next row
    // starts at 45, and the display ends at 87 + 560 = 647 with the strips at 649.
    EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (8, 74, 718, 812));
    EXPECT_EQ (p.sourceBox.getBounds(), juce::Rectangle<int> (5, 5, 284 - 2, 38));
    EXPECT_EQ (p.recordButton.getBounds().getY(), 45);
    EXPECT_EQ (p.getDisplay().getBounds(), juce::Rectangle<int> (5, 87, 708, 560));
    EXPECT_EQ (p.getStrip (0).selectButton.getBounds().getY(), 649);
    EXPECT_EQ (p.getStatusLabel().getBounds().getBottom(), 808);
    EXPECT_FALSE (p.newButton.isVisible());

    putLayer (0, 3);
    putLayer (1, 0);

    // The first layer sounds and holds a phrase, for the pictures.
    auto* shown = recorder().slots[0].published.load();
    // One pitch for each of eight sounds, 12000 samples apart. The sine's envelope restarts at
    // every multiple of 12000 and falls by a factor of e in 3000 samples, so the sounds stand
    // apart in the wave.
    const int pitches[] { 60, 64, 67, 72, 71, 67, 64, 62 };
    for (int k = 0; k < (int) shown->usedLength(); ++k)
        shown->audio.setSample (0, k, 0.8f * std::exp (-(float) (k % 12000) / 3000.0f) * std::sin ((float) k * 0.05f));
    for (int i = 0; i < 8; ++i)
    {
        shown->midi.add (i * 12000, juce::MidiMessage::noteOn (1, pitches[i], 0.8f), 1);
        shown->midi.add (i * 12000 + 9000, juce::MidiMessage::noteOff (1, pitches[i]), 1);
        shown->midi.add (i * 12000, juce::MidiMessage::noteOn (10, 36 + (i % 2) * 2, 0.8f), 0);
        shown->midi.add (i * 12000 + 3000, juce::MidiMessage::noteOff (10, 36 + (i % 2) * 2), 0);
    }
    // The samples were changed in place, so the peaks have to be computed again before the wave is
    // drawn from them.
    shown->computePeakOverview();
    recorder().sessionBpm.store (120.0);
    recorder().tempoSet.store (true);
    recorder().transportBeats.store (3.0);
    p.refreshButtons();

    // In both themes the picture shows the phrase: each of its eight sounds
    // rising in the wave band and dying away before the next, every note
    // where the display put it, and the playhead at the transport's beat.
    auto& display = p.getDisplay();
    const auto length = (double) shown->usedLength();
    for (bool night : { true, false })
    {
        editor->applyTheme (night);
        const juce::String themeName (night ? "night" : "day");
        // Fetched after applyTheme(), so that the expected colours are those of the theme the
        // picture is painted in.
        const auto& palette = getPalette();
        const auto picture = paintprobe::paintScaled (p, 2.0f);
        const auto onPicture = [&] (juce::Rectangle<float> inDisplay)
        {
            // Moves a rectangle from display to panel coordinates and then to the doubled picture.
            // With the display at x = 5, its own x = 10 lands on pixel (10 + 5) * 2 = 30.
            return (inDisplay + display.getPosition().toFloat()).transformedBy (juce::AffineTransform::scale (2.0f)).toNearestInt();
        };

        const auto wave = onPicture (display.getWaveRect());
        const auto waveInkAt = [&] (double sample)
        {
            // Counts the wave-coloured pixels in one column of the picture: half a unit wide in
            // the display is one pixel at scale 2. The count grows with the height of the wave at
            // that sample.
            const float x = display.getWaveRect().getX() + (float) (sample / length) * display.getWaveRect().getWidth();
            return paintprobe::countNear (picture, onPicture ({ x, display.getWaveRect().getY(), 0.5f, display.getWaveRect().getHeight() }),
                                          palette[9], 24);
        };
        // (The first sound's start lies under the trim handle.)
        for (int i = 1; i < 8; ++i)
        {
            // 600 samples into a sound the envelope is 0.8 * exp(-0.2), about 0.65, which fills
            // more than half of the band. After 11000 samples it is about 0.02, well under an
            // eighth.
            EXPECT_GT (waveInkAt (i * 12000 + 600), wave.getHeight() / 2) << themeName << ": sound " << i << " at its loudest";
            EXPECT_LT (waveInkAt (i * 12000 + 11000), wave.getHeight() / 8) << themeName << ": sound " << i << " died away";
        }

        // Eight notes of the phrase, eight drum notes and the one note that putLayer() supplies.
        ASSERT_EQ (display.getNoteRects().size(), 17u) << themeName;
        for (const auto& note : display.getNoteRects())
        {
            // The half unit taken off every side keeps blended edge pixels out of the count. Pitch
            // 48 separates the drums at 36 and 38 from the phrase, which starts at 60.
            const auto area = onPicture (note.bounds().reduced (0.5f));
            const bool drum = note.pitch < 48;
            EXPECT_GT (paintprobe::countNear (picture, area, palette[drum ? 7 : 8], 24), area.getWidth() * area.getHeight() / 2)
                << themeName << ": the note " << note.pitch << " at " << note.position;
        }

        // The playhead stands at the transport's share of the loop: beat 3 of a 4-beat loop, for
        // example, is three quarters across. The strip is about two pixels wide, and more than one
        // column's worth must have the playhead's colour.
        const float playhead = display.getRollRect().getX() + (float) (3.0 / shown->lengthInBeats()) * display.getRollRect().getWidth();
        const auto line = onPicture ({ playhead - 0.5f, display.getRollRect().getY(), 1.0f, display.getRollRect().getHeight() });
        EXPECT_GT (paintprobe::countNear (picture, line, palette[6], 24), line.getHeight()) << themeName << ": the playhead";

        EXPECT_TRUE (paintprobe::saveArtifact (paintprobe::paint (*editor), "editor-loops-" + themeName + ".png").existsAsFile());
        EXPECT_TRUE (paintprobe::saveArtifact (picture, "panel-loops-" + themeName + ".png").existsAsFile());
    }
}

TEST_F (LoopPanelTest, ANoteClickedInTheDisplayOpensThePickerAndItsChoiceEditsTheSlotsMidi)
{
    auto& p = panel();
    putLayer (1, 1);
    p.selectSlot (1);
    // The layer has just been put in, so the display is painted before its note rectangles are
    // read.
    paintprobe::paint (p.getDisplay());
    ASSERT_EQ (p.getDisplay().getNoteRects().size(), 1u);

    // Calls the callback in place of a mouse click. The picker is then searched for in the whole
    // editor, since it need not be a child of the panel.
    p.getDisplay().onNoteClicked (0, 1, 60);
    PhoneNotePicker* picker = nullptr;
    editorharness::forEachDescendant (*editor, [&picker] (juce::Component& c)
    {
        if (c.getComponentID() == PhoneNotePicker::componentId)
            picker = dynamic_cast<PhoneNotePicker*> (&c);
    });
    ASSERT_NE (picker, nullptr);

    widgetharness::click (*widgetharness::buttonWithText (*picker, "Rest"));
    widgetharness::deliverMessages();
    recorder().processCommands (0.0);

    // Fetches the layer again, because an edit may have published another one in place of the
    // first. The test never turned MIDI mode on, so the edit must have done it.
    auto* edited = recorder().slots[1].published.load();
    ASSERT_NE (edited, nullptr);
    EXPECT_FALSE (edited->midi.hasNoteOns());
    EXPECT_TRUE (recorder().slots[1].midiMode.load());
}

TEST_F (LoopPanelTest, ASendToLoopShowsTheSlotItRendersInto)
{
    // Starts on another page with a take on show, so that the page change and the return to the
    // slot are both real changes.
    editor->showPage (sequencerPage);
    panel().getDisplay().showTake = true;
    editor->sendSequenceToLoop (2);
    EXPECT_EQ (editor->getCurrentPage(), loopsPage);
    EXPECT_EQ (panel().getSelectedSlot(), 2);
    EXPECT_EQ (panel().getDisplay().selectedSlot, 2);
    EXPECT_FALSE (panel().getDisplay().showTake);
}

TEST_F (LoopPanelTest, TheDisplayIsRepaintedOnlyWhenWhatItShowsChanged)
{
    auto& p = panel();
    auto& display = p.getDisplay();
    putLayer (0, 1);
    recorder().sessionBpm.store (120.0);
    recorder().tempoSet.store (true);

    HeadlessWindow window (*editor);
    window.paintRequestedAreas();
    const auto displayArea = window.getLocalArea (&display, display.getLocalBounds());

    // The panel's ticks at its rate, each followed by a frame of the window;
    // whether any frame painted a pixel of the display.
    const auto ticksPaintTheDisplay = [&] (int ticks)
    {
        bool painted = false;
        // The loop runs through all its ticks even after a hit. Every requested area is then
        // painted, and none is left over to be counted by the next call.
        for (int i = 0; i < ticks; ++i)
        {
            p.timerCallback();
            widgetharness::deliverMessages (LoopPanel::refreshMs);
            for (const auto& r : window.paintRequestedAreas())
                painted = painted || r.intersects (displayArea);
        }
        return painted;
    };

    // Lets the first ticks bring the page up to date, so that the idle check after them measures
    // idling and not the start.
    ticksPaintTheDisplay (2);
    EXPECT_FALSE (ticksPaintTheDisplay (40)) << "two idle seconds showing a layer";

    struct Change
    {
        const char* what;
        std::function<void()> make;
        RecordingDisplay::Shown shown;
    };

    // The order matters, as every change builds on the one before: slot 1 is chosen while it is
    // empty, then gets a layer, and that layer is altered twice.
    const Change changes[] {
        { "another slot chosen", [&] { p.selectSlot (1); }, RecordingDisplay::shownEmptySlot },
        { "the transport moved", [&] { recorder().transportBeats.store (1.0); }, RecordingDisplay::shownEmptySlot },
        { "a layer put into the shown slot", [&] { putLayer (1, 0); }, RecordingDisplay::shownSlotLayer },
        { "the layer's peaks rebuilt", [&]
          {
              // The layer stays the same object in the same slot. Comparing pointers would miss
              // this change and the added note after it, so the display has to notice the
              // contents.
              auto* layer = recorder().slots[1].published.load();
              for (int k = 0; k < (int) layer->usedLength(); k += 2)
                  layer->audio.setSample (0, k, 0.5f);
              layer->computePeakOverview();
          }, RecordingDisplay::shownSlotLayer },
        { "a note added to the layer", [&]
          {
              auto* layer = recorder().slots[1].published.load();
              layer->midi.add (24000, juce::MidiMessage::noteOn (1, 67, 0.8f), 1);
              layer->midi.add (30000, juce::MidiMessage::noteOff (1, 67), 1);
          }, RecordingDisplay::shownSlotLayer },
    };

    for (const auto& change : changes)
    {
        change.make();
        // One tick must be enough to show a change, and the ten after it must paint nothing: the
        // display has to remember what it drew last.
        EXPECT_TRUE (ticksPaintTheDisplay (1)) << change.what;
        EXPECT_EQ (display.getShown(), change.shown) << change.what;
        EXPECT_FALSE (ticksPaintTheDisplay (10)) << "idle after " << change.what;
    }
}
