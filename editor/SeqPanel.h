#pragma once

#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/CaptionedKnob.h"
#include "editor/PanelCaption.h"
#include "toolkit/FrameTimer.h"
#include "toolkit/PhoneComboBox.h"

class CorvaneProcessor;

// The SEQUENCER page: the grid of the pattern page being edited, and below it
// a strip of controls: PLAY and ON, the pattern slots A to D with the chain,
// CLEAR, ORBIT, TO LOOP, SAVE PTN and LOAD PTN, and the swing, tempo, root,
// scale and steps settings.
//
// The panel keeps no pattern of its own: every action writes the processor's
// pattern (each write ending in patternChanged, which stores the pattern text
// through the undo manager) and every paint reads it back.
//
// Grid gestures: a press switches a cell on or off and a drag paints the same
// across cells; dragging up on a drum cell raises its level, on a SYNTH cell
// its pitch (snapped to the scale; with alt, its level); ctrl-drag on a drum
// cell sets its ratchet and ctrl-click on a SYNTH cell ties it into the next
// step; the right button opens the note, tie, ratchet and probability menus.
// A click on a lane name mutes the lane, with shift solos it.
//
// Message thread only.
class SeqPanel : public juce::Component,
                 public juce::SettableTooltipClient,
                 private FrameTimer
{
public:
    static constexpr int timerMs = 33;

    // Grid geometry: the lane names left of x 54, the grid from y 26.
    static constexpr int gridLeft = 54;
    static constexpr int gridTop = 26;

    // The level a cell switched on by the mouse gets.
    static constexpr float drawnLevel = 0.85f;

    explicit SeqPanel (CorvaneProcessor& processor);
    ~SeqPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override {}

    // The slot buttons' toggle states, the steps box, CHAIN and the chain
    // text, from the pattern.
    void refreshSlots();

    // The grid's rectangle in panel coordinates.
    juce::Rectangle<float> getGridArea() const;
    // The grid's column of a step of the page shown (empty beyond its length).
    juce::Rectangle<int> stepColumn (int step) const;

    // The cell under a point of the panel: false outside the grid.
    struct Cell
    {
        int row = 0;    // pattern row: 7 the SYNTH lane (top), 0 KICK (bottom)
        int step = 0;
    };
    bool cellAt (juce::Point<float> point, Cell& cell) const;

    // The bounds of a cell as it is drawn (display row = 7 - row).
    juce::Rectangle<float> getCellBounds (int row, int step) const;

    // The right-button menu of a cell. Its choices act on the page current
    // when it was built, and do nothing once the panel is gone.
    juce::PopupMenu cellMenu (int row, int step);

    // The Note submenu of a SYNTH step: "Rest", then the 25 notes from the
    // root up; choosing one calls applyNoteChoice.
    juce::PopupMenu noteMenu (int step);

    // A Note submenu choice for a step of a page: below 0 a rest, else the
    // note 0..24 above the root (switching the step on). Nothing once the
    // current page is no longer that page.
    void applyNoteChoice (int page, int step, int choice);

    // What the pattern-file choosers do with the file picked. A save that
    // fails, or a file that is not loaded, says why in a message; a refused
    // file changes nothing. A name chosen without an extension is saved
    // with ".merbeat".
    bool savePatternTo (const juce::File& chosen);
    bool loadPatternFrom (const juce::File& file);

    // The TO LOOP sheet's title and choices as they read now.
    juce::String sendSheetTitle() const;

    // A layer picked from the TO LOOP sheet (0..3): the pattern render is
    // armed, or the "Send to loop" message tells why not.
    void sendToLayer (int layer);

    // Called with the layer after a successful send to loop.
    std::function<void (int layer)> onSendToLoop;

    // Shows a message box; the default is the framework's asynchronous
    // message box (tests replace it to read the text).
    std::function<void (const juce::String& title, const juce::String& message)> showMessage;

    // The sharp name of a MIDI note with its octave ("C4" for 60); empty
    // outside 0..127.
    static juce::String noteName (int note);

    // The note a pitch drag settles on: the nearest note of the scale (by
    // "seq_scale" index) to the target, searched outwards (lower first) up to
    // 12 semitones within 0..24; the target itself when none fits.
    static int snapToScale (int target, int scaleIndex);

    // The timer's work, run every 33 ms.
    void timerCallback() override;

    //==========================================================================
    juce::TextButton toLoopButton { "TO LOOP" }, playButton { "PLAY" }, onButton { "ON" },
                     clearButton { "CLEAR" }, orbitButton { "ORBIT" }, chainButton { "CHAIN" },
                     savePatternButton { "SAVE PTN" }, loadPatternButton { "LOAD PTN" };
    juce::TextButton slotButtons[4];
    PanelCaption chainLabel;
    std::unique_ptr<juce::FileChooser> patternChooser;
    CaptionedKnob swing, tempo, root;
    PhoneComboBox scaleBox, stepsBox;
    PanelCaption scaleCaption, stepsCaption;

private:
    void buildButtons();
    void buildSettings();
    void layoutStrip();
    int gridHeight() const;
    int currentPage() const;
    int currentLength() const;
    float rootNote() const;
    int scaleIndex() const;
    bool pageHasNotes() const;
    juce::String tempoText() const;

    void showSendSheet();
    void choosePatternFile (bool saving);

    void paintGridLines (juce::Graphics&, juce::Rectangle<float> grid, float stepW, float rowH, int length) const;
    void paintLane (juce::Graphics&, int displayRow, float rowH, int length) const;
    void paintTies (juce::Graphics&, juce::Rectangle<float> grid, float stepW, float rowH, int length) const;

    void pressLaneName (const juce::MouseEvent&);
    void pressCell (const juce::MouseEvent&, Cell);
    void dragInCell (const juce::MouseEvent&, Cell);

    CorvaneProcessor& processor;

    // Grid editing: the cell the current drag works on and what the press
    // found there.
    int dragRow = -1, dragStep = -1;
    bool paintingOn = true;
    bool ratchetDrag = false;
    float dragLevel = drawnLevel;
    float dragNote = 0.0f;
    int dragRatchet = 1;

    int lastPlayingStep = -1;
    int lastPlayingPage = -1;
    int lastGridGeneration = 0;
    uint32_t lastPatternsRead = 0;

    // Destroyed first.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> onAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> scaleAttachment;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SeqPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqPanel)
};
