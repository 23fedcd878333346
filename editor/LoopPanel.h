#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

#include "editor/RecordingDisplay.h"
#include "toolkit/FileExistence.h"
#include "toolkit/FrameTimer.h"
#include "toolkit/PhoneComboBox.h"
#include "toolkit/PhoneSlider.h"

class CorvaneProcessor;

// The LOOPS page: the controls of the loop and take recorder. The user picks
// one of four loop slots, chooses what a loop captures and how long it is,
// records a loop (from the next bar line, from the first note, or of free
// length), switches a layer between its audio and its MIDI, mutes, undoes,
// clears and sets the volume of each layer, records and plays takes, and
// edits a layer's notes and trims it in the recording display.
//
// The panel owns no audio state: everything it changes lives in the
// processor's loop recorder, changed through the slots' and the recorder's
// atomic fields or the recorder's message-thread operations. A 50 ms timer,
// running also while the page is hidden, runs the recorder's housekeeping and
// keeps every caption, enable state and the status line in step.
//
// Message thread only.
class LoopPanel : public juce::Component,
                  public FrameTimer
{
public:
    static constexpr const char* componentId = "loop-panel";
    static constexpr int refreshMs = 50;
    static constexpr double freeLoopSeconds = 30.0;

    // The bars box id of a free loop.
    static constexpr int freeBarsId = 99;

    explicit LoopPanel (CorvaneProcessor& processor);
    ~LoopPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void timerCallback() override;

    // Captions, toggle and enable states, the strips' sliders and the status
    // line brought up to date with the recorder.
    void refreshButtons();

    // The page works on the slot (0..3) and leaves take mode.
    void selectSlot (int slot);

    // PLAY: pauses a playing take, plays the last take in take mode, else
    // starts or pauses the loops.
    void togglePlayback();

    // RECORD: starts a take into the Recordings folder, or stops the one
    // running.
    void toggleTakeRecording();

    // The session-name editor's text made a legal file name of at most 64
    // characters; "Session" when nothing is left.
    juce::String sessionName() const;

    // The local time as "%Y-%m-%d %H-%M-%S".
    static juce::String timestampString();

    // Sessions. saveSession writes the loops, their settings and the patch
    // into a new folder "<name> - <time stamp>" in "Sessions" of the product
    // folder. chooseSession offers the saved sessions in a sheet and loads the
    // chosen one. loadSession reads and checks the whole folder first and
    // changes nothing when any of it is wrong; then it clears the loops,
    // restores the patch and hands the loops to the audio thread. The slots'
    // gains, mutes, MIDI modes and the freeze flags follow once the audio
    // thread has carried that out (the pending restore, applied by the timer;
    // until then the recording and session controls are disabled). A save
    // or a load marks the loops as held by a session (the recorder's
    // holdsUnsavedLoops);
    // saveSession says whether the session was saved.
    bool saveSession();
    void chooseSession();
    void loadSession (const juce::File& folder);
    bool isRestorePending() const noexcept { return restorePending; }

    // The TOOLS sheet for the selected layer and the session.
    void showTools();

    // The sheet that places the first bars of the last take into an empty
    // slot.
    void loopLastTake();

    // TAKES: stops a playing take, else lists the recordings to play one.
    void chooseRecording();

    // The export dialog for the file, which is then copied where the user
    // chose (after a warning when that replaces a file).
    void shareFile (const juce::File& file);

    // How the export dialog is shown: launched as the framework's save
    // dialog, its choice (an invalid File when cancelled) passed on. Tests put
    // their own in its place.
    std::function<void (juce::FileChooser&, std::function<void (const juce::File&)>)> openExportDialog;
    juce::FileChooser* getExportChooser() const noexcept { return exportChooser.get(); }

    // Take mode: PLAY plays the last take and the display shows it.
    void setTakeShown (bool shown);

    // The capture source REC LOOP passes for the source box's choice.
    int captureSource() const;

    int getSelectedSlot() const noexcept { return selectedSlot; }
    bool isTakeShown() const noexcept { return takeShown; }
    RecordingDisplay& getDisplay() noexcept { return display; }
    LoopRecorder& getRecorder() noexcept { return recorder; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }

    // One row of controls per slot.
    struct LayerStrip
    {
        juce::TextButton selectButton, muteButton { "MUTE" }, undoButton { "UNDO" }, clearButton { "X" };
        PhoneSlider gainSlider;
    };

    LayerStrip& getStrip (int slot) noexcept { return strips[(size_t) slot]; }

    // The controls, for the editor, the session and tool sheets, and tests.
    juce::TextButton recLoopButton { "REC LOOP" }, playModeButton { "AUDIO" }, countInButton { "COUNT IN" },
                     snapButton { "SNAP" }, partsButton { "PARTS LIVE" };
    PhoneComboBox sourceBox, barsBox;
    juce::TextButton recordButton { "RECORD" }, shareButton { "SHARE" }, playButton { "PLAY" }, saveButton { "SAVE" },
                     loadButton { "LOAD" }, newButton { "NEW" }, environmentButton { "LIVE" }, takesButton { "TAKES" },
                     toolsButton { "TOOLS" };
    juce::TextEditor sessionNameEditor;

private:
    juce::File productSubfolder (const char* name) const;
    void applyPendingRestore();
    void runTool (int id);
    void exportLayerMidi();
    void placeTake (int choice);
    int placementBars() const;
    void recordLoop();
    void showNewSessionMenu();
    void openNotePicker (int noteOn, int noteOff, int pitch);
    void stopLoopTransport();
    void togglePlayMode();
    bool slotHasNoteOns (int slot) const;
    double sequencerTempo() const;
    void buildStrip (int slot);

    CorvaneProcessor& processor;
    LoopRecorder& recorder;
    RecordingDisplay display;
    bool takeShown = false;

    std::array<LayerStrip, LoopRecorder::numSlots> strips;
    juce::Label statusLabel;

    std::unique_ptr<juce::FileChooser> exportChooser;

    // The pending restore of a loaded session: the slot settings wait for
    // the recorder's change count to reach targetChangeCount.
    int targetChangeCount = 0;
    int selectedSlot = 0;
    int lastCaptureSlot = -1;
    int lastTakeState = LoopRecorder::takeIdle;
    // The last take's file, asked of the disk on a change only (the share
    // button follows it on every tick).
    FileExistence lastTake;
    bool restorePending = false;
    std::array<float, LoopRecorder::numSlots> pendingGain { 0.8f, 0.8f, 0.8f, 0.8f };
    std::array<bool, LoopRecorder::numSlots> pendingMuted {}, pendingMidiMode {};
    std::array<bool, 3> pendingFreeze {};   // drums, synth, world

    JUCE_DECLARE_WEAK_REFERENCEABLE (LoopPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopPanel)
};
