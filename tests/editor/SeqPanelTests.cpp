/*
 * Exercises a step sequencer panel on a real processor, mostly through pointer events sent to a
 * headless window. A press in the grid or on a button changes the processor's pattern, which the
 * fixture's helpers read back for the page being edited. Changes made directly on the sequencer or
 * recorder reach the buttons and labels only after timerCallback or refreshSlots, so the tests
 * call these in between. Menus are taken apart and their actions run without being opened, and
 * separate runs of the sequencer check that what was drawn is also what plays.
 */
#include "tests/editor/EditorHarness.h"
#include "tests/sequencer/SequencerHarness.h"
#include "tests/support/HeadlessWindow.h"

#include "editor/SeqPanel.h"
#include "sequencer/PatternText.h"
#include "toolkit/PhoneChoiceSheet.h"

using editorharness::EditorTest;
using P = SequencerPattern;

namespace
{
// Rows count from the bottom of the grid, so the kick at 0 is the lowest lane and the synth lane,
// row 7, the top one.
constexpr int kick = 0, snare = 2, synth = P::synthRow;

// The sequencer panel on a real processor, at its place's size on the
// editor's canvas, in a window of its own that takes real pointer events.
class SeqPanelTest : public ::testing::Test
{
protected:
    SeqPanelTest()
    {
        panel.setLookAndFeel (&lookAndFeel);
        panel.setSize (718, 812);
        window = std::make_unique<HeadlessWindow> (panel);
        // Messages meant for the user are collected as "title: message", so a test can compare the
        // wording and also see that none was shown.
        panel.showMessage = [this] (const juce::String& title, const juce::String& message)
        {
            messages.add (title + ": " + message);
        };
    }

    ~SeqPanelTest() override
    {
        // The order matters: open sheets are modal children of the panel and are ended first, then
        // the window that holds the panel goes, and the look and feel is detached last, before
        // either of the two is destroyed.
        closeSheets();
        window.reset();
        panel.setLookAndFeel (nullptr);
    }

    StepSequencer& seq() { return processor.sequencer; }
    P& pattern() { return processor.sequencer.pattern; }
    int page() const { return cellOf (processor.sequencer.pattern.currentPage); }

    // These helpers read the page being edited, so the same row and step give another cell once a
    // different slot is selected.
    float level (int row, int step) { return cellOf (pattern().levels[page()][row][step]); }
    float note (int step) { return cellOf (pattern().notes[page()][step]); }
    int ratchet (int row, int step) { return cellOf (pattern().ratchets[page()][row][step]); }

    juce::Point<float> centreOf (int row, int step) { return panel.getCellBounds (row, step).getCentre(); }

    void setParameter (const juce::String& id, float plain)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // A click of one of the panel's buttons with keys held, as the window
    // delivers it.
    void clickWith (juce::Component& c, juce::ModifierKeys keys = {})
    {
        // The keys are held for this one click and released again, so they cannot change the
        // meaning of later clicks. The component's bounds serve as window coordinates because the
        // window holds the panel itself.
        window->holdModifiers (keys);
        window->click (c.getBounds().getCentre().toFloat());
        window->holdModifiers ({});
        widgetharness::deliverMessages();
    }

    // Null while no sheet is open, which is why the tests assert on it before they use the two
    // helpers below.
    PhoneChoiceSheet* sheet() { return dynamic_cast<PhoneChoiceSheet*> (panel.findChildWithID (PhoneChoiceSheet::componentId)); }

    std::vector<juce::TextButton*> sheetTiles()
    {
        // Only the layer choices are kept, in the order of the sheet's children, so that index 0
        // is layer 1. The sheet must be open, as its pointer is dereferenced.
        return widgetharness::childrenOfType<juce::TextButton> (*sheet(), [] (juce::TextButton& b)
        {
            return b.isVisible() && b.getButtonText().startsWith ("Layer");
        });
    }

    juce::String sheetTitle() { return widgetharness::childrenOfType<juce::Label> (*sheet()).front()->getText(); }

    void closeSheets()
    {
        // Counting down keeps the remaining indices valid while ended components drop out of the
        // manager's list.
        for (int i = juce::ModalComponentManager::getInstance()->getNumModalComponents(); --i >= 0;)
            if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (i))
                modal->exitModalState (0);

        // A component's modal state is wound up asynchronously, so the messages are delivered
        // before the panel may go.
        widgetharness::deliverMessages();
    }

    // Every step of the current page with a level, as text ("0 1 2").
    juce::String stepsOn (int row)
    {
        juce::StringArray on;
        // A level of 0.005 or less counts as off, so a trace left by rounding does not list the
        // step.
        for (int i = 0; i < P::numSteps; ++i)
            if (level (row, i) > 0.005f)
                on.add (juce::String (i));
        return on.joinIntoString (" ");
    }

    // Members are built in this order and destroyed in reverse. The home folder, network mask and
    // theme are therefore in place before the processor exists and outlast it, and the panel comes
    // after the processor and look and feel it uses.
    ScopedHome home;
    ScopedNetworkMask network { 0 };
    paintprobe::ScopedTheme theme { true };
    CorvaneProcessor processor;
    CorvaneLookAndFeel lookAndFeel;
    SeqPanel panel { processor };
    std::unique_ptr<HeadlessWindow> window;
    juce::StringArray messages;
};

// The items of a menu by their texts, submenus included.
struct MenuItem
{
    juce::String text;
    bool ticked, enabled;
    std::function<void()> action;
};

std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    // The iterator does not descend: a submenu is a single item of its parent, and subMenuOf gives
    // access to what is inside.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.text, item.isTicked, item.isEnabled, item.action });
    }
    return items;
}

const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().subMenu.get();
    return nullptr;
}

void choose (const juce::PopupMenu& menu, const juce::String& text)
{
    // Runs the action of the first enabled or disabled item with this text, as a click in the
    // opened menu would. A text that is not found fails the test instead of passing unnoticed.
    for (const auto& item : itemsOf (menu))
        if (item.text == text && item.action)
            return item.action();

    ADD_FAILURE() << "no item " << text;
}
} // namespace

//==============================================================================
TEST_F (SeqPanelTest, TheStripHoldsItsControlsInRowsUnderTheGrid)
{
    // The controls of a row follow each other with fixed gaps: the slot buttons are 40 apart, so
    // the fourth is at 150 + 3 * 40 = 270, and the second row goes 12 + 60 + 8 = 80, then 80 + 66
    // + 8 = 154. A caption starts where its knob ends, 734 + 53 = 787.
    const struct { juce::Component* c; juce::Rectangle<int> bounds; } places[] {
        { &panel.playButton, { 12, 662, 72, 28 } },
        { &panel.onButton, { 92, 662, 46, 28 } },
        { &panel.slotButtons[0], { 150, 662, 36, 28 } },
        { &panel.slotButtons[3], { 270, 662, 36, 28 } },
        { &panel.chainButton, { 314, 662, 64, 28 } },
        { &panel.chainLabel, { 384, 660, 322, 32 } },
        { &panel.clearButton, { 12, 700, 60, 28 } },
        { &panel.orbitButton, { 80, 700, 66, 28 } },
        { &panel.toLoopButton, { 154, 700, 92, 28 } },
        { &panel.savePatternButton, { 254, 700, 84, 28 } },
        { &panel.loadPatternButton, { 346, 700, 84, 28 } },
        { &panel.swing.knob, { 12, 734, 86, 53 } },
        { &panel.root.knob, { 184, 734, 86, 53 } },
        { &panel.root.caption, { 186, 787, 82, 13 } },
        { &panel.scaleBox, { 278, 749, 112, 22 } },
        { &panel.stepsBox, { 398, 749, 64, 22 } },
    };

    for (const auto& place : places)
        EXPECT_EQ (place.c->getBounds(), place.bounds) << place.c->getName();

    // The lowest lane ends above the strip, and presses there edit it.
    const auto grid = panel.getGridArea();
    // 660 is the top of the chain's text, the highest control of the strip.
    EXPECT_LT (grid.getBottom(), 660.0f);
    SeqPanel::Cell cell;
    // One pixel above the grid's lower edge still belongs to the lowest lane, while 665 is already
    // inside the strip and must hit no cell.
    ASSERT_TRUE (panel.cellAt ({ 60.0f, grid.getBottom() - 1.0f }, cell));
    EXPECT_EQ (cell.row, kick);
    EXPECT_FALSE (panel.cellAt ({ 60.0f, 665.0f }, cell));
}

TEST_F (SeqPanelTest, EveryControlExplainsItself)
{
    const struct { juce::SettableTooltipClient* c; const char* tip; } tips[] {
        { &panel.onButton, "Enable the sequencer (it only sounds while PLAY or the host transport runs)" },
        { &panel.playButton, "Run / stop the internal clock (a rolling DAW transport also drives the pattern)" },
        { &panel.tempo.knob, "Internal tempo - used when no host clock is rolling" },
        { &panel.root.knob, "MIDI note the SYNTH lane plays" },
        { &panel.scaleBox, "Scale the SYNTH lane's pitches snap to while drawing" },
        { &panel.stepsBox, "Steps in this pattern slot" },
        { &panel.slotButtons[2], "Edit pattern C (shift-click: append to chain)" },
        { &panel.chainButton, "Play the chained slots in order (shift-click slot buttons to build; click the chain text to clear)" },
        { &panel.chainLabel, "The chain. Click to clear." },
        { &panel.clearButton, "Clear the pattern slot being edited" },
        { &panel.orbitButton, "Generate a pattern from the CURRENT sky - planets are clocks, longitude places their pulses, "
                              "retrograde reverses, houses set levels, aspects accent. Replaces this slot; edit freely after." },
        { &panel.savePatternButton, "Save all slots + chain (+ swing/tempo/root/scale) as a .merbeat file" },
        { &panel.loadPatternButton, "Load a .merbeat pattern file" },
        { &panel.toLoopButton, "Send this pattern to an empty loop layer: exact length, session tempo, audio and MIDI." },
    };

    for (const auto& t : tips)
        EXPECT_EQ (t.c->getTooltip(), t.tip);

    EXPECT_EQ (panel.toLoopButton.getComponentID(), "send-to-loop");
    // Octaves are numbered so that note 60 is C4: 36 is C2, 61 is C#4, and G2 is 36 + 7 = 43. Text
    // typed into the knob has to follow the same numbering.
    EXPECT_EQ (panel.root.knob.getTextFromValue (36.0), "C2");
    EXPECT_EQ (panel.root.knob.getTextFromValue (61.0), "C#4");
    EXPECT_DOUBLE_EQ (panel.root.knob.getValueFromText ("G2"), 43.0);
    EXPECT_EQ (panel.stepsBox.getNumItems(), 5);
    EXPECT_EQ (panel.stepsBox.getItemText (1), "12");
    // The item ids are the step counts themselves, so the tests can choose twelve steps by the id
    // 12, whatever its place in the list.
    EXPECT_EQ (panel.stepsBox.getItemId (1), 12);
    EXPECT_EQ (panel.scaleBox.getNumItems(), 7);
}

TEST_F (SeqPanelTest, ShiftClickedSlotsBuildTheChainAndAClickOnItsTextClearsItAsOneUndoStep)
{
    // Slot 2 is clicked twice because a chain may repeat a slot; the text has to show both
    // entries.
    for (int slot : { 0, 2, 2, 1 })
        clickWith (panel.slotButtons[slot], juce::ModifierKeys::shiftModifier);

    EXPECT_EQ (panel.chainLabel.getText(), "A C C B");
    EXPECT_EQ (page(), 0) << "shift-clicks do not change the page edited";

    // Four more entries make eight, which fills the chain.
    for (int slot : { 3, 3, 3, 3 })
        clickWith (panel.slotButtons[slot], juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (panel.chainLabel.getText(), "A C C B D D D D");

    clickWith (panel.slotButtons[1], juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (panel.chainLabel.getText(), "A C C B D D D D") << "a ninth entry is ignored";

    // A new transaction is opened so that the number of actions read below belongs to the click on
    // the chain's text alone.
    processor.undoManager.beginNewTransaction();
    clickWith (panel.chainLabel);
    EXPECT_EQ (panel.chainLabel.getText(), "(no chain)");
    EXPECT_EQ (cellOf (pattern().chainCount), 0);
    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), 1);

    {
        // Undoing rewrites the pattern in the processor, so it is done under the processor's state
        // lock, which is released before the panel is refreshed.
        const juce::ScopedLock lock (processor.stateLock);
        processor.undoManager.undo();
    }
    // The undo went past the panel, so its labels are brought up to date by hand.
    panel.refreshSlots();
    EXPECT_EQ (panel.chainLabel.getText(), "A C C B D D D D");

    // A plain click edits the slot and lights its button alone.
    clickWith (panel.slotButtons[2]);
    EXPECT_EQ (page(), 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (panel.slotButtons[i].getToggleState(), i == 2);

    clickWith (panel.chainButton);
    EXPECT_EQ (cellOf (pattern().chainOn), 1);
}

TEST_F (SeqPanelTest, StepsBelongToThePageBeingEdited)
{
    clickWith (panel.slotButtons[1]);
    // Page 1 was selected just before, so the choice goes to that page, and page 0 must keep its
    // 16 steps. Changing slots afterwards has to reload the box from the page shown.
    panel.stepsBox.setSelectedId (12, juce::sendNotificationSync);

    EXPECT_EQ (pattern().lengthOf (1), 12);
    EXPECT_EQ (pattern().lengthOf (0), 16);

    clickWith (panel.slotButtons[0]);
    EXPECT_EQ (panel.stepsBox.getSelectedId(), 16);
    clickWith (panel.slotButtons[1]);
    EXPECT_EQ (panel.stepsBox.getSelectedId(), 12);

    // Twelve steps share the grid's width.
    EXPECT_NEAR (panel.getCellBounds (kick, 11).getRight() + 1.5f, panel.getGridArea().getRight(), 0.01f);
}

TEST_F (SeqPanelTest, PlayShowsStopWithinOneTickWhoeverStartsTheSequencer)
{
    // The flag is set directly on the sequencer, as if something other than the button had started
    // it; the tick is what carries it to the button's state and text.
    seq().playing.store (true);
    panel.timerCallback();
    EXPECT_TRUE (panel.playButton.getToggleState());
    EXPECT_EQ (panel.playButton.getButtonText(), "STOP");

    seq().playing.store (false);
    panel.timerCallback();
    EXPECT_EQ (panel.playButton.getButtonText(), "PLAY");

    // With a loop session's tempo, PLAY runs the loop transport too.
    processor.recorder.tempoSet.store (true);
    // Unlike the starts above, the click has to move two transports together, the sequencer's and
    // the recorder's, and the second click has to stop both.
    clickWith (panel.playButton);
    EXPECT_TRUE (seq().playing.load());
    EXPECT_TRUE (processor.recorder.transportRunning.load());
    EXPECT_EQ (panel.playButton.getButtonText(), "STOP");

    clickWith (panel.playButton);
    EXPECT_FALSE (seq().playing.load());
    EXPECT_FALSE (processor.recorder.transportRunning.load());
}

//==============================================================================
TEST_F (SeqPanelTest, PressingAndDraggingPaintsARunOfCellsOnAndThenOff)
{
    // The pressed cell decides for the whole run: step 2 was off, so each cell the pointer crosses
    // is switched on, whatever its own state.
    window->drag (centreOf (kick, 2), centreOf (kick, 6), 8);
    EXPECT_EQ (stepsOn (kick), "2 3 4 5 6");
    EXPECT_FLOAT_EQ (level (kick, 4), SeqPanel::drawnLevel);

    // Step 4 is on, so this run erases. It goes over 4, 5 and 6 and on across the empty 7 to 9,
    // and leaves only 2 and 3.
    window->drag (centreOf (kick, 4), centreOf (kick, 9), 10);
    EXPECT_EQ (stepsOn (kick), "2 3");

    // The pattern text in the state follows every edit.
    const auto stored = processor.parameters.state.getProperty ("seqPattern").toString();
    // The stored text is parsed into a fresh pattern, so the values below can only come from the
    // text. Step 3 survived the second drag and step 4 did not.
    P copy;
    parsePattern (copy, stored);
    EXPECT_FLOAT_EQ (cellOf (copy.levels[0][kick][3]), SeqPanel::drawnLevel);
    EXPECT_FLOAT_EQ (cellOf (copy.levels[0][kick][4]), 0.0f);
}

TEST_F (SeqPanelTest, VerticalDragsSetLevelsPitchesAndRatchets)
{
    // Pitches move one semitone for 7 px and then snap to the scale: 63 px down from 20 gives 20 -
    // 9 = 11, which becomes 10 in Minor Pent. Levels move by 1 for 90 px, starting at 0.85 on a
    // newly pressed cell: 45 px down gives 0.35, 45 px up stops at 1, and 75 px down stops at
    // 0.05, so a drag cannot switch a step off. Ratchets stop at 4, and a ctrl-drag leaves the
    // level at 0.
    const struct
    {
        const char* what;
        int row;
        juce::ModifierKeys keys;
        int scale;
        float startNote;
        int startRatchet;
        float dy;
        float level, note;
        int ratchet;
    } cases[] {
        { "Major Pent up 21 px from note 0", synth, {}, 1, 0.0f, 0, -21.0f, 0.85f, 2.0f, 0 },
        { "Chromatic up 14 px from note 5", synth, {}, 6, 5.0f, 0, -14.0f, 0.85f, 7.0f, 0 },
        { "Minor Pent down 63 px from note 20", synth, {}, 0, 20.0f, 0, 63.0f, 0.85f, 10.0f, 0 },
        { "alt-drag on the SYNTH lane sets its level", synth, juce::ModifierKeys::altModifier, 6, 5.0f, 0, 45.0f, 0.35f, 5.0f, 0 },
        { "drum level up 45 px", snare, {}, 0, 0.0f, 0, -45.0f, 1.0f, 0.0f, 0 },
        { "drum level down 75 px", snare, {}, 0, 0.0f, 0, 75.0f, 0.05f, 0.0f, 0 },
        { "ctrl-drag up 50 px from ratchet 0", snare, juce::ModifierKeys::ctrlModifier, 0, 0.0f, 0, -50.0f, 0.0f, 0.0f, 3 },
        { "ctrl-drag further up", snare, juce::ModifierKeys::ctrlModifier, 0, 0.0f, 2, -75.0f, 0.0f, 0.0f, 4 },
    };

    const int step = 5;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts on an empty page, so levels, notes and ratchets from the case before
        // cannot add to the result.
        seq().clearPatternPage();
        seq().setStepNote (step, c.startNote);
        seq().setStepRatchet (c.row, step, c.startRatchet);
        // The cell is also written directly, so that it holds exactly the start value given in the
        // table.
        setCell (pattern().ratchets[0][c.row][step], c.startRatchet);
        // The number is the position in the box: 0 is Minor Pent, 1 Major Pent and 6 Chromatic, as
        // the cases' names say.
        panel.scaleBox.setSelectedItemIndex (c.scale, juce::sendNotificationSync);

        // Upward drags from the cell's bottom, downward from its top: the
        // pointer stays on the pressed cell.
        const auto cell = panel.getCellBounds (c.row, step);
        const juce::Point<float> from (cell.getCentreX(), c.dy < 0 ? cell.getBottom() : cell.getY());
        window->holdModifiers (c.keys);
        // The vertical distance is what counts; x stays at the cell's centre, so the drag never
        // runs into the steps beside it.
        window->drag (from, from.translated (0.0f, c.dy), 6);
        window->holdModifiers ({});

        EXPECT_NEAR (level (c.row, step), c.level, 1.0e-5f);
        EXPECT_FLOAT_EQ (note (step), c.note);
        EXPECT_EQ (ratchet (c.row, step), c.ratchet);
    }
}

TEST_F (SeqPanelTest, CtrlClickTiesASynthStepAndDrawsItsArc)
{
    const auto grid = panel.getGridArea();
    const float stepW = grid.getWidth() / 16.0f;
    // f is the line between steps 3 and 4, and e lies 3 px below the middle of the top lane, since
    // a sixteenth of the grid's height is half of one of its eight rows.
    const float f = grid.getX() + 4.0f * stepW, e = grid.getY() + grid.getHeight() / 16.0f + 3.0f;
    const auto overNextStep = juce::Rectangle<float> (f + 2.0f, e - 6.0f, 3.0f, 4.0f).toNearestInt();
    auto arcInk = [&] { return paintprobe::countNear (paintprobe::paint (panel), overNextStep, getPalette()[8], 60); };

    seq().setStepLevel (synth, 3, 0.85f);
    // Step 3 is lit but not tied, and nothing is drawn in step 4. Without ink here now, what is
    // found later can only be the arc.
    EXPECT_EQ (arcInk(), 0);
    window->holdModifiers (juce::ModifierKeys::ctrlModifier);
    window->click (centreOf (synth, 3));
    window->holdModifiers ({});

    EXPECT_EQ (cellOf (pattern().ties[0][3]), 1);
    EXPECT_FLOAT_EQ (level (synth, 3), 0.85f) << "a tie leaves the level alone";

    // The arc crosses the line after the step into the next one.
    EXPECT_GT (arcInk(), 0);
}

TEST_F (SeqPanelTest, LaneNamesMuteAndShiftSolos)
{
    const auto rowH = panel.getGridArea().getHeight() / 8.0f;
    // The lanes are drawn from the top down, so the snare, row 2, is the sixth of eight. Its
    // middle is 5.5 rows below the grid's top, and x = 30 lies on the name, left of the cells.
    const auto snareName = juce::Point<float> (30.0f, SeqPanel::gridTop + rowH * 5.5f);

    window->click (snareName);
    // The mask has one bit for each row: the snare in row 2 is bit 2, the value 4.
    EXPECT_EQ (cellOf (pattern().muteMask), 1 << snare);
    window->click (snareName);
    EXPECT_EQ (cellOf (pattern().muteMask), 0);

    window->holdModifiers (juce::ModifierKeys::shiftModifier);
    window->click (snareName);
    window->holdModifiers ({});
    EXPECT_EQ (cellOf (pattern().soloMask), 1 << snare);
    EXPECT_EQ (stepsOn (snare), "") << "a press on a name edits no cell";

    // The soloed name in the accent, every other one faint.
    const auto image = paintprobe::paint (panel);
    auto nameArea = [rowH] (int row)
    {
        // Turns a row number into its place from the top, 7 - row, and trims 2 px above and below
        // so that no neighbouring lane's ink is counted.
        return juce::Rectangle<float> (10.0f, SeqPanel::gridTop + (float) (7 - row) * rowH + 2.0f, 40.0f, rowH - 4.0f).toNearestInt();
    };
    const auto& pal = getPalette();
    EXPECT_GT (paintprobe::countNear (image, nameArea (snare), pal[6], 40), 10);
    // A lane that is not soloed must show neither the accent nor the ordinary ink, so the two
    // checks for zero come before the one that finds the faint colour.
    for (int row : { kick, 1, 3, synth })
    {
        EXPECT_EQ (paintprobe::countNear (image, nameArea (row), pal[6], 40), 0) << row;
        EXPECT_EQ (paintprobe::countNear (image, nameArea (row), pal[3], 40), 0) << row;
        EXPECT_GT (paintprobe::countNear (image, nameArea (row), pal[5], 40), 10) << row;
    }

    // And only the snare plays.
    SequencerRun run (512);
    // The pattern goes to a second sequencer as text, so the solo has to survive being written and
    // read for the kick to stay silent.
    run.seq().loadPatternText (serializePattern (pattern()));
    run.seq().setStepLevel (kick, 0, 1.0f);
    run.seq().setStepLevel (snare, 0, 1.0f);
    run.seq().playing.store (true);
    // 4800 samples are shorter than one sixteenth at the tempos used in these tests, so only step
    // 0 can sound: one snare hit, and no kick.
    run.play (4800);
    EXPECT_EQ (run.timesOf (Played::hit, drumRowNote (kick)).size(), 0u);
    EXPECT_EQ (run.timesOf (Played::hit, drumRowNote (snare)).size(), 1u);
}

TEST_F (SeqPanelTest, CellsShowLevelsProbabilitiesRatchetsAndNotes)
{
    const auto& pal = getPalette();
    // Each step carries one feature: 1 a full bar, 2 a low one, 3 a probability, 4 a ratchet. Step
    // 1 also serves as the plain cell that the badge checks are compared with.
    seq().setStepLevel (kick, 1, 1.0f);
    seq().setStepLevel (kick, 2, 0.3f);
    seq().setStepLevel (kick, 3, 1.0f);
    setCell (pattern().probabilities[0][kick][3], 0);   // as a file may store it
    seq().setStepLevel (kick, 4, 1.0f);
    seq().setStepRatchet (kick, 4, 3);
    seq().setStepLevel (synth, 1, 0.85f);
    seq().setStepNote (1, 7.0f);

    const auto image = paintprobe::paint (panel);
    auto inner = [this] (int row, int step, float inset) { return panel.getCellBounds (row, step).reduced (inset).toNearestInt(); };
    auto share = [&image] (juce::Rectangle<int> area, juce::Colour c)
    {
        // The result is the part of the area's pixels that are near the colour, from 0 to 1, so
        // the limits below do not depend on the size of a cell.
        return (float) paintprobe::countNear (image, area, c, 40) / (float) (area.getWidth() * area.getHeight());
    };

    // Solid above half level, hatched below.
    const auto lowBar = inner (kick, 1, 0).withTrimmedTop (inner (kick, 1, 0).getHeight() / 2).reduced (3);
    // The lower half of a cell at full level, 3 px in from its outline, has to be bar throughout,
    // with no ground showing.
    EXPECT_GT (share (lowBar, pal[3]), 0.9f);
    EXPECT_EQ (share (lowBar, pal[0]), 0.0f);
    // A level of 0.3 fills about the lowest 30 % of the cell, so its bottom quarter lies within
    // the bar. There the ground must show between the strokes without filling the area.
    const auto hatched = inner (kick, 2, 0).withTrimmedTop (inner (kick, 2, 0).getHeight() * 3 / 4).reduced (3);
    EXPECT_GT (share (hatched, pal[0]), 0.2f);
    EXPECT_LT (share (hatched, pal[0]), 0.95f);

    // Probability 0 reads "0" in the accent on a ground box that cuts into
    // the bar; a cell at 100 has none.
    auto badgeOf = [this] (int step)
    {
        const auto cell = panel.getCellBounds (kick, step);
        // The badge sits in the cell's top left corner. In a full bar that corner would be bar
        // colour, so ground found there comes from the box behind the digit.
        return juce::Rectangle<int> ((int) cell.getX() + 2, (int) cell.getY() + 1, 8, 9);
    };
    EXPECT_GT (paintprobe::countNear (image, badgeOf (3), pal[0], 20), 10);
    EXPECT_GT (paintprobe::countNear (image, badgeOf (3), pal[6], 90), 0);
    EXPECT_EQ (paintprobe::countNear (image, badgeOf (1), pal[0], 20), 0);
    EXPECT_EQ (paintprobe::countNear (image, badgeOf (1), pal[6], 90), 0);

    // Three hits: two notches along the bottom.
    const auto cell4 = panel.getCellBounds (kick, 4);
    for (int j : { 1, 2 })
    {
        // The notches divide the cell into as many parts as there are hits, at 1/3 and 2/3 of its
        // width. The area is 3 px wide because the position is rounded down to whole pixels.
        const int x = (int) (cell4.getX() + (float) j * cell4.getWidth() / 3.0f);
        EXPECT_GT (paintprobe::countNear (image, { x - 1, (int) cell4.getBottom() - 5, 3, 4 }, pal[6], 80), 0) << j;
    }

    // The SYNTH cell names its note above the root: another root, another
    // name.
    const auto synthCell = inner (synth, 1, 5).withTrimmedBottom (6);
    EXPECT_GT (paintprobe::countNear (image, synthCell, pal[3], 60), 10);
    // The step keeps its 7 semitones above the root. From 36 to 40 the name goes from G2 to B2, so
    // the same area must look different although the pattern has not changed.
    panel.root.knob.setValue (40.0, juce::sendNotificationSync);
    EXPECT_GT (paintprobe::countChanged (paintprobe::paint (panel), image, synthCell), 10);
}

TEST_F (SeqPanelTest, NarrowSynthCellsShowNoNoteNames)
{
    const auto& pal = getPalette();
    auto inkInSynthCell = [&] (int length)
    {
        // The page's length sets the width of its cells, so the bounds are asked for again after
        // each change. The step has the same note and level each time, and only the width can
        // account for the name going away.
        seq().setPageLength (length);
        seq().setStepLevel (synth, 1, 0.85f);
        seq().setStepNote (1, 0.0f);
        const auto cell = panel.getCellBounds (synth, 1);
        // Above the pitch bar, inside the outline.
        const auto area = cell.reduced (2.0f).withTrimmedBottom (6.0f).toNearestInt();
        return paintprobe::countNear (paintprobe::paint (panel), area, pal[3], 60);
    };

    EXPECT_GT (inkInSynthCell (16), 10);        // cells of about 37 px
    EXPECT_EQ (inkInSynthCell (24), 0);         // about 24 px
    EXPECT_EQ (inkInSynthCell (32), 0);         // about 17 px
}

//==============================================================================
TEST_F (SeqPanelTest, TheRightButtonMenusOfferNotesTiesRatchetsAndProbabilities)
{
    seq().setStepLevel (synth, 4, 0.85f);
    seq().setStepNote (4, 3.0f);
    setCell (pattern().probabilities[0][synth][4], 50);

    // The menu is built without being opened, so its items can be read and their actions run
    // directly.
    const auto synthMenu = panel.cellMenu (synth, 4);
    const auto top = itemsOf (synthMenu);
    ASSERT_EQ (top.size(), 3u);
    EXPECT_EQ (top[0].text, "Note");
    EXPECT_EQ (top[1].text, "Tie into next step");
    EXPECT_FALSE (top[1].ticked);
    EXPECT_EQ (top[2].text, "Probability");

    const auto notes = itemsOf (*subMenuOf (synthMenu, "Note"));
    // "Rest" and the two octaves from the root up to and including its second octave: 1 + 25. A
    // note n semitones above the root is therefore item n + 1, which puts the tick for note 3 on
    // item 4.
    ASSERT_EQ (notes.size(), 26u);
    EXPECT_EQ (notes[0].text, "Rest");
    EXPECT_EQ (notes[1].text, "C2");
    EXPECT_EQ (notes[25].text, "C4");
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ (notes[(size_t) i].ticked, i == 4) << i;

    const auto percents = itemsOf (*subMenuOf (synthMenu, "Probability"));
    ASSERT_EQ (percents.size(), 4u);
    EXPECT_EQ (percents[0].text, "100%");
    EXPECT_EQ (percents[3].text, "25%");
    // The cell was set to 50 above, the third of the four choices.
    EXPECT_TRUE (percents[2].ticked);

    const auto ratchets = itemsOf (*subMenuOf (panel.cellMenu (kick, 0), "Ratchet"));
    ASSERT_EQ (ratchets.size(), 4u);
    EXPECT_EQ (ratchets[0].text, "1 (off)");
    EXPECT_EQ (ratchets[2].text, "3 hits");
    // A stored ratchet of 0 means a single hit and is shown as "1 (off)".
    EXPECT_TRUE (ratchets[0].ticked);

    // Choices write the cell.
    choose (*subMenuOf (synthMenu, "Note"), "G3");
    // G3 is 55 and the root 36, so the step stores the distance, 19, not the MIDI note.
    EXPECT_FLOAT_EQ (note (4), 19.0f);
    // This is the menu built at the start: its actions still reach the cell after other choices
    // have changed it.
    choose (synthMenu, "Tie into next step");
    EXPECT_EQ (cellOf (pattern().ties[0][4]), 1);
    choose (*subMenuOf (panel.cellMenu (kick, 0), "Ratchet"), "4 hits");
    EXPECT_EQ (ratchet (kick, 0), 4);
    choose (*subMenuOf (synthMenu, "Note"), "Rest");
    // Choosing "Rest" takes the level to 0, which is what makes a step silent; there is no
    // separate value for a rest.
    EXPECT_FLOAT_EQ (level (synth, 4), 0.0f);

    // A note on a resting step switches it on.
    choose (*subMenuOf (panel.cellMenu (synth, 6), "Note"), "D2");
    EXPECT_FLOAT_EQ (level (synth, 6), SeqPanel::drawnLevel);
    EXPECT_FLOAT_EQ (note (6), 2.0f);

}

TEST_F (SeqPanelTest, AMenuChoiceActsOnThePageShownWhenTheMenuOpened)
{
    // Both menus are built while page 0 is shown, so page 0 is the one their choices may change,
    // even though page 1 is selected before any of them is made.
    const auto synthMenu = panel.cellMenu (synth, 2);
    const auto kickMenu = panel.cellMenu (kick, 2);

    clickWith (panel.slotButtons[1]);
    ASSERT_EQ (page(), 1);

    choose (*subMenuOf (synthMenu, "Note"), "E2");
    choose (synthMenu, "Tie into next step");
    choose (*subMenuOf (kickMenu, "Probability"), "25%");
    choose (*subMenuOf (kickMenu, "Ratchet"), "2 hits");

    // The note of page A's menu is dropped once B shows; the other choices
    // land on A, never on the page now shown.
    for (int p = 0; p < 4; ++p)
    {
        // All four pages are checked, since a note that was dropped must not turn up on another
        // page either.
        EXPECT_FLOAT_EQ (cellOf (pattern().levels[p][synth][2]), 0.0f) << p;
        EXPECT_FLOAT_EQ (cellOf (pattern().notes[p][2]), 0.0f) << p;
    }
    EXPECT_EQ (cellOf (pattern().ties[0][2]), 1);
    EXPECT_EQ (cellOf (pattern().ties[1][2]), 0);
    EXPECT_EQ (cellOf (pattern().probabilities[0][kick][2]), 25);
    // 100 and 0 are the values of an untouched cell, so these two checks show that page 1 was left
    // as it was.
    EXPECT_EQ (cellOf (pattern().probabilities[1][kick][2]), 100);
    EXPECT_EQ (cellOf (pattern().ratchets[0][kick][2]), 2);
    EXPECT_EQ (cellOf (pattern().ratchets[1][kick][2]), 0);
}

//==============================================================================
TEST_F (SeqPanelTest, TheToLoopSheetNamesTheStepsTempoAndLayers)
{
    seq().setPageLength (12);
    seq().setStepLevel (kick, 0, 0.85f);
    auto* layer = processor.recorder.createOwnedLayer (4800, "full", "no memory");
    ASSERT_NE (layer, nullptr);
    // The layer is put into the slot directly, without a recording; a non-null pointer is enough
    // for the sheet to call layer 3 occupied.
    processor.recorder.slots[2].published.store (layer);

    clickWith (panel.toLoopButton);
    ASSERT_NE (sheet(), nullptr);
    // No loop session has a tempo yet, so the title gives the sequencer's internal tempo.
    EXPECT_EQ (sheetTitle(), "Send 12 steps / 96 BPM");

    const auto tiles = sheetTiles();
    ASSERT_EQ (tiles.size(), 4u);
    EXPECT_EQ (tiles[0]->getButtonText(), "Layer 1 (empty)");
    EXPECT_EQ (tiles[2]->getButtonText(), "Layer 3 (occupied)");
    EXPECT_TRUE (tiles[0]->isEnabled());
    EXPECT_FALSE (tiles[2]->isEnabled());
    EXPECT_FALSE (tiles[0]->getToggleState()) << "no layer is preselected";
    closeSheets();

    // With a loop session the session's tempo, as a plain number.
    processor.recorder.tempoSet.store (true);
    processor.recorder.sessionBpm.store (120.5);
    // The title follows the recorder once its tempo is set, and shows a fraction only where there
    // is one: 120.5 here, 96 without decimals above.
    EXPECT_EQ (panel.sendSheetTitle(), "Send 12 steps / 120.5 BPM");
    // The pointer stored by hand is taken out of the slot again before the fixture is destroyed.
    processor.recorder.slots[2].published.store (nullptr);
}

TEST_F (SeqPanelTest, ToLoopIsDisabledDuringATakeAndASheetOpenedBeforeIsRefused)
{
    seq().setStepLevel (kick, 0, 0.85f);
    // The sheet is opened while sending is still allowed. Disabling the button later does not
    // close it, so the choice itself has to be checked again.
    clickWith (panel.toLoopButton);
    ASSERT_NE (sheet(), nullptr);

    processor.recorder.takeState.store (LoopRecorder::takeRecording);
    panel.timerCallback();
    EXPECT_FALSE (panel.toLoopButton.isEnabled());

    // triggerClick only posts the click, so the messages have to be delivered before its effect
    // can be seen.
    sheetTiles()[0]->triggerClick();
    widgetharness::deliverMessages();
    EXPECT_EQ (messages.joinIntoString ("|"), "Send to loop: Choose an empty layer after recording finishes.");
    // -1 stands for no capture: the refusal must come before a slot is claimed.
    EXPECT_EQ (processor.recorder.captureSlot.load(), -1);

    processor.recorder.takeState.store (LoopRecorder::takeIdle);
    panel.timerCallback();
    EXPECT_TRUE (panel.toLoopButton.isEnabled());

    // A capture waiting for a slot blocks the button in the same way as a take, although the
    // take's state is idle.
    processor.recorder.captureSlot.store (1);
    panel.timerCallback();
    EXPECT_FALSE (panel.toLoopButton.isEnabled());
    processor.recorder.captureSlot.store (-1);
}

TEST_F (SeqPanelTest, AnEmptyPageIsNotSentToALoop)
{
    // A cell beyond the page's length does not count.
    seq().setPageLength (8);
    // Step 12 has a level but lies outside the eight steps that play, so the page counts as empty.
    seq().setStepLevel (kick, 12, 0.85f);
    // Calls the function behind the sheet directly, since only the refusal is of interest here.
    panel.sendToLayer (0);

    EXPECT_EQ (messages.joinIntoString ("|"), "Send to loop: Add notes to the pattern before sending it to a loop.");
    EXPECT_EQ (processor.recorder.captureSlot.load(), -1);
    // The refusal must also leave the sequencer stopped, because a send that is accepted starts
    // it.
    EXPECT_FALSE (seq().playing.load());
}

TEST (SeqPanelSending, TwelveStepsAt96BpmRenderOneBarIntoTheLayerChosen)
{
    SequencerRun run (512);
    // The sequencer is switched off beforehand, so the value of "seq_on" read further down can
    // only come from the send.
    run.set (RawParameterTable::Slot::seqOn, 0.0f);
    CorvaneLookAndFeel lookAndFeel;
    SeqPanel panel (run.p());
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (718, 812);
    juce::StringArray messages;
    panel.showMessage = [&messages] (const juce::String&, const juce::String& message) { messages.add (message); };
    int sentTo = -1;
    // The panel only announces the layer; what follows from it is left to whoever sets this
    // callback. The editor, for one, turns to its loops page.
    panel.onSendToLoop = [&sentTo] (int layer) { sentTo = layer; };

    auto& seq = run.seq();
    seq.setPageLength (12);
    seq.setStepLevel (kick, 0, 0.85f);
    seq.setStepLevel (snare, 8, 0.85f);
    EXPECT_EQ (panel.sendSheetTitle(), "Send 12 steps / 96 BPM");

    panel.sendToLayer (1);
    auto& recorder = run.recorder();
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("|");
    EXPECT_EQ (recorder.statusText, "Rendering pattern A / 12 steps at 96 BPM. Starts on the next bar.");
    EXPECT_EQ (sentTo, 1);
    EXPECT_EQ (recorder.captureSlot.load(), 1);
    EXPECT_TRUE (seq.playing.load());
    // Sending has to switch the sequencer on and start it, or there would be nothing to render.
    EXPECT_GT (run.p().parameters.getParameter ("seq_on")->getValue(), 0.5f);

    // A second send while this one is armed is refused with the reason.
    panel.sendToLayer (2);
    // The list holds this one message, so the first send reported nothing and the second was
    // refused without disturbing the capture in slot 1.
    EXPECT_EQ (messages.joinIntoString ("|"), "Choose an empty layer after recording finishes.");

    // The render: exactly twelve sixteenths at 96 bpm, labelled one bar.
    run.play (4 * 120000);
    // The run above covers four bars of 120000 samples, which leaves room for the wait until the
    // next bar and for the render. The layer is read from the slot only after the housekeeping,
    // called by hand here.
    recorder.performHousekeeping();
    const auto* layer = recorder.slots[1].published.load();
    ASSERT_NE (layer, nullptr);
    // A sixteenth at 96 bpm and 48000 samples a second is 7500 samples, and twelve make 90000.
    // That is three quarters of a bar, yet the layer is labelled as one whole bar, so its length
    // must be taken from the frames.
    EXPECT_EQ (layer->frames, 90000);
    EXPECT_EQ (layer->bars, 1);
    EXPECT_DOUBLE_EQ (layer->bpm, 96.0);
    EXPECT_EQ (layer->sequenceSteps, 12);
    EXPECT_EQ (recorder.captureSlot.load(), -1);

    panel.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (SeqPanelTest, PatternFilesRoundTripThroughThePanel)
{
    // The folder has to exist first: saving does not create one, as the last check of this test
    // shows.
    home.productFolder().createDirectory();
    const auto file = home.productFolder().getChildFile ("groove.merbeat");
    seq().setStepLevel (snare, 4, 0.85f);
    // Selecting and chaining page 2 gives the file more to carry than levels; the loaded panel
    // must show both again.
    seq().selectPage (2);
    seq().appendChainPage (2);
    ASSERT_TRUE (panel.savePatternTo (file));

    // Reset and refreshed, neither the pattern nor the labels hold the old values any more, so
    // what is found after loading comes from the file.
    seq().resetPattern();
    panel.refreshSlots();
    ASSERT_TRUE (panel.loadPatternFrom (file));
    EXPECT_FLOAT_EQ (cellOf (pattern().levels[0][snare][4]), 0.85f);
    // No refresh is called after loading, so the panel has to update its own labels and buttons.
    EXPECT_EQ (panel.chainLabel.getText(), "C");
    EXPECT_TRUE (panel.slotButtons[2].getToggleState());

    // A file that is no pattern changes nothing.
    const auto junk = home.productFolder().getChildFile ("junk.merbeat");
    // The text is well-formed but names another type, so it has to be turned down for its content
    // and not for a parsing error.
    junk.replaceWithText ("{ \"type\": \"something-else\" }");
    EXPECT_FALSE (panel.loadPatternFrom (junk));
    EXPECT_FLOAT_EQ (cellOf (pattern().levels[0][snare][4]), 0.85f);

    // A save that cannot be made says why in a message.
    juce::String shown;
    // Replaces the fixture's collector with one that keeps the last message only. The folder
    // "gone" is never created, so the save has to fail.
    panel.showMessage = [&shown] (const juce::String& title, const juce::String& message) { shown = title + ": " + message; };
    EXPECT_FALSE (panel.savePatternTo (home.productFolder().getChildFile ("gone/groove.merbeat")));
    EXPECT_EQ (shown, "Save pattern: Pattern not saved - its folder does not exist; nothing was written.");
}

// A name typed into the save dialog without an extension is saved as a
// pattern file the load dialog lists.
TEST_F (SeqPanelTest, APatternNameTypedWithoutAnExtensionGetsThePatternExtension)
{
    home.productFolder().createDirectory();
    seq().setStepLevel (snare, 4, 0.85f);
    ASSERT_TRUE (panel.savePatternTo (home.productFolder().getChildFile ("groove")));
    // The extension must become part of the name before anything is written; otherwise a second
    // file without it would be left behind.
    EXPECT_FALSE (home.productFolder().getChildFile ("groove").exists());
    const auto file = home.productFolder().getChildFile ("groove.merbeat");
    ASSERT_TRUE (file.existsAsFile());

    seq().resetPattern();
    ASSERT_TRUE (panel.loadPatternFrom (file));
    EXPECT_FLOAT_EQ (cellOf (pattern().levels[0][snare][4]), 0.85f);
}

TEST_F (SeqPanelTest, ClearAndOrbitRewriteOnlyThePageEdited)
{
    seq().setStepLevel (kick, 0, 0.85f);
    clickWith (panel.slotButtons[1]);
    // Page 1 is being edited from here on, and the step on page 0 stays as the witness that
    // clearing and generating leave the other page alone.
    seq().setStepLevel (kick, 1, 0.85f);

    clickWith (panel.clearButton);
    EXPECT_EQ (stepsOn (kick), "");
    EXPECT_FLOAT_EQ (cellOf (pattern().levels[0][kick][0]), 0.85f);

    clickWith (panel.orbitButton);
    int hits = 0;
    // Counts lanes with at least one step, not steps. The generated pattern depends on the current
    // sky, so no particular cells can be expected, only that something was written.
    for (int row = 0; row < P::numRows; ++row)
        hits += stepsOn (row).isEmpty() ? 0 : 1;
    EXPECT_GT (hits, 0) << "the sky wrote page B";
    EXPECT_FLOAT_EQ (cellOf (pattern().levels[0][kick][0]), 0.85f);
}

//==============================================================================
// What the grid draws is what the sequencer plays, at the steps' times.
TEST (SeqPanelPlaying, CellsDrawnWithTheMousePlayOnTheirSteps)
{
    // The same drawing is played once for each block size in the list, since the times of the hits
    // must not depend on how the audio is cut into blocks.
    for (int blockSize : blockSizes)
    {
        SCOPED_TRACE (blockSize);
        SequencerRun run (blockSize);
        CorvaneLookAndFeel lookAndFeel;
        SeqPanel panel (run.p());
        panel.setLookAndFeel (&lookAndFeel);
        panel.setSize (718, 812);
        {
            // The window lives only as long as the clicks, so it is gone before the look and feel
            // is detached and the pattern is played.
            HeadlessWindow window (panel);
            window.click (panel.getCellBounds (kick, 0).getCentre());
            window.click (panel.getCellBounds (kick, 6).getCentre());
            window.click (panel.getCellBounds (snare, 4).getCentre());
        }
        panel.setLookAndFeel (nullptr);

        // The clock at the host's tempo (120 bpm: a sixteenth is 6000
        // samples), from step 0 at the first sample.
        run.seq().playing.store (true);
        const int64_t step = 6000;
        // One step more than the pattern's sixteen, so that the repeat is heard: the kick drawn on
        // step 0 sounds again at 16 * 6000 = 96000, while the snare on step 4 has only one turn.
        run.play (17 * step);

        EXPECT_EQ (run.timesOf (Played::hit, drumRowNote (kick), 17 * step), (std::vector<int64_t> { 0, 6 * step, 16 * step }));
        EXPECT_EQ (run.timesOf (Played::hit, drumRowNote (snare), 17 * step), (std::vector<int64_t> { 4 * step }));
    }
}

//==============================================================================
TEST_F (EditorTest, TheSequencerPageShowsThePanelInBothThemes)
{
    auto* seqPanel = findOnCanvas<SeqPanel>();
    ASSERT_NE (seqPanel, nullptr);
    // The place on the canvas has the same 718 by 812 that the other tests give their panels, so
    // their positions hold on the real page too.
    EXPECT_EQ (seqPanel->getBounds(), juce::Rectangle<int> (8, 74, 718, 812));
    EXPECT_FALSE (seqPanel->isVisible());

    editor->showPage (sequencerPage);
    EXPECT_TRUE (seqPanel->isVisible());

    auto& seq = processor.sequencer;
    // Step 10 gets a level below one half so that the picture has a hatched cell among the solid
    // ones.
    for (int step : { 0, 3, 6, 8, 10, 14 })
        seq.setStepLevel (0, step, step == 10 ? 0.4f : 0.9f);
    for (int step : { 4, 12 })
        seq.setStepLevel (2, step, 0.85f);
    // The levels rise from 0.3 at step 0 to 0.86 at step 14 and pass one half between steps 4 and
    // 6, so this lane shows both kinds of bar.
    for (int step = 0; step < 16; step += 2)
        seq.setStepLevel (3, step, 0.3f + 0.04f * (float) step);
    seq.setStepRatchet (3, 14, 3);
    seq.setStepProbability (3, 6, 50);
    for (int step : { 0, 3, 7, 11 })
    {
        seq.setStepLevel (7, step, 0.85f);
        seq.setStepNote (step, (float) (step * 2));
    }
    seq.setStepTie (3, true);
    seq.appendChainPage (0);
    seq.appendChainPage (1);
    // The chain was built on the sequencer directly, so the panel's text has to be refreshed
    // before the pictures are taken.
    seqPanel->refreshSlots();

    for (bool night : { true, false })
    {
        editor->applyTheme (night);
        // Painted after the theme is applied; the palette is read again below for the same reason,
        // since its colours change with the theme.
        const auto image = paintprobe::paint (*editor);
        // The pictures are kept for looking at; the checks themselves use the image in memory.
        paintprobe::saveArtifact (image, juce::String ("sequencer-page-") + (night ? "night" : "day") + ".png");

        // The SYNTH cells' raised ground shows on the page.
        const auto cell = seqPanel->getCellBounds (7, 0).translated (8.0f, 74.0f).reduced (4.0f).toNearestInt();
        // The cell was moved by (8, 74), the panel's place in the editor. A third of its area is
        // enough, because the bar and the note's name cover part of the ground.
        EXPECT_GT (paintprobe::countNear (image, cell, getPalette()[1], 8), cell.getWidth() * cell.getHeight() / 3);
    }

    // A send to loop ends on the loops page.
    seqPanel->onSendToLoop (1);
    // The callback called here is the one the editor installed, so this checks the editor's wiring
    // without rendering a pattern.
    EXPECT_EQ (editor->getCurrentPage(), loopsPage);
}
