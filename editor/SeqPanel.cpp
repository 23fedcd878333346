/*
 * Draws and edits a step pattern as a grid of lanes over steps, with a strip of controls below it.
 * The pattern itself lives in the processor's sequencer: mouse gestures and menus write it there
 * and paint reads it back, so the panel keeps no second copy of the notes. A press records the
 * cell, level, note and mode from which the following drag works. A timer polls the sequencer and
 * recorder to follow changes made elsewhere and to move the playhead. Pattern files and the
 * hand-over to a loop layer go through the processor and its recorder, and failures are reported
 * through showMessage.
 */
#include "editor/SeqPanel.h"

#include "core/CorvaneProcessor.h"
#include "core/Platform.h"
#include "editor/MessageNotice.h"
#include "editor/PanelHelpers.h"
#include "sequencer/PatternFile.h"
#include "sequencer/SavedFileName.h"
#include "sequencer/SkyPattern.h"
#include "toolkit/FontCompat.h"
#include "toolkit/NoteName.h"
#include "toolkit/PhoneChoiceSheet.h"
#include "toolkit/Theme.h"

#include <cmath>

namespace
{
using P = SequencerPattern;

// A step at or below this level is drawn as off and does not count as a note in pageHasNotes. The
// level drag stops at 0.05, well above it, so dragging down cannot switch a step off.
constexpr float onThreshold = 0.005f;
// gridHeight and layoutStrip both work from these sizes, and the 24 they subtract from the panel's
// size is this margin taken twice. Change them together or the grid and the strip will no longer
// meet properly.
constexpr int stripMargin = 12;
constexpr int stripHeight = 140;
constexpr int gapAboveStrip = 6;

// Indexed by page number, so it needs one letter for each of the P::numPages slots.
const char* const slotLetters[] { "A", "B", "C", "D" };
// Each number also serves as its item's id in the steps box, where JUCE reserves 0 for "nothing
// selected", so 0 cannot be a choice here.
const int stepChoices[] { 8, 12, 16, 24, 32 };

// Pitch classes of each "seq_scale" choice, as a bit mask over 0..11.
constexpr int scaleMask (std::initializer_list<int> classes)
{
    // Sets bit c for each pitch class c: the Minor Pent list 0, 3, 5, 7, 10 gives 1 + 8 + 32 + 128
    // + 1024 = 1193.
    int mask = 0;
    for (int c : classes)
        mask |= 1 << c;
    return mask;
}

// Indexed by the scale box's item index, so the order must follow the "seq_scale" choices.
// scaleIndex and snapToScale clamp to 0..6, which must change if a scale is added.
const int scaleMasks[] {
    scaleMask ({ 0, 3, 5, 7, 10 }),             // Minor Pent
    scaleMask ({ 0, 2, 4, 7, 9 }),              // Major Pent
    scaleMask ({ 0, 2, 3, 5, 7, 8, 10 }),       // Minor
    scaleMask ({ 0, 2, 4, 5, 7, 9, 11 }),       // Major
    scaleMask ({ 0, 2, 3, 5, 7, 9, 10 }),       // Dorian
    scaleMask ({ 0, 1, 3, 5, 7, 8, 10 }),       // Phrygian
    0xfff,                                      // Chromatic
};

// A number as plain text without trailing zeros: 96, 120.5.
juce::String plainNumber (double value)
{
    // Three decimals are written first and then trimmed: 96 goes from "96.000" to "96", and 120.5
    // from "120.500" to "120.5".
    auto text = juce::String (value, 3);

    // Zeros are trimmed only behind a decimal point; without this test a plain "120" would become
    // "12".
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    // A tiny negative value rounds to "-0.000" and trims to "-0", which is shown as "0".
    return text == "-0" ? juce::String ("0") : text;
}

// One control of a strip row: its nominal width while room remains; with
// less room it shrinks and stays centred on its nominal place.
void placeInRow (juce::Component& c, juce::Rectangle<int>& row, int width, int height)
{
    // The slot is cut from the row first, so later controls start after it even when this one is
    // lower than the row. With 50 pixels left, a 72-pixel button gets 50 and the next control gets
    // none.
    const auto place = row.removeFromLeft (juce::jmin (width, row.getWidth()));
    c.setBounds (place.withSizeKeepingCentre (place.getWidth(), juce::jmin (height, place.getHeight())));
}

void skip (juce::Rectangle<int>& row, int gap)
{
    row.removeFromLeft (juce::jmin (gap, row.getWidth()));
}

// A captioned column: the caption in the lowest 13 pixels, inset 2 on each
// side; what remains above for the control.
juce::Rectangle<int> captionColumn (juce::Label& caption, juce::Rectangle<int> column)
{
    // The column is passed by value, so cutting the caption off changes just this copy; the caller
    // receives the shortened rectangle.
    caption.setBounds (column.removeFromBottom (juce::jmin (13, column.getHeight())).reduced (2, 0));
    return column;
}
} // namespace

//==============================================================================
SeqPanel::SeqPanel (CorvaneProcessor& p)
    : FrameTimer (static_cast<juce::Component&> (*this)),
      chainLabel ("(no chain)", makeTextFont (12.5f), juce::Justification::centredLeft, 8),
      swing (p.parameters, "seq_swing", "Swing"),
      tempo (p.parameters, "seq_bpm", "Tempo", "Internal tempo - used when no host clock is rolling"),
      root (p.parameters, "seq_root", "Root", "MIDI note the SYNTH lane plays"),
      scaleCaption ("Scale", PanelCaption::captionFont()),
      stepsCaption ("Steps", PanelCaption::captionFont()),
      processor (p)
{
    // Both build steps come before refreshSlots, which selects a length in the steps box and needs
    // the box's items to exist by then.
    buildButtons();
    buildSettings();

    // Holds a SafePointer instead of the bare this, so a copy of the handler that outlives the
    // panel passes a null component, not a dangling one. Callers test showMessage first, so it may
    // also be left empty.
    showMessage = [safe = juce::Component::SafePointer<SeqPanel> (this)] (const juce::String& title, const juce::String& message)
    {
        showMessageNotice (safe.getComponent(), title, message);
    };

    refreshSlots();
    // Taken as the starting count so that the first timer tick does not treat the pattern already
    // shown as newly read.
    lastPatternsRead = processor.sequencer.patternsRead.load();
    startTimer (timerMs);
}

SeqPanel::~SeqPanel()
{
    // The timer callback uses the controls, so it stops first. The attachments are then released
    // while the button and combo box they listen to still exist.
    stopTimer();
    scaleAttachment.reset();
    onAttachment.reset();
}

void SeqPanel::buildButtons()
{
    // The click handlers below capture this reference. It names the processor's own sequencer, not
    // a local object, so it stays valid after this method returns for as long as the processor
    // lives.
    auto& seq = processor.sequencer;

    toLoopButton.setComponentID ("send-to-loop");
    toLoopButton.setTooltip ("Send this pattern to an empty loop layer: exact length, session tempo, audio and MIDI.");
    toLoopButton.onClick = [this] { showSendSheet(); };

    playButton.setClickingTogglesState (true);
    playButton.setTooltip ("Run / stop the internal clock (a rolling DAW transport also drives the pattern)");
    playButton.onClick = [this]
    {
        // The button toggles itself before onClick runs, so this is already the state the user
        // asked for.
        const bool on = playButton.getToggleState();

        // Without audio the clock would not move: PLAY stays as it was.
        if (on && ! processor.recorder.audioRunning.load())
        {
            // Undoes the toggle the click has just made; without a notification the reset does not
            // count as another click.
            playButton.setToggleState (false, juce::dontSendNotification);
            if (showMessage)
                showMessage (noAudioTitle, LoopRecorder::noAudioText);
            return;
        }

        processor.sequencer.playing.store (on);

        // The recorder's transport follows PLAY, both on and off, only once a session tempo has
        // been set.
        if (processor.recorder.tempoSet.load())
            processor.recorder.transportRunning.store (on);

        // The text has to change here: timerCallback rewrites it only when the toggle state and
        // the sequencer disagree, and after a click they already agree.
        playButton.setButtonText (on ? "STOP" : "PLAY");
    };

    onButton.setClickingTogglesState (true);
    onButton.setTooltip ("Enable the sequencer (it only sounds while PLAY or the host transport runs)");
    onAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.parameters, "seq_on", onButton);

    clearButton.setTooltip ("Clear the pattern slot being edited");
    clearButton.onClick = [this, &seq]
    {
        seq.clearPatternPage();
        repaint();
    };

    orbitButton.setTooltip ("Generate a pattern from the CURRENT sky - planets are clocks, longitude places their pulses, "
                            "retrograde reverses, houses set levels, aspects accent. Replaces this slot; edit freely after.");
    orbitButton.onClick = [this]
    {
        // The generated pattern replaces the slot's content, so the length box and the chain text
        // are read again along with the grid.
        fillPatternFromSky (processor.sequencer, processor.recorder, processor.astro);
        refreshSlots();
        repaint();
    };

    chainButton.setClickingTogglesState (true);
    chainButton.setTooltip ("Play the chained slots in order (shift-click slot buttons to build; click the chain text to clear)");
    chainButton.onClick = [this, &seq] { seq.setChainEnabled (chainButton.getToggleState()); };

    savePatternButton.setTooltip ("Save all slots + chain (+ swing/tempo/root/scale) as a .merbeat file");
    savePatternButton.onClick = [this] { choosePatternFile (true); };
    loadPatternButton.setTooltip ("Load a .merbeat pattern file");
    loadPatternButton.onClick = [this] { choosePatternFile (false); };

    for (int i = 0; i < P::numPages; ++i)
    {
        auto& slot = slotButtons[i];
        slot.setButtonText (slotLetters[i]);
        slot.setTooltip (juce::String ("Edit pattern ") + slotLetters[i] + " (shift-click: append to chain)");
        // The index is captured by value because the loop variable is gone by the time of a click.
        // onClick carries no mouse event, so Shift is read from the current modifier state.
        slot.onClick = [this, i, &seq]
        {
            if (juce::ModifierKeys::currentModifiers.isShiftDown())
                seq.appendChainPage (i);
            else
                seq.selectPage (i);

            refreshSlots();
            repaint();
        };
    }

    // A label has no click callback here, so the panel listens to its mouse events. They arrive in
    // mouseDown with the label as eventComponent, which is how they are told apart from presses on
    // the grid.
    chainLabel.setTooltip ("The chain. Click to clear.");
    chainLabel.setInterceptsMouseClicks (true, false);
    chainLabel.addMouseListener (this, false);

    for (auto* c : std::initializer_list<juce::Component*> { &toLoopButton, &playButton, &onButton, &clearButton, &orbitButton,
                                                              &chainButton, &savePatternButton, &loadPatternButton })
        addAndMakeVisible (c);

    for (auto& slot : slotButtons)
        addAndMakeVisible (slot);

    addAndMakeVisible (chainLabel);
}

void SeqPanel::buildSettings()
{
    auto& state = processor.parameters;

    // This page's captions keep their capitals.
    const std::pair<PanelCaption*, const char*> captionTexts[] {
        { &swing.caption, "Swing" }, { &tempo.caption, "Tempo" }, { &root.caption, "Root" },
        { &scaleCaption, "Scale" }, { &stepsCaption, "Steps" },
    };

    for (const auto& [caption, text] : captionTexts)
        caption->setText (text, juce::dontSendNotification);

    for (auto* knob : { &swing, &tempo, &root })
        knob->addTo (*this);

    auto& rootKnob = root.knob;
    rootKnob.textFromValueFunction = [] (double v) { return noteName ((int) v); };
    // Tries the 128 note names first, ignoring case and outer spaces, and otherwise reads the text
    // as a number: "60" gives note 60, and text that is neither gives 0.
    rootKnob.valueFromTextFunction = [] (const juce::String& text)
    {
        for (int note = 0; note < 128; ++note)
            if (noteName (note).equalsIgnoreCase (text.trim()))
                return (double) note;

        return text.getDoubleValue();
    };
    // Assigning the conversion functions does not change the text already shown, so the knob is
    // asked to rebuild it.
    rootKnob.updateText();
    // The synth lane stores offsets from the root, so turning this knob renames the notes drawn in
    // the cells.
    rootKnob.onValueChange = [this] { repaint(); };

    // Ids start at 1 because 0 means "no selection". The items must be in place before the
    // attachment below is made, since it selects the current choice straight away.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("seq_scale")))
        scaleBox.addItemList (choice->choices, 1);

    scaleAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, "seq_scale", scaleBox);
    scaleBox.setTooltip ("Scale the SYNTH lane's pitches snap to while drawing");

    // The item id is the step count itself, so the selected id can be passed on as a page length
    // without a lookup.
    for (int steps : stepChoices)
        stepsBox.addItem (juce::String (steps), steps);

    stepsBox.setTooltip ("Steps in this pattern slot");
    stepsBox.onChange = [this]
    {
        // The id is 0 when the slot's length is not among the choices, and 0 must not be written
        // as a length.
        if (stepsBox.getSelectedId() > 0)
            processor.sequencer.setPageLength (stepsBox.getSelectedId());

        repaint();
    };

    addAndMakeVisible (scaleBox);
    addAndMakeVisible (stepsBox);

    addAndMakeVisible (scaleCaption);
    addAndMakeVisible (stepsCaption);
}

//==============================================================================
void SeqPanel::refreshSlots()
{
    // Copies the sequencer's slot, length and chain state into the controls. The updates send no
    // notifications; otherwise the steps box's onChange would write the value just read back into
    // the pattern.
    const auto& pattern = processor.sequencer.pattern;
    const int page = currentPage();

    for (int i = 0; i < P::numPages; ++i)
        slotButtons[i].setToggleState (i == page, juce::dontSendNotification);

    stepsBox.setSelectedId (pattern.lengthOf (page), juce::dontSendNotification);
    chainButton.setToggleState (cellOf (pattern.chainOn) != 0, juce::dontSendNotification);

    juce::StringArray letters;
    // The count is loaded with acquire before the chain entries are read. It is clamped to the
    // chain's capacity, and each entry to a valid page, so neither can index outside its array.
    const int count = juce::jlimit (0, P::maxChain, (int) pattern.chainCount.load (std::memory_order_acquire));

    for (int i = 0; i < count; ++i)
        letters.add (slotLetters[juce::jlimit (0, P::numPages - 1, (int) cellOf (pattern.chain[i]))]);

    chainLabel.setText (letters.isEmpty() ? juce::String ("(no chain)") : letters.joinIntoString (" "), juce::dontSendNotification);
}

void SeqPanel::timerCallback()
{
    auto& seq = processor.sequencer;
    auto& recorder = processor.recorder;

    const bool playing = seq.playing.load();
    // Catches starts and stops made elsewhere, such as sendToLayer setting the sequencer playing
    // without touching this button.
    if (playing != playButton.getToggleState())
    {
        playButton.setToggleState (playing, juce::dontSendNotification);
        playButton.setButtonText (playing ? "STOP" : "PLAY");
    }

    // Sending needs an idle recorder: no capture slot in use and no take state. sendToLayer tests
    // both again, because they can change while its sheet is open.
    toLoopButton.setEnabled (recorder.captureSlot.load() < 0 && recorder.takeState.load() == 0);

    const int step = seq.playingStep.load();
    const int page = seq.playingPage.load();
    const int generation = processor.skyGeneration.load();
    const auto patternsRead = seq.patternsRead.load();

    // A pattern read in from elsewhere (an undo or redo, a host's state)
    // brings its own pages and chain.
    if (patternsRead != lastPatternsRead)
    {
        // This case comes first because a newly read pattern also needs its buttons, length and
        // chain refreshed, which the plain repaint below would leave out.
        lastPatternsRead = patternsRead;
        refreshSlots();
        repaint();
    }
    else if (generation != lastGridGeneration || page != lastPlayingPage)
    {
        repaint();
    }
    else if (step != lastPlayingStep)
    {
        // The playhead moved: its column before and now.
        repaint (stepColumn (lastPlayingStep));
        // At a start or stop one of the two steps may lie outside the page. stepColumn then
        // returns an empty rectangle, so just the other column is repainted.
        repaint (stepColumn (step));
    }

    // Stored last, because the branches above compare with the previous tick's values and repaint
    // the column the playhead has left.
    lastPlayingStep = step;
    lastPlayingPage = page;
    lastGridGeneration = generation;
}

juce::Rectangle<int> SeqPanel::stepColumn (int step) const
{
    // Gives the area to repaint for one step. With a grid 640 pixels wide and 16 steps, step 3
    // covers 40 pixels starting 120 into the grid; rounding outwards and one extra pixel take in
    // fractional edges.
    const int length = currentLength();

    if (step < 0 || step >= length)
        return {};

    const auto grid = getGridArea();
    const float stepW = grid.getWidth() / (float) length;
    return juce::Rectangle<float> (grid.getX() + (float) step * stepW, grid.getY(), stepW, grid.getHeight())
        .getSmallestIntegerContainer().expanded (1);
}

//==============================================================================
int SeqPanel::currentPage() const
{
    // Clamped because the result is used directly as an index into the pattern's page arrays and
    // the slot letters.
    return juce::jlimit (0, P::numPages - 1, (int) cellOf (processor.sequencer.pattern.currentPage));
}

int SeqPanel::currentLength() const
{
    return processor.sequencer.pattern.lengthOf (currentPage());
}

float SeqPanel::rootNote() const
{
    return (float) root.knob.getValue();
}

int SeqPanel::scaleIndex() const
{
    // The box reports -1 when nothing is selected, which becomes the first scale here.
    return juce::jlimit (0, 6, scaleBox.getSelectedItemIndex());
}

juce::String SeqPanel::noteName (int note)
{
    return ::noteName (note);
}

int SeqPanel::snapToScale (int target, int scale)
{
    // Searches outwards from the target, trying the lower candidate first, so ties go down: in
    // Minor Pent, 4 has 3 and 5 at equal distance and becomes 3. The range test precedes the
    // shift, which must not see a negative pitch class.
    const int mask = scaleMasks[juce::jlimit (0, 6, scale)];

    for (int distance = 0; distance <= 12; ++distance)
        for (int candidate : { target - distance, target + distance })
            if (candidate >= 0 && candidate <= 24 && (mask & (1 << (candidate % 12))) != 0)
                return candidate;

    // Reached only by targets far outside 0..24: each scale contains pitch class 0, so 0, 12 or 24
    // is within reach of the others.
    return target;
}

//==============================================================================
int SeqPanel::gridHeight() const
{
    // The grid ends a little above the control strip, so that the strip
    // never covers the lowest lanes; drawing and hit-testing both use it.
    const int h = juce::jmax (0, getHeight() - 24);
    // Must give the same top as layoutStrip. In a panel 500 high the strip starts at 500 - 12 -
    // 140 = 348, and the grid ends 6 pixels higher, at 342. In a very low panel the height stops
    // at 0.
    const int stripTop = getHeight() - stripMargin - juce::jmin (h, stripHeight);
    return juce::jmax (0, stripTop - gapAboveStrip - gridTop);
}

juce::Rectangle<float> SeqPanel::getGridArea() const
{
    // The right edge lies at getWidth() - 66 + gridLeft, so a change to gridLeft also moves the
    // free space on the right unless the 66 is changed with it.
    return { (float) gridLeft, (float) gridTop, (float) juce::jmax (0, getWidth() - 66), (float) gridHeight() };
}

juce::Rectangle<float> SeqPanel::getCellBounds (int row, int step) const
{
    // Rows count upwards on screen: P::synthRow is drawn at the top and row 0 lies P::synthRow
    // lanes below it. cellAt and pressLaneName invert the same mapping. The 1.5-pixel inset makes
    // a 40-pixel column hold a 37-pixel cell.
    const auto grid = getGridArea();
    const float stepW = grid.getWidth() / (float) currentLength();
    const float rowH = grid.getHeight() / (float) P::numRows;
    const int displayRow = P::synthRow - row;

    return { grid.getX() + (float) step * stepW + 1.5f, grid.getY() + (float) displayRow * rowH + 1.5f,
             juce::jmax (stepW - 3.0f, 0.0f), juce::jmax (rowH - 3.0f, 0.0f) };
}

bool SeqPanel::cellAt (juce::Point<float> point, Cell& cell) const
{
    const auto grid = getGridArea();

    // The right and bottom edges are excluded. A grid without width or height therefore contains
    // no point, and the divisions below are never reached with a zero size. On false, cell is left
    // as it was.
    if (! (point.x >= grid.getX() && point.x < grid.getRight() && point.y >= grid.getY() && point.y < grid.getBottom()))
        return false;

    const int length = currentLength();
    const float stepW = grid.getWidth() / (float) length;
    const float rowH = grid.getHeight() / (float) P::numRows;

    // In a 640-pixel grid of 16 steps, a point 130 pixels in gives 130 / 40 = 3.25, so step 3. The
    // clamp covers a quotient that rounds up to length at the far edge.
    cell.step = juce::jlimit (0, length - 1, (int) ((point.x - grid.getX()) / stepW));
    cell.row = P::synthRow - juce::jlimit (0, P::numRows - 1, (int) ((point.y - grid.getY()) / rowH));
    return true;
}

//==============================================================================
void SeqPanel::resized()
{
    // The grid needs no layout of its own, because its area is worked out from the panel's size at
    // every use.
    layoutStrip();
}

void SeqPanel::layoutStrip()
{
    // Lays out three rows from the top of the strip. At the full 140 pixels they take 32, 32 and
    // the remaining 66, after gaps of 6 and 4. Every cut is limited to what is left, so a small
    // panel shrinks rows to nothing instead of giving negative sizes.
    const int w = juce::jmax (0, getWidth() - 24);
    const int h = juce::jmax (0, getHeight() - 24);
    const int height = juce::jmin (h, stripHeight);
    auto strip = juce::Rectangle<int> (stripMargin, getHeight() - stripMargin - height, w, height);

    auto row = strip.removeFromTop (juce::jmin (32, strip.getHeight()));
    placeInRow (playButton, row, 72, 28);
    skip (row, 8);
    placeInRow (onButton, row, 46, 28);
    skip (row, 12);

    for (int i = 0; i < P::numPages; ++i)
    {
        if (i > 0)
            skip (row, 4);
        placeInRow (slotButtons[i], row, 36, 28);
    }

    skip (row, 8);
    placeInRow (chainButton, row, 64, 28);
    skip (row, 6);
    // The chain text takes whatever the buttons leave, so it is the first thing in this row to
    // shrink.
    chainLabel.setBounds (row);

    strip.removeFromTop (juce::jmin (6, strip.getHeight()));
    row = strip.removeFromTop (juce::jmin (32, strip.getHeight()));
    placeInRow (clearButton, row, 60, 28);
    skip (row, 8);
    placeInRow (orbitButton, row, 66, 28);
    skip (row, 8);
    placeInRow (toLoopButton, row, 92, 28);
    skip (row, 8);
    placeInRow (savePatternButton, row, 84, 28);
    skip (row, 8);
    placeInRow (loadPatternButton, row, 84, 28);

    strip.removeFromTop (juce::jmin (4, strip.getHeight()));
    row = strip;

    // At full height the 13-pixel caption leaves 53 of the row's 66 pixels for the knob.
    for (auto* knob : { &swing, &tempo, &root })
        knob->knob.setBounds (captionColumn (knob->caption, row.removeFromLeft (juce::jmin (86, row.getWidth()))));

    skip (row, 8);
    scaleBox.setBounds (captionColumn (scaleCaption, row.removeFromLeft (juce::jmin (112, row.getWidth()))).withSizeKeepingCentre (112, 22));
    skip (row, 8);
    stepsBox.setBounds (captionColumn (stepsCaption, row.removeFromLeft (juce::jmin (64, row.getWidth()))).withSizeKeepingCentre (64, 22));
}

//==============================================================================
void SeqPanel::paint (juce::Graphics& g)
{
    drawPanelCard (g, *this, "sequencer");

    const auto grid = getGridArea();
    const int length = currentLength();

    // Without this a panel too small for a grid would go on to draw lanes with cells of no size.
    if (grid.isEmpty())
        return;

    const float stepW = grid.getWidth() / (float) length;
    const float rowH = grid.getHeight() / (float) P::numRows;

    paintGridLines (g, grid, stepW, rowH, length);

    for (int t = 0; t < P::numRows; ++t)
    {
        paintLane (g, t, rowH, length);

        // Lane 0 is the synth lane. The ties are drawn straight after it so that they lie over its
        // filled cells.
        if (t == 0)
            paintTies (g, grid, stepW, rowH, length);
    }
}

void SeqPanel::paintGridLines (juce::Graphics& g, juce::Rectangle<float> grid, float stepW, float rowH, int length) const
{
    const auto& palette = getPalette();

    // Starts at 1 because the outer edges come from the frame drawn at the end. Every fourth step
    // gets a heavier line with a faint one 2 pixels to its right, so groups of four stand out.
    for (int i = 1; i < length; ++i)
    {
        const float x = grid.getX() + (float) i * stepW;

        if (i % 4 == 0)
        {
            g.setColour (palette[3]);
            g.drawLine (x, grid.getY(), x, grid.getBottom(), 0.9f);
            g.setColour (palette[5]);
            g.drawLine (x + 2.0f, grid.getY(), x + 2.0f, grid.getBottom(), 0.5f);
        }
        else
        {
            g.setColour (palette[5]);
            g.drawLine (x, grid.getY(), x, grid.getBottom(), 0.5f);
        }
    }

    g.setColour (palette[3]);

    for (int r = 1; r < P::numRows; ++r)
    {
        const float y = grid.getY() + (float) r * rowH;
        g.drawLine (grid.getX(), y, grid.getRight(), y, 0.5f);
    }

    g.drawRect (grid, 1.0f);
}

void SeqPanel::paintLane (juce::Graphics& g, int t, float rowH, int length) const
{
    const auto& palette = getPalette();
    const auto& seq = processor.sequencer;
    const auto& pattern = seq.pattern;
    const int row = P::synthRow - t;
    const int page = currentPage();

    // The lane name: accent when soloed, ink when it plays, faint when muted
    // or silenced by another lane's solo.
    const int solo = cellOf (pattern.soloMask);
    const int mute = cellOf (pattern.muteMask);
    const bool soloed = (solo & (1 << row)) != 0;
    const bool audible = solo == 0 && (mute & (1 << row)) == 0;

    // Solo is tested first, so a lane that is both soloed and muted shows the accent.
    g.setColour (palette[soloed ? 6 : (audible ? 3 : 5)]);
    g.setFont (makeCapsFont (11.0f));
    g.drawText (drumRowName (row), juce::Rectangle<float> (2.0f, (float) gridTop + (float) t * rowH, 48.0f, rowH),
                juce::Justification::centredRight, false);

    const int rootKey = (int) rootNote();

    for (int i = 0; i < length; ++i)
    {
        const float level = cellOf (pattern.levels[page][row][i]);
        if (level <= onThreshold)
            continue;

        const auto cell = getCellBounds (row, i);

        if (row == P::synthRow)
        {
            const float note = cellOf (pattern.notes[page][i]);

            g.setColour (palette[1]);
            g.fillRect (cell);
            g.setColour (palette[8]);
            g.drawRect (cell, 1.0f);
            // The marker rises with the note's offset of 0 to 24 semitones from the root. In a
            // cell 30 pixels high, note 12 sits (30 - 4) * 12 / 24 = 13 pixels above the place of
            // note 0, and note 24 ends just inside the top.
            g.fillRect (cell.getX() + 1.5f, cell.getBottom() - 3.5f - (cell.getHeight() - 4.0f) * note / 24.0f,
                        cell.getWidth() - 3.0f, 3.0f);

            if (cell.getWidth() > 26.0f)
            {
                g.setColour (palette[3]);
                g.setFont (makeTextFont (10.5f));
                g.drawText (noteName (rootKey + (int) note), cell, juce::Justification::centred, false);
            }

            // The level bar, probability badge and ratchet marks below are thus drawn for the
            // other lanes only.
            continue;
        }

        // A bar standing on the cell's bottom: solid from half level up,
        // hatched below.
        const auto bar = cell.withTrimmedTop (cell.getHeight() * (1.0f - (level * 0.75f + 0.25f)));
        g.setColour (palette[3]);

        // The bar takes level * 0.75 + 0.25 of the cell's height: level 1 fills it and level 0.2
        // fills 40 percent. The fixed quarter keeps quiet steps visible.
        if (level >= 0.5f)
        {
            g.fillRect (bar);
        }
        else
        {
            fillHatched (g, bar.reduced (0.6f), 2.6f, 35.0f, 0.55f);
            g.drawRect (bar, 0.8f);
        }

        const int probability = cellOf (pattern.probabilities[page][row][i]);
        if (probability < 100)
        {
            const auto font = makeTextFont (8.0f);
            const juce::String text (probability);
            const auto badge = juce::Rectangle<float> (cell.getX() + 2.0f, cell.getY() + 1.0f,
                                                       fontcompat::getStringWidth (font, text) + 4.0f, 9.0f)
                                   .getSmallestIntegerContainer();
            g.setColour (palette[0]);
            g.fillRect (badge);
            g.setColour (palette[6]);
            g.setFont (font);
            g.drawText (text, badge, juce::Justification::centred, false);
        }

        const int ratchet = cellOf (pattern.ratchets[page][row][i]);
        // Marks the places where the cell is divided: three hits give marks at one third and two
        // thirds of the width, while 0 or 1 draws none. The wider strip beneath sets each mark off
        // from the bar.
        for (int j = 1; j < ratchet; ++j)
        {
            const float x = cell.getX() + (float) j * cell.getWidth() / (float) ratchet;
            const float y = cell.getBottom() - 6.0f;
            g.setColour (palette[0]);
            g.fillRect (x - 1.6f, y, 3.2f, 6.0f);
            g.setColour (palette[6]);
            g.fillRect (x - 0.6f, y, 1.2f, 6.0f);
        }
    }

    // The playhead outlines the column that plays, on or off.
    const int playingStep = seq.playingStep.load();
    // Drawn only while the sounding page is the one being edited. The length test matters because
    // the step is read separately from the page's length and may lie past its end.
    if (seq.playingPage.load() == page && playingStep >= 0 && playingStep < length)
    {
        g.setColour (palette[6]);
        g.drawRect (getCellBounds (row, playingStep), 1.0f);
    }
}

void SeqPanel::paintTies (juce::Graphics& g, juce::Rectangle<float> grid, float stepW, float rowH, int length) const
{
    const auto& pattern = processor.sequencer.pattern;
    const int page = currentPage();
    // Half the arc's width: 30 percent of a step, but at most 14 pixels. A 40-pixel step gives 12,
    // a 50-pixel step 14.
    const float q = juce::jmin (14.0f, 0.3f * stepW);
    const float e = grid.getY() + rowH * 0.5f + 3.0f;

    juce::Graphics::ScopedSaveState saved (g);
    // The arc of the last step is centred on the grid's right edge, so its outer half is cut off
    // here. The saved state removes the clip again before the other lanes are painted.
    g.reduceClipRegion (grid.toNearestInt());
    g.setColour (getPalette()[8]);

    for (int i = 0; i < length; ++i)
    {
        if (cellOf (pattern.ties[page][i]) == 0)
            continue;

        // The arc spans the border between step i and the next one. Its control point is 9 pixels
        // up, so the curve itself rises 4.5.
        const float f = grid.getX() + (float) (i + 1) * stepW;
        juce::Path arc;
        arc.startNewSubPath (f - q, e);
        arc.quadraticTo (f, e - 9.0f, f + q, e);
        g.strokePath (arc, juce::PathStrokeType (1.2f));
    }
}

//==============================================================================
void SeqPanel::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == &chainLabel)
    {
        processor.sequencer.clearChain();
        refreshSlots();
        return;
    }

    if (e.eventComponent != this)
        return;

    const auto grid = getGridArea();

    // Anything left of the grid at lane height counts as the lane's name, not just the text drawn
    // there.
    if (e.position.x < grid.getX() && e.position.y >= grid.getY() && e.position.y < grid.getBottom())
    {
        pressLaneName (e);
        return;
    }

    Cell cell;
    if (cellAt (e.position, cell))
        pressCell (e, cell);
}

void SeqPanel::pressLaneName (const juce::MouseEvent& e)
{
    const float rowH = getGridArea().getHeight() / (float) P::numRows;
    // The same row mapping as in cellAt, without the horizontal test, since the press lies outside
    // the grid.
    const int row = P::synthRow - juce::jlimit (0, P::numRows - 1, (int) ((e.position.y - (float) gridTop) / rowH));

    auto& seq = processor.sequencer;
    if (e.mods.isShiftDown())
        seq.toggleRowSolo (row);
    else
        seq.toggleRowMute (row);

    paintingOn = false;
    repaint();
}

void SeqPanel::pressCell (const juce::MouseEvent& e, Cell cell)
{
    auto& seq = processor.sequencer;
    const auto& pattern = seq.pattern;
    const int page = currentPage();

    // Tested before Ctrl, because JUCE on macOS also reports a Ctrl-click as a popup click; there
    // that press opens the menu.
    if (e.mods.isPopupMenu())
    {
        paintingOn = false;
        cellMenu (cell.row, cell.step).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this)
                                                                               .withMousePosition());
        return;
    }

    if (e.mods.isCtrlDown())
    {
        paintingOn = false;

        if (cell.row == P::synthRow)
        {
            seq.setStepTie (cell.step, cellOf (pattern.ties[page][cell.step]) == 0);
            repaint();
            return;
        }

        // A ratchet drag: nothing changes until the mouse moves.
        dragRow = cell.row;
        dragStep = cell.step;
        ratchetDrag = true;
        // The drag counts from this value. A stored 0 is taken as 1, meaning a single hit.
        dragRatchet = juce::jmax (1, (int) cellOf (pattern.ratchets[page][cell.row][cell.step]));
        return;
    }

    // Read before the write below changes it. An empty cell turns on and a filled one turns off,
    // and that choice then holds for the cells the drag crosses.
    const float level = cellOf (pattern.levels[page][cell.row][cell.step]);
    dragRow = cell.row;
    dragStep = cell.step;
    ratchetDrag = false;
    paintingOn = level < onThreshold;
    seq.setStepLevel (cell.row, cell.step, paintingOn ? drawnLevel : 0.0f);
    dragLevel = paintingOn ? drawnLevel : level;
    dragNote = cellOf (pattern.notes[page][cell.step]);
    repaint();
}

void SeqPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;

    Cell cell;
    // Positions outside the grid are ignored without ending the drag, so it goes on when the mouse
    // comes back in.
    if (cellAt (e.position, cell))
        dragInCell (e, cell);
}

void SeqPanel::dragInCell (const juce::MouseEvent& e, Cell cell)
{
    auto& seq = processor.sequencer;
    const bool sameCell = cell.row == dragRow && cell.step == dragStep;
    // Measured from the press, not from the previous event. The values stored at the press must
    // therefore stay fixed during the drag, or the movement would be added again with every event.
    const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);

    if (ratchetDrag)
    {
        if (sameCell)
        {
            // One hit per 24 pixels, upwards for more. From 1, a drag of 50 pixels up gives -50 /
            // 24 = -2 and so 3 hits; integer division means the first 23 pixels change nothing.
            seq.setStepRatchet (cell.row, cell.step, juce::jlimit (1, 4, dragRatchet - dy / 24));
            repaint();
        }

        return;
    }

    if (! sameCell)
    {
        // Dragging across the grid paints cells on, or off.
        dragRow = cell.row;
        // Remembering the new cell makes the next event inside it count as the same cell, so a
        // painted step can be adjusted without a new press.
        dragStep = cell.step;
        dragLevel = drawnLevel;
        seq.setStepLevel (cell.row, cell.step, paintingOn ? drawnLevel : 0.0f);
        repaint();
        return;
    }

    // The press turned this cell off, so moving within it must not bring it back through the level
    // or pitch drag.
    if (! paintingOn)
        return;

    if (cell.row != P::synthRow || e.mods.isAltDown())
    {
        // Ninety pixels span the full range, so 45 up adds 0.5. The floor of 0.05 keeps the step
        // on.
        seq.setStepLevel (cell.row, cell.step, juce::jlimit (0.05f, 1.0f, dragLevel - (float) dy / 90.0f));
    }
    else
    {
        // Seven pixels make a semitone. From note 12, a drag of 28 up gives 16, which Minor Pent
        // does not contain, so snapToScale returns 15.
        const int target = juce::jlimit (0, 24, juce::roundToInt (dragNote - (float) dy / 7.0f));
        seq.setStepNote (cell.step, (float) snapToScale (target, scaleIndex()));
    }

    repaint();
}

//==============================================================================
juce::PopupMenu SeqPanel::cellMenu (int row, int step)
{
    juce::PopupMenu menu;
    const auto& pattern = processor.sequencer.pattern;
    const int page = currentPage();
    juce::Component::SafePointer<SeqPanel> safe (this);

    // Writes one cell of the page the menu was opened on.
    auto edit = [safe] (auto&& write)
    {
        // The menu is asynchronous, and the panel may have been deleted before an item is chosen.
        if (safe == nullptr)
            return;

        // Writes to the pattern directly with the captured page, because the sequencer's step
        // setters take no page. The change must then be announced by hand through patternChanged.
        write (safe->processor.sequencer.pattern);
        safe->processor.sequencer.patternChanged();
        safe->repaint();
    };

    if (row == P::synthRow)
    {
        menu.addSubMenu ("Note", noteMenu (step));

        const bool tied = cellOf (pattern.ties[page][step]) != 0;
        menu.addItem ("Tie into next step", true, tied, [edit, page, step, tied]
        {
            // Sets the opposite of the state shown when the menu opened, not of the state at the
            // moment of choosing.
            edit ([&] (P& p) { setCell (p.ties[page][step], tied ? 0 : 1); });
        });
    }
    else
    {
        juce::PopupMenu ratchets;
        // A stored 0 is treated as 1, so that "1 (off)" is ticked for it.
        const int current = juce::jmax (1, (int) cellOf (pattern.ratchets[page][row][step]));

        for (int n = 1; n <= 4; ++n)
            ratchets.addItem (juce::String (n) + (n == 1 ? " (off)" : " hits"), true, n == current, [edit, page, row, step, n]
            {
                edit ([&] (P& p) { setCell (p.ratchets[page][row][step], n); });
            });

        menu.addSubMenu ("Ratchet", ratchets);
    }

    juce::PopupMenu probabilities;
    const int probability = cellOf (pattern.probabilities[page][row][step]);

    // A stored probability other than these four leaves the submenu without a tick.
    for (int percent : { 100, 75, 50, 25 })
        probabilities.addItem (juce::String (percent) + "%", true, percent == probability, [edit, page, row, step, percent]
        {
            edit ([&] (P& p) { setCell (p.probabilities[page][row][step], juce::jlimit (0, 100, percent)); });
        });

    menu.addSubMenu ("Probability", probabilities);
    return menu;
}

juce::PopupMenu SeqPanel::noteMenu (int step)
{
    juce::PopupMenu menu;
    const auto& pattern = processor.sequencer.pattern;
    const int page = currentPage();
    // A silent step still holds a note value, so the level decides whether a note is ticked in the
    // menu.
    const bool on = cellOf (pattern.levels[page][P::synthRow][step]) > onThreshold;
    const int note = (int) cellOf (pattern.notes[page][step]);
    const int rootKey = (int) rootNote();
    juce::Component::SafePointer<SeqPanel> safe (this);

    auto choose = [safe, page, step] (int choice)
    {
        if (safe != nullptr)
            safe->applyNoteChoice (page, step, choice);
    };

    // -1 stands for a rest, since 0 is already the root note itself.
    menu.addItem ("Rest", [choose] { choose (-1); });

    // Offers 25 notes, two octaves up from the root with both ends included. They are not limited
    // to the chosen scale, unlike notes drawn by dragging.
    for (int i = 0; i <= 24; ++i)
        menu.addItem (noteName (rootKey + i), true, on && note == i, [choose, i] { choose (i); });

    return menu;
}

void SeqPanel::applyNoteChoice (int page, int step, int choice)
{
    auto& seq = processor.sequencer;

    // setStepLevel and setStepNote take no page. If another slot was selected while the menu was
    // open, the choice is dropped instead of landing in the wrong pattern.
    if (page != currentPage())
        return;

    if (choice < 0)
    {
        seq.setStepLevel (P::synthRow, step, 0.0f);
    }
    else
    {
        // The note is written before the level, so a step that is turned on here already has its
        // new pitch.
        seq.setStepNote (step, (float) juce::jlimit (0, 24, choice));

        // A step that is already on keeps its level; just a silent one gets the default drawing
        // level.
        if (cellOf (seq.pattern.levels[page][P::synthRow][step]) < onThreshold)
            seq.setStepLevel (P::synthRow, step, drawnLevel);
    }

    repaint();
}

//==============================================================================
bool SeqPanel::savePatternTo (const juce::File& chosen)
{
    const auto file = savedFileName (chosen, ".merbeat");
    const auto saved = processor.savePatternFile (file);
    // Reports the name after savedFileName has worked on it, which is the file the save really
    // tried to write.
    if (! saved && showMessage)
        showMessage ("Save pattern", "Pattern not saved - " + saved.problem + "; " + WriteOutcome::keptText (file) + ".");
    return (bool) saved;
}

bool SeqPanel::loadPatternFrom (const juce::File& file)
{
    const auto loaded = processor.loadPatternFile (file);
    if (! loaded && showMessage)
        showMessage ("Load pattern", "Pattern not loaded - " + file.getFileName() + " " + loaded.problem
                                         + "; the pattern and its settings are unchanged.");
    // Runs after failure as well as success, so the controls always end up showing what the
    // sequencer holds.
    refreshSlots();
    repaint();
    return (bool) loaded;
}

void SeqPanel::choosePatternFile (bool saving)
{
    const auto folder = PatternFile::getPatternsFolder (getProductFolder());

    // Kept as a member because the chooser has to stay alive after this method returns, until its
    // asynchronous callback has run.
    patternChooser = std::make_unique<juce::FileChooser> (saving ? "Save pattern" : "Load pattern",
                                                          saving ? folder.getChildFile (PatternFile::defaultFileName) : folder,
                                                          PatternFile::fileWildcard);

    const int chooserFlags = juce::FileBrowserComponent::canSelectFiles
                    | (saving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode);

    juce::Component::SafePointer<SeqPanel> safe (this);
    patternChooser->launchAsync (chooserFlags, [safe, saving] (const juce::FileChooser& chooser)
    {
        const auto file = chooser.getResult();

        // A cancelled chooser returns an empty File, and the panel may have closed in the
        // meantime; in both cases nothing is read or written.
        if (safe == nullptr || file == juce::File())
            return;

        if (saving)
            safe->savePatternTo (file);
        else
            safe->loadPatternFrom (file);
    });
}

//==============================================================================
juce::String SeqPanel::tempoText() const
{
    const auto& recorder = processor.recorder;
    // Once a session tempo is set it takes the place of the panel's own tempo knob in the texts.
    const double bpm = recorder.tempoSet.load() ? recorder.sessionBpm.load()
                                                : (double) processor.parameters.getRawParameterValue ("seq_bpm")->load();
    return plainNumber (bpm);
}

juce::String SeqPanel::sendSheetTitle() const
{
    return "Send " + juce::String (currentLength()) + " steps / " + tempoText() + " BPM";
}

bool SeqPanel::pageHasNotes() const
{
    const auto& pattern = processor.sequencer.pattern;
    const int page = currentPage();
    const int length = currentLength();

    // Looks at the steps within the page's length only: a note left beyond a shortened page does
    // not count.
    for (int row = 0; row < P::numRows; ++row)
        for (int step = 0; step < length; ++step)
            if (cellOf (pattern.levels[page][row][step]) > onThreshold)
                return true;

    return false;
}

void SeqPanel::showSendSheet()
{
    std::vector<PhoneChoiceSheet::Choice> choices;

    for (int n = 1; n <= 4; ++n)
    {
        // A published layer marks the slot as taken, and its choice is disabled. The ids run from
        // 1 to 4, so the callback subtracts 1 to get the slot index.
        const bool occupied = processor.recorder.slots[n - 1].published.load() != nullptr;
        choices.push_back ({ n, "Layer " + juce::String (n) + (occupied ? " (occupied)" : " (empty)"), ! occupied });
    }

    juce::Component::SafePointer<SeqPanel> safe (this);
    PhoneChoiceSheet::show (toLoopButton, sendSheetTitle(), std::move (choices), 0, [safe] (int id)
    {
        if (safe != nullptr)
            safe->sendToLayer (id - 1);
    });
}

void SeqPanel::sendToLayer (int layer)
{
    auto& recorder = processor.recorder;
    const int page = currentPage();
    const int length = currentLength();

    // What the sheet showed may have changed since it opened.
    const bool busy = layer < 0 || layer > 3
                   || recorder.slots[layer].published.load() != nullptr
                   || recorder.captureSlot.load() >= 0
                   || recorder.takeState.load() != 0;

    // Stays false on every path that does not start a capture. The shared exit below then shows
    // statusText, so each branch has to leave its reason there.
    bool armed = false;

    if (busy)
    {
        recorder.statusText = "Choose an empty layer after recording finishes.";
    }
    else if (! pageHasNotes())
    {
        recorder.statusText = "Add notes to the pattern before sending it to a loop.";
    }
    else
    {
        recorder.stopTakePlayer();
        const int source = recorder.includeEnvironment.load() ? 2 : 3;
        const double bpm = processor.parameters.getRawParameterValue ("seq_bpm")->load();
        // The length is passed as units of 16 steps, rounded up: 8, 12 and 16 steps give 1, while
        // 24 and 32 give 2. The exact step count goes along separately.
        armed = recorder.armCapture (layer, source, (length + 15) / 16, bpm, page, length, false, false);
    }

    // Returning here leaves the sequencer switch and the transport as they were; they are started
    // only for a capture that is really armed.
    if (! armed)
    {
        if (showMessage)
            showMessage ("Send to loop", recorder.statusText);
        return;
    }

    if (auto* on = processor.parameters.getParameter ("seq_on"))
    {
        // The gesture calls let a host record the change as one edit. The value is normalised, so
        // 1.0 means on.
        on->beginChangeGesture();
        on->setValueNotifyingHost (1.0f);
        on->endChangeGesture();
    }

    // The PLAY button is not touched here; the next timer tick sees the difference and updates it.
    processor.sequencer.playing.store (true);

    if (recorder.tempoSet.load())
        recorder.transportRunning.store (true);

    recorder.statusText = juce::String ("Rendering pattern ") + slotLetters[page] + " / " + juce::String (length)
                        + " steps at " + tempoText() + " BPM. Starts on the next bar.";

    // Called last, when the capture is armed and the status text is set, so the receiver finds
    // both in place.
    if (onSendToLoop)
        onSendToLoop (layer);
}
