/*
 * Puts a page of controls in front of the processor's recorder: loop slots, takes, saved sessions
 * and exports. A click either writes one of the recorder's atomics, such as mute or gain, or sends
 * it a request, such as clearing a slot or arming a capture. The results are not awaited; a timer
 * polls the recorder, and refreshButtons derives captions, enabled states and the status line from
 * what it finds. Loading a session takes two stages: the layers are handed over first, and their
 * settings follow once the change count shows that the layers have arrived.
 */
#include "editor/LoopPanel.h"

#include "core/CorvaneProcessor.h"
#include "core/Platform.h"
#include "sequencer/FreeFileName.h"
#include "sequencer/SessionFolder.h"
#include "sequencer/StagedFile.h"
#include "sequencer/TakeLoop.h"
#include "toolkit/PhoneChoiceSheet.h"
#include "toolkit/PhoneNotePicker.h"
#include "toolkit/Theme.h"

namespace
{
// Shown in place of the recorder's "armed" message once no slot is capturing; refreshButtons makes
// the exchange.
constexpr const char* loopReadyText = "Loop ready. AUDIO saves CPU; MIDI plays the notes.";
constexpr const char* noTakeText = "Record and stop a take first.";
constexpr const char* noRecordingsText = "Record a performance first.";
constexpr const char* slotTakenText = "Choose an empty layer after recording finishes.";

// Names a layer's stored source for its strip. The numbers are those captureSource returns: 2,
// synth and drums with the environment, has no case of its own and reads "Mix", while 3, the same
// without the environment, reads "Instr".
const char* describeSource (int source)
{
    switch (source)
    {
        case 0: return "Drums";
        case 1: return "Synth";
        case 3: return "Instr";
        default: return "Mix";
    }
}

// Sets a caption only when it changed; a changed caption repaints.
void setCaption (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);
}

// No notification is sent, so a refresh that copies the recorder's state into a button cannot run
// that button's onClick and write the state back.
void setToggle (juce::Button& button, bool on)
{
    button.setToggleState (on, juce::dontSendNotification);
}

// Cuts a slice off the front of an area (left, right or top), never more
// than what is left.
juce::Rectangle<int> sliceLeft (juce::Rectangle<int>& area, int width) { return area.removeFromLeft (juce::jlimit (0, area.getWidth(), width)); }
// Takes from the right edge inwards, so with several calls in a row the first component ends up
// rightmost.
juce::Rectangle<int> sliceRight (juce::Rectangle<int>& area, int width) { return area.removeFromRight (juce::jlimit (0, area.getWidth(), width)); }
juce::Rectangle<int> sliceTop (juce::Rectangle<int>& area, int height) { return area.removeFromTop (juce::jlimit (0, area.getHeight(), height)); }

// Leaves a gap of one pixel on each side. The inset is held to half the slice, so a slice squeezed
// to one pixel or to nothing keeps its size instead of turning negative.
void place (juce::Component& c, juce::Rectangle<int> slice)
{
    c.setBounds (slice.reduced (std::min (1, slice.getWidth() / 2), std::min (1, slice.getHeight() / 2)));
}
} // namespace

// Sets up the widgets, then the callbacks, then the strips, and starts the timer last, so that the
// first tick finds everything in place. Initial values are set without notification; the callbacks
// run for later changes.
LoopPanel::LoopPanel (CorvaneProcessor& p)
    : processor (p),
      recorder (p.recorder),
      display (p.recorder)
{
    setComponentID (componentId);

    recLoopButton.setComponentID ("record-loop");
    countInButton.setClickingTogglesState (true);
    snapButton.setClickingTogglesState (true);
    setToggle (snapButton, true);
    partsButton.setClickingTogglesState (true);
    setToggle (partsButton, true);

    sourceBox.setComponentID ("loop-source");
    // The item ids carry meaning. captureSource subtracts one to get the recorder's source number,
    // so id 1 is drums (0), 2 is synth (1) and 4 is both (3). Ids start at 1 because a combo box
    // uses 0 for "nothing selected".
    sourceBox.setName ("Record loop: source");
    sourceBox.addItem ("Synth + drums", 4);
    sourceBox.addItem ("Synth only", 2);
    sourceBox.addItem ("Drums only", 1);
    sourceBox.setSelectedId (4, juce::dontSendNotification);

    // The id is the number of bars itself, which recordLoop and placementBars read straight from
    // the box. Selecting id 4 below therefore means four bars, not the fourth item.
    for (int n : { 1, 2, 4, 8 })
        barsBox.addItem (juce::String (n) + " bars", n);
    // "Free" has no length, so its id is a marker that recordLoop compares against before it
    // treats an id as a bar count.
    barsBox.addItem ("Free", freeBarsId);
    barsBox.setSelectedId (4, juce::dontSendNotification);

    playButton.setComponentID ("recording-play");
    newButton.setVisible (false);

    // In the text face from the start: a plain font made here, before the
    // editor makes its look and feel the default, would fix the framework's
    // cached default face for the whole process.
    sessionNameEditor.setFont (makeTextFont (15.0f));
    sessionNameEditor.setText ("My session", false);
    sessionNameEditor.setTextToShowWhenEmpty ("Session name", getPalette()[4]);
    sessionNameEditor.setSelectAllWhenFocused (true);

    statusLabel.setFont (makeFont (getFonts().text, 12.0f));
    statusLabel.setJustificationType (juce::Justification::centredLeft);

    sourceBox.setTooltip ("Choose what REC LOOP captures: synth + drums, synth only, or drums only, with effects. Existing loops are excluded. REC TAKE records the full performance.");
    barsBox.setTooltip ("Loop length in 4/4 at the session tempo. Free records from your first note until you press STOP, and takes the tempo from what you played.");
    countInButton.setTooltip ("COUNT IN waits for the next bar. 1ST NOTE waits for you: nothing records until you play, so the loop begins where the music does.");
    partsButton.setTooltip ("Recording a loop silences the live part it captured, so you do not hear it twice. Turn this back on to play over the loop with the same instrument.");
    snapButton.setTooltip ("Dragged notes land on the nearest sixteenth. Off, a note goes exactly where you put it - the recording stays continuous either way.");
    environmentButton.setTooltip ("Optional: include environment in takes and Synth + drums loops. Off prevents layered rain. Saved take playback always silences the live environment.");

    // The callbacks.
    barsBox.onChange = [this]
    {
        display.emptyBars = barsBox.getSelectedId();
        display.refresh();
    };

    countInButton.onClick = [this] { setCaption (countInButton, countInButton.getToggleState() ? "1ST NOTE" : "COUNT IN"); };
    playModeButton.onClick = [this] { togglePlayMode(); };
    recLoopButton.onClick = [this] { recordLoop(); };

    // A seek in the take display turns the page to the take and halts the loops, so that PLAY then
    // means the take. The loop transport is stopped only if a session tempo has been set, the same
    // rule as in stopLoopTransport.
    display.onTakeSeek = [this]
    {
        takeShown = display.showTake = true;
        processor.sequencer.playing.store (false);
        if (recorder.tempoSet.load())
            recorder.transportRunning.exchange (false);
        refreshButtons();
    };

    // The display reports the edit without naming a slot; it belongs to the slot selected when the
    // edit arrives. selectSlot keeps the display's slot equal to the panel's, which is what makes
    // this right.
    display.onNoteEdited = [this] (int noteOn, int noteOff, int pitch, int64_t shift)
    {
        recorder.editMidiNote (selectedSlot, noteOn, noteOff, pitch, shift);
        refreshButtons();
    };

    // The button has already toggled when this runs. Turning the parts on releases synth, drums
    // and world; turning them off freezes synth and drums and leaves the world as it was.
    partsButton.onClick = [this]
    {
        const bool on = partsButton.getToggleState();
        recorder.freezeSynth.exchange (! on);
        recorder.freezeDrums.exchange (! on);
        if (on)
            recorder.freezeWorld.exchange (false);
        refreshButtons();
    };

    snapButton.onClick = [this]
    {
        display.snap = snapButton.getToggleState();
        setCaption (snapButton, display.snap ? "SNAP" : "FREE POS");
    };

    display.onTrim = [this] (double a, double b)
    {
        recorder.trimLoop (selectedSlot, a, b);
        refreshButtons();
    };

    display.onNoteClicked = [this] (int noteOn, int noteOff, int pitch) { openNotePicker (noteOn, noteOff, pitch); };
    recordButton.onClick = [this] { toggleTakeRecording(); };
    playButton.onClick = [this] { togglePlayback(); };

    // This button does not toggle by itself: the recorder's flag is flipped here, and
    // refreshButtons then sets caption and toggle from it. A change made elsewhere, such as by
    // loading a session, shows up the same way.
    environmentButton.onClick = [this]
    {
        const bool now = ! recorder.includeEnvironment.load();
        recorder.includeEnvironment.store (now);
        recorder.statusText = now ? "Environment included in takes and Synth + drums loops."
                                  : "Instrument-only recording; live environment muted during playback.";
        refreshButtons();
    };

    newButton.onClick = [this] { showNewSessionMenu(); };
    saveButton.onClick = [this]
    {
        saveSession();
        refreshButtons();
    };
    loadButton.onClick = [this] { chooseSession(); };
    toolsButton.onClick = [this] { showTools(); };
    takesButton.onClick = [this] { chooseRecording(); };
    shareButton.onClick = [this] { shareFile (recorder.lastTakeFile); };

    // The dialog is held in a replaceable function, so shareFile does not depend on how a file
    // gets chosen. The chooser is passed by reference and the dialog outlasts this call, so the
    // caller has to keep the chooser alive until the answer comes.
    openExportDialog = [] (juce::FileChooser& chooser, std::function<void (const juce::File&)> done)
    {
        chooser.launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::warnAboutOverwriting,
                             [done] (const juce::FileChooser& c) { done (c.getResult()); });
    };

    for (int slot = 0; slot < LoopRecorder::numSlots; ++slot)
        buildStrip (slot);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &sourceBox, &barsBox, &recordButton, &shareButton, &playButton, &saveButton, &loadButton, &newButton,
             &statusLabel, &environmentButton, &sessionNameEditor, &takesButton, &toolsButton, &display,
             &recLoopButton, &playModeButton, &countInButton, &snapButton, &partsButton })
        addAndMakeVisible (c);

    // The loop above made every listed component visible, this one included, so it has to be
    // hidden again. Its onClick stays in use: the tools sheet calls it for "New session".
    newButton.setVisible (false);

    for (auto& strip : strips)
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &strip.selectButton, &strip.muteButton, &strip.undoButton, &strip.clearButton, &strip.gainSlider })
            addAndMakeVisible (c);

    startTimer (refreshMs);
    refreshButtons();
}

// The timer stops first, so no tick can reach a panel that is being taken apart. Dropping the
// chooser then lets go of an export dialog that may still be waiting for an answer.
LoopPanel::~LoopPanel()
{
    stopTimer();
    exportChooser.reset();
}

// Sets up one slot's controls. Mute and gain are written straight into the slot's atomics, while
// undo and clear change which layer the slot holds and so go through the recorder's command queue.
void LoopPanel::buildStrip (int slot)
{
    auto& strip = strips[(size_t) slot];

    strip.selectButton.setComponentID ("loop-capture-" + juce::String (slot));
    strip.selectButton.setTooltip ("Select this layer. RECORD LOOP captures audio and MIDI into the selected slot.");
    strip.clearButton.setTooltip ("Clear this slot. Undo restores it.");

    auto& slider = strip.gainSlider;
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The range has to come before the skew, which is worked out from it. With 0.3 at the middle
    // of the travel, the quiet half gets as much room as 0.3 to 1.5, and the starting value of 0.8
    // sits at about three quarters of the way.
    slider.setRange (0.0, 1.5, 0.001);
    slider.setSkewFactorFromMidPoint (0.3);
    slider.setValue (0.8, juce::dontSendNotification);
    slider.setTooltip ("Loop volume");

    // The click handlers below keep copies of this lambda, so the slot number lives on in them
    // after buildStrip returns.
    auto post = [this, slot] (int type)
    {
        RecorderCommand command;
        command.type = type;
        command.slot = slot;
        recorder.postCommand (command);
    };

    strip.selectButton.onClick = [this, slot] { selectSlot (slot); };
    strip.muteButton.onClick = [this, slot]
    {
        auto& muted = recorder.slots[slot].muted;
        muted.exchange (! muted.load());
        refreshButtons();
    };
    strip.undoButton.onClick = [post] { post (cmdUndoLayer); };
    strip.clearButton.onClick = [post] { post (cmdClearLayer); };
    // The strip is looked up again through its index, since the local references end with this
    // method. refreshButtons moves the slider without notification, so the recorder's gain does
    // not come back here as a user's change.
    slider.onValueChange = [this, slot] { recorder.slots[slot].gain.exchange ((float) strips[(size_t) slot].gainSlider.getValue()); };
}

//==============================================================================
void LoopPanel::paint (juce::Graphics& g)
{
    g.fillAll (getPalette()[2]);
}

// A text editor keeps the colour its text was typed in: a new theme
// recolours the session name and its hint.
void LoopPanel::lookAndFeelChanged()
{
    sessionNameEditor.applyColourToAllText (getLookAndFeel().findColour (juce::TextEditor::textColourId), false);
    sessionNameEditor.setTextToShowWhenEmpty ("Session name", getPalette()[4]);
}

// Lays the page out from top to bottom by cutting rows off one shrinking area. Besides size
// changes it also serves selectSlot: the mute, undo, clear and gain controls of all slots share
// one row, and only the selected slot's are visible and placed.
void LoopPanel::resized()
{
    for (int i = 0; i < LoopRecorder::numSlots; ++i)
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &strips[(size_t) i].muteButton, &strips[(size_t) i].undoButton, &strips[(size_t) i].clearButton,
                 &strips[(size_t) i].gainSlider })
            c->setVisible (i == selectedSlot);

    newButton.setBounds ({});

    // Four pixels of margin on every side. The lower bound of zero covers a panel that has no size
    // yet.
    auto area = juce::Rectangle<int> (4, 4, std::max (0, getWidth() - 8), std::max (0, getHeight() - 8));
    const int W = area.getWidth();

    // The shares are taken from what is left, not from the whole row. With W at 400 the source box
    // gets 160, then a third of 240 is 80, half of 160 is 80, and the play mode button gets the
    // last 80.
    auto row = sliceTop (area, 40);
    place (sourceBox, sliceLeft (row, (40 * W) / 100));
    place (barsBox, sliceLeft (row, row.getWidth() / 3));
    place (snapButton, sliceLeft (row, row.getWidth() / 2));
    place (playModeButton, row);

    row = sliceTop (area, 42);
    place (recordButton, sliceLeft (row, W / 4));
    place (recLoopButton, sliceLeft (row, W / 4));
    place (countInButton, sliceLeft (row, W / 4));
    place (playButton, row);

    // The 250 is the height of everything else: rows of 40, 42, 44, 44, 40 and 32 make 242, and
    // the margins add 8. At a height of 600 the display gets 350. Below 330 it stays at 80 and the
    // bottom rows shrink instead, so a change to a row's height has to be made here too.
    place (display, sliceTop (area, std::max (80, getHeight() - 250)));

    row = sliceTop (area, 44);
    for (auto& strip : strips)
        place (strip.selectButton, sliceLeft (row, W / 4));

    // Fixed widths come off both ends first and the gain slider takes the remainder, so the slider
    // is what absorbs a change in the panel's width.
    row = sliceTop (area, 44);
    auto& strip = strips[(size_t) selectedSlot];
    place (strip.muteButton, sliceLeft (row, 48));
    place (shareButton, sliceRight (row, 56));
    place (strip.clearButton, sliceRight (row, 36));
    place (strip.undoButton, sliceRight (row, 46));
    strip.gainSlider.setBounds (row);

    row = sliceTop (area, 40);
    place (takesButton, sliceLeft (row, 56));
    place (toolsButton, sliceRight (row, 52));
    place (loadButton, sliceRight (row, 44));
    place (saveButton, sliceRight (row, 44));
    sessionNameEditor.setBounds (row.reduced (std::min (2, row.getWidth() / 2), std::min (4, row.getHeight() / 2)));

    row = sliceTop (area, 32);
    place (environmentButton, sliceRight (row, 76));
    place (partsButton, sliceRight (row, 94));
    statusLabel.setBounds (row);
}

//==============================================================================
double LoopPanel::sequencerTempo() const
{
    // The lookup gives null for an unknown parameter id; the tempo then falls back to 120.
    auto* bpm = processor.parameters.getRawParameterValue ("seq_bpm");
    return bpm != nullptr ? (double) bpm->load() : 120.0;
}

// Turns the source box's id into the recorder's source number. "Synth + drums" (id 4) becomes 2
// with the environment included and 3 without it; "Synth only" and "Drums only" become 1 and 0
// whatever the environment setting. The limit also turns an empty selection, id 0, into 0.
int LoopPanel::captureSource() const
{
    const int id = sourceBox.getSelectedId();

    if (id == 4 && recorder.includeEnvironment.load())
        return 2;

    return juce::jlimit (0, 3, id - 1);
}

// The published pointer is loaded once and tested before use, since it is null for an empty slot.
bool LoopPanel::slotHasNoteOns (int slot) const
{
    auto* layer = recorder.slots[slot].published.load();
    return layer != nullptr && layer->midi.hasNoteOns();
}

// A layer without notes has nothing to play as MIDI, so its mode is left alone. The tools sheet
// calls this through onClick, which runs even while the button is disabled, so the enabled state
// set in refreshButtons is not enough by itself.
void LoopPanel::togglePlayMode()
{
    if (slotHasNoteOns (selectedSlot))
    {
        auto& midiMode = recorder.slots[selectedSlot].midiMode;
        midiMode.exchange (! midiMode.load());
    }

    refreshButtons();
}

// Stops the sequencer in every case, but the loop transport only once a session tempo exists. A
// caller that needs the transport stopped regardless has to clear it itself, as loadSession does.
void LoopPanel::stopLoopTransport()
{
    processor.sequencer.playing.store (false);
    if (recorder.tempoSet.load())
        recorder.transportRunning.exchange (false);
}

// The panel's flag decides what PLAY does and says, the display's decides what is drawn. They have
// to change together, or the button would speak of a take while a loop is shown.
void LoopPanel::setTakeShown (bool shown)
{
    takeShown = display.showTake = shown;
}

// Selecting a slot also leaves the take view, so PLAY acts on the loops again. resized runs
// because the selected slot's controls take over the shared row.
void LoopPanel::selectSlot (int slot)
{
    selectedSlot = juce::jlimit (0, LoopRecorder::numSlots - 1, slot);
    display.selectedSlot = selectedSlot;
    setTakeShown (false);
    resized();
    refreshButtons();
}

// One button starts, finishes and cancels. If the selected slot is already capturing, a press
// finishes a free loop, which has no set end, and cancels one of fixed length. Otherwise it arms
// the slot. A capture in another slot does not get this far by the button, because refreshButtons
// disables it then.
void LoopPanel::recordLoop()
{
    takeShown = display.showTake = false;
    // A playing take is stopped before anything is armed, so it does not run on beside the new
    // loop.
    recorder.stopTakePlayer();

    const int source = captureSource();

    if (recorder.captureSlot.load() == selectedSlot)
    {
        RecorderCommand command;
        command.type = recorder.freeCaptureArmed.load() ? cmdFinishCapture : cmdCancelCapture;
        recorder.postCommand (command);
    }
    else if (barsBox.getSelectedId() == freeBarsId)
    {
        recorder.armFreeLoop (selectedSlot, source, freeLoopSeconds);
    }
    else
    {
        const double bpm = sequencerTempo();
        // The toggle picks one of two starts, and the last two arguments are opposites: on waits
        // for the first note, off counts in to the next bar.
        const bool firstNote = countInButton.getToggleState();
        recorder.armCapture (selectedSlot, source, barsBox.getSelectedId(), bpm, -1, 0, ! firstNote, firstNote);
    }

    refreshButtons();
}

// The order of the tests sets the priority. A playing take is stopped first, which works even when
// audio is not running. After the audio test, the take view plays the last take if its file
// exists; failing that, the loops are toggled.
void LoopPanel::togglePlayback()
{
    // A capture counts as well as a finished layer, further down: with every slot still empty, an
    // armed capture is reason enough to let the transport run.
    bool anyLayer = false;
    for (auto& slot : recorder.slots)
        anyLayer = anyLayer || slot.published.load() != nullptr;

    if (recorder.takePlayer.isPlaying())
    {
        recorder.stopTakePlayer();
    }
    else if (! recorder.audioRunning.load())
    {
        // Neither the loops nor a take would move.
        recorder.statusText = LoopRecorder::noAudioText;
    }
    else if (takeShown && recorder.lastTakeFile.existsAsFile())
    {
        stopLoopTransport();
        recorder.playTakeFile (recorder.lastTakeFile, true);
    }
    else if (anyLayer || recorder.captureSlot.load() >= 0)
    {
        // The new state comes from the loop transport alone and is given to the sequencer too, so
        // the two end up equal even if they differed before.
        const bool now = ! recorder.transportRunning.load();
        recorder.transportRunning.exchange (now);
        processor.sequencer.playing.store (now);
        if (recorder.tempoSet.load())
            recorder.transportRunning.store (now);
    }
    else
    {
        recorder.statusText = "Record a loop or a take first.";
    }

    refreshButtons();
}

// Makes the typed name fit for a file name. Characters that file names cannot hold are dropped and
// the length is cut to 64, so " Jam: 1 " becomes "Jam 1". A name with nothing left becomes
// "Session", so the result is never empty.
juce::String LoopPanel::sessionName() const
{
    auto name = juce::File::createLegalFileName (sessionNameEditor.getText().trim()).substring (0, 64);
    return name.isEmpty() ? juce::String ("Session") : name;
}

// Dashes stand where a clock would have colons, which some file systems refuse. The parts run from
// year to second, so names with the same beginning sort by time.
juce::String LoopPanel::timestampString()
{
    return juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
}

// Starts a take when idle and stops it when recording. In the states after recording, while the
// take is being written, a press changes nothing but the view.
void LoopPanel::toggleTakeRecording()
{
    takeShown = display.showTake = true;
    const int state = recorder.takeState.load();

    if (state == LoopRecorder::takeRecording)
    {
        recorder.stopTake();
    }
    else if (state == LoopRecorder::takeIdle && ! recorder.audioRunning.load())
    {
        // What stands in the way first; no folder is made for a take that
        // cannot start.
        recorder.statusText = LoopRecorder::noAudioText;
    }
    else if (state == LoopRecorder::takeIdle)
    {
        const auto file = recorder.makeTakeFile (getProductFolder(), sessionName() + " - " + timestampString());

        // An empty file means that no place for the take could be made, so recording does not
        // start. The tempo passed on is the session's own once it is set, and the sequencer's
        // until then.
        if (file != juce::File())
        {
            const double bpm = recorder.tempoSet.load() ? recorder.sessionBpm.load()
                                                        : sequencerTempo();
            recorder.startTakeRecording (file, processor.getTotalNumOutputChannels(), bpm);
        }
    }

    refreshButtons();
}

void LoopPanel::showNewSessionMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Clear all loops and start a new session");

    // The menu answers later, when the panel may be gone, so the callback holds a weak reference
    // and not this. Closing the menu without a choice gives 0, which the test for 1 turns away.
    juce::WeakReference<LoopPanel> weak (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&newButton), [weak] (int chosen)
    {
        auto* panel = weak.get();
        if (panel == nullptr || chosen != 1)
            return;

        RecorderCommand command;
        command.type = cmdClearAllLayers;
        panel->recorder.postCommand (command);
        panel->stopLoopTransport();
        panel->recorder.statusText = "New session. Set tempo in Sequencer before capturing.";
        panel->refreshButtons();
    });
}

void LoopPanel::openNotePicker (int noteOn, int noteOff, int pitch)
{
    auto* top = getTopLevelComponent();
    if (top == nullptr)
        return;

    juce::WeakReference<LoopPanel> weak (this);
    // The slot is fixed when the picker opens. Selecting another layer before a note is picked
    // cannot send the edit there.
    const int slot = selectedSlot;

    PhoneNotePicker::show (*top, 0, 127, pitch, [weak, slot, noteOn, noteOff] (int note)
    {
        if (auto* panel = weak.get())
        {
            // The note keeps its place: the shift is 0 and only the pitch is new.
            panel->recorder.editMidiNote (slot, noteOn, noteOff, note, 0);
            panel->refreshButtons();
        }
    });
}

//==============================================================================
void LoopPanel::timerCallback()
{
    // The recorder's housekeeping comes first, so the states compared below are those it leaves
    // behind, not those of the tick before.
    recorder.performHousekeeping();

    const int captureSlot = recorder.captureSlot.load();

    // The step from a capturing slot to none is the end of a capture, and the progress tells how
    // it ended: above 0.99 it completed, anything less was cancelled. Slots count from 0, and the
    // message adds one.
    if (lastCaptureSlot >= 0 && captureSlot < 0)
        recorder.statusText = recorder.captureProgress.load() > 0.99f
                                  ? "Loop " + juce::String (lastCaptureSlot + 1) + " ready. Its live sequencer part is frozen."
                                  : juce::String ("Capture cancelled. Previous take preserved.");

    lastCaptureSlot = captureSlot;

    // A take that ends is written out: what was known of its file is asked
    // again.
    const int takeState = recorder.takeState.load();

    // The file answers are dropped only on a change of state, which keeps the refresh on every
    // tick from asking the disk each time.
    if (takeState != lastTakeState)
    {
        lastTakeState = takeState;
        lastTake.forget();
        display.forgetTakeFile();
    }

    // Comes before the refresh below, so the restored settings appear and the buttons unlock in
    // the same tick.
    if (restorePending && recorder.changeCount.load() >= targetChangeCount)
        applyPendingRestore();

    refreshButtons();
}

// Rebuilds everything the page shows from the recorder's present state. It runs on every tick and
// after most clicks, so it must have no effect on the recorder: toggles and sliders are set
// without notification. While a session restore is pending, the controls that could disturb it are
// disabled.
void LoopPanel::refreshButtons()
{
    const int sel = selectedSlot;
    const bool busy = restorePending;
    const int takeState = recorder.takeState.load();
    const int captureSlot = recorder.captureSlot.load();
    const bool takePlaying = recorder.takePlayer.isPlaying();
    auto* selLayer = recorder.slots[sel].published.load();

    // 1, 2: the take buttons.
    setCaption (takesButton, takePlaying ? "STOP" : "TAKES");

    if (takeState == LoopRecorder::takeRecording)
    {
        // A rate that is not known yet counts as 48000, which also avoids a division by zero. At
        // that rate 3,600,000 samples are 75 seconds, shown as "STOP 1:15".
        const double rate = recorder.takeSampleRate > 0.0 ? recorder.takeSampleRate : 48000.0;
        const int seconds = (int) ((double) recorder.takeSamples.load() / rate);
        setCaption (recordButton, "STOP " + juce::String (seconds / 60) + ":" + twoDigits (seconds % 60));
    }
    else
    {
        // States above takeRecording belong to a take still being written. The button then reads
        // "SAVING..." and is disabled below until the state is idle again.
        setCaption (recordButton, takeState > LoopRecorder::takeRecording ? "SAVING..." : "REC TAKE");
    }

    setToggle (recordButton, takeState == LoopRecorder::takeRecording);
    recordButton.setEnabled (takeState == LoopRecorder::takeIdle || takeState == LoopRecorder::takeRecording);

    // 3, 4: REC LOOP and the play mode.
    setCaption (recLoopButton, recorder.freeCaptureArmed.load() ? "STOP LOOP" : captureSlot >= 0 ? "CANCEL LOOP" : "REC LOOP");
    // During a capture the button works only on the slot that is capturing, since there it means
    // stop or cancel.
    recLoopButton.setEnabled (! busy && (captureSlot < 0 || captureSlot == sel));

    setCaption (playModeButton, recorder.slots[sel].midiMode.load() ? "MIDI" : "AUDIO");
    playModeButton.setEnabled (selLayer != nullptr && selLayer->midi.hasNoteOns());

    // 5..9.
    display.refresh();
    playButton.setEnabled (! busy && takeState == LoopRecorder::takeIdle);

    const bool environment = recorder.includeEnvironment.load();
    setCaption (environmentButton, environment ? "ENV ON" : "ENV OFF");
    setToggle (environmentButton, environment);

    shareButton.setEnabled (lastTake.existsAsFile (recorder.lastTakeFile));

    // The caption follows the same priority as togglePlayback: a playing take, then the take view,
    // then the loop transport.
    setCaption (playButton, takePlaying ? "PAUSE TAKE" : takeShown ? "PLAY TAKE"
                            : recorder.transportRunning.load() ? "PAUSE LOOP" : "PLAY LOOP");

    // 10: the strips.
    for (int i = 0; i < LoopRecorder::numSlots; ++i)
    {
        auto& strip = strips[(size_t) i];
        auto& slot = recorder.slots[i];
        auto* layer = slot.published.load();

        juce::String caption;
        // A capture with no progress yet is armed and waiting. Once it moves, the percentage is
        // cut to a whole number, so 0.5 reads "50% STOP" and 0.999 still reads "99% STOP".
        if (captureSlot == i)
        {
            const float progress = recorder.captureProgress.load();
            caption = progress > 0.0f ? juce::String ((int) (progress * 100.0f)) + "% STOP" : juce::String ("ARMED");
        }
        else if (layer == nullptr)
        {
            caption = juce::String (i + 1) + " EMPTY";
        }
        else
        {
            // A layer with a step count is labelled by its steps, such as "2 16 steps"; one
            // without is labelled by its source, such as "2 Synth".
            caption = juce::String (i + 1) + " "
                      + (layer->sequenceSteps > 0 ? juce::String (layer->sequenceSteps) + " steps" : juce::String (describeSource (layer->source)));
        }

        setCaption (strip.selectButton, caption);
        strip.selectButton.setEnabled (! busy);
        setToggle (strip.selectButton, i == sel);

        setToggle (strip.muteButton, slot.muted.load());
        strip.muteButton.setEnabled (layer != nullptr);
        // Clear needs a layer, but undo stays enabled on an empty slot, because bringing back a
        // cleared loop is one of its uses. Both wait while any slot is capturing.
        strip.clearButton.setEnabled (captureSlot < 0 && layer != nullptr);
        strip.undoButton.setEnabled (captureSlot < 0);
        strip.gainSlider.setValue (slot.gain.load(), juce::dontSendNotification);
    }

    // 11.
    for (auto* b : { &saveButton, &loadButton, &newButton })
        b->setEnabled (! busy && captureSlot < 0);

    // 12..14: the status text.
    auto status = recorder.statusText;

    // These messages describe work that is over once nothing is capturing. Only the local copy is
    // replaced; the recorder's own text stays as it is.
    if (captureSlot < 0)
    {
        if (status.startsWith ("Rendering pattern"))
            status = "Pattern loop ready. Play over it or add another layer.";
        else if (status == LoopRecorder::captureArmedText)
            status = loopReadyText;
    }

    // One frozen part is enough to read "PARTS OFF". The toggle is then off, so the next click
    // turns it on and releases all parts.
    const bool partsOff = recorder.freezeSynth.load() || recorder.freezeDrums.load();
    setCaption (partsButton, partsOff ? "PARTS OFF" : "PARTS LIVE");
    setToggle (partsButton, ! partsOff);

    // The fallbacks run from most to least urgent, and each fills the text only if it is still
    // empty. A message from the recorder therefore wins over all of them.
    if (status.isEmpty() && ! recorder.audioRunning.load())
        status = LoopRecorder::noAudioText;
    if (status.isEmpty() && partsOff)
        status = "Live parts are off - the loop is playing them. PARTS LIVE to play over it.";
    if (status.isEmpty())
        status = "Select a layer, then REC LOOP. REC TAKE records everything.";

    // 15.
    if (recorder.tempoSet.load())
        status = juce::String (recorder.sessionBpm.load()) + " BPM / " + status;

    statusLabel.setText (status, juce::dontSendNotification);
}

//==============================================================================
juce::File LoopPanel::productSubfolder (const char* name) const
{
    // With no product folder the result stays an empty file, so that no path is built on an empty
    // parent and callers can test for it.
    const auto product = getProductFolder();
    return product == juce::File() ? juce::File() : product.getChildFile (name);
}

bool LoopPanel::saveSession()
{
    // A change the audio thread makes while the files are written is not
    // in them.
    const int changes = recorder.changeCount.load();

    // The name is kept twice: as typed in the settings, for the name field after loading, and in
    // its file name form with the time for the folder.
    SessionFolder::Settings settings;
    settings.typedName = sessionNameEditor.getText();
    processor.getStateInformation (settings.patch);
    recorder.statusText = SessionFolder::save (productSubfolder ("Sessions"), sessionName() + " - " + timestampString(),
                                               recorder, settings);

    // The outcome comes back as text, so comparing it with savedText is how success is known. If
    // the count was 12 before writing and 13 after, 12 is stored, and the late change still counts
    // as unsaved. A failed save leaves the stored count alone.
    const bool saved = recorder.statusText == SessionFolder::savedText;
    if (saved)
        recorder.sessionChangeCount = changes;
    return saved;
}

void LoopPanel::chooseSession()
{
    const auto folders = SessionFolder::listFolders (productSubfolder ("Sessions"));

    // Ids are places in the whole list; folders without a description leave
    // gaps.
    std::vector<PhoneChoiceSheet::Choice> choices;
    // If the second of three folders holds no session, the choices carry ids 1 and 3, and id - 1
    // still finds the right folder.
    for (int i = 0; i < folders.size(); ++i)
        if (SessionFolder::holdsSession (folders[i]))
            choices.push_back ({ i + 1, folders[i].getFileName(), true });

    if (choices.empty())
    {
        recorder.statusText = SessionFolder::noSessionText;
        refreshButtons();
        return;
    }

    juce::WeakReference<LoopPanel> weak (this);
    // The callback keeps its own copy of the list, so the ids go on matching even if folders come
    // or go on disk while the sheet is open. The range test turns away an id that names no folder.
    PhoneChoiceSheet::show (*this, "Load a loop session", std::move (choices), 0, [weak, folders] (int id)
    {
        if (auto* panel = weak.get(); panel != nullptr && id >= 1 && id <= folders.size())
            panel->loadSession (folders[id - 1]);
    });
}

// Replaces the loops, the patch and the settings with a saved session. The folder is read
// completely before anything is touched, so a session that cannot be read leaves the current one
// playing.
void LoopPanel::loadSession (const juce::File& folder)
{
    auto loaded = SessionFolder::read (folder);
    if (! loaded.contents)
    {
        if (loaded.refusal.isNotEmpty())
            recorder.statusText = loaded.refusal;
        refreshButtons();
        return;
    }

    auto& session = *loaded.contents;
    // The count has to be read before the first command is posted. Read later, it could already
    // include some of them, and the target would lie beyond what the recorder will reach.
    const int changesBefore = recorder.changeCount.load();
    // Slots without a clip in the session get these defaults, so nothing of the previous session's
    // mix stays on them.
    pendingGain.fill (0.8f);
    pendingMuted.fill (false);
    pendingMidiMode.fill (false);

    // Cleared directly because stopLoopTransport leaves the transport alone when no session tempo
    // is set.
    recorder.transportRunning.exchange (false);
    stopLoopTransport();

    // Every command the queue takes counts one change once the audio thread
    // has carried it out; the pending restore waits for exactly those.
    int accepted = 0;
    RecorderCommand clear;
    clear.type = cmdClearAllLayers;
    if (recorder.postCommand (clear))
        ++accepted;

    processor.setStateInformation (session.patch.getData(), (int) session.patch.getSize());

    for (auto& clip : session.clips)
    {
        // A layer the queue does not take is not counted, so the wait does not depend on a change
        // that will never come.
        if (recorder.handOverLayer (clip.slot, std::move (clip.layer)))
            ++accepted;
        pendingMidiMode[(size_t) clip.slot] = clip.midiMode;
        pendingGain[(size_t) clip.slot] = clip.gain;
        pendingMuted[(size_t) clip.slot] = clip.muted;
    }

    // Drums, synth, world: applyPendingRestore reads the three by position, so the order must be
    // the same in both places.
    pendingFreeze = { session.freezeDrums, session.freezeSynth, session.freezeWorld };
    setTakeShown (false);
    recorder.includeEnvironment.store (session.includeEnvironment);
    // With a count of 20, an accepted clear and three accepted layers, the target is 24. Storing
    // it as the session's count as well means that the load itself does not look like an unsaved
    // change.
    targetChangeCount = changesBefore + accepted;
    recorder.sessionChangeCount = targetChangeCount;
    // From here until the timer sees the target count, the settings wait. Applied at once, they
    // would land on the old loops, which play on until the audio thread has carried out the
    // commands.
    restorePending = true;
    sessionNameEditor.setText (session.name, false);
    recorder.statusText = SessionFolder::loadedText;
    refreshButtons();
}

// The second stage of loadSession, run by the timer. Every slot is written, with or without a
// clip, and clearing the flag lets the next refresh enable the buttons again.
void LoopPanel::applyPendingRestore()
{
    for (int i = 0; i < LoopRecorder::numSlots; ++i)
    {
        auto& slot = recorder.slots[i];
        slot.gain.exchange (pendingGain[(size_t) i]);
        slot.muted.exchange (pendingMuted[(size_t) i]);
        slot.midiMode.exchange (pendingMidiMode[(size_t) i]);
    }
    recorder.freezeDrums.exchange (pendingFreeze[0]);
    recorder.freezeSynth.exchange (pendingFreeze[1]);
    recorder.freezeWorld.exchange (pendingFreeze[2]);
    restorePending = false;
}

//==============================================================================
void LoopPanel::showTools()
{
    const auto slotText = " (slot " + juce::String (selectedSlot + 1) + ")";
    const auto environment = juce::String ("Include environment: ") + (recorder.includeEnvironment.load() ? "ON" : "OFF");

    // The ids are the case numbers in runTool, so a tile added or moved here needs its match
    // there.
    std::vector<PhoneChoiceSheet::Choice> choices {
        { 1, "Listen to recordings", true },    { 2, "Save session", true },
        { 3, "Load session", true },            { 4, "New session", true },
        { 5, "Undo" + slotText, true },         { 6, "Clear" + slotText, true },
        { 7, "Audio / MIDI playback", true },   { 8, environment, true },
        { 9, "Loop the last take", true },      { 10, "Share take MIDI", true },
        { 11, "Share this layer's MIDI", true }, { 12, "Mute / unmute this layer", true }
    };

    juce::WeakReference<LoopPanel> weak (this);
    PhoneChoiceSheet::show (*this, "Layer " + juce::String (selectedSlot + 1) + " tools", std::move (choices), 0, [weak] (int id)
    {
        if (auto* panel = weak.get())
            panel->runTool (id);
    });
}

void LoopPanel::runTool (int id)
{
    // The slot the page works on when the tile is picked.
    const auto post = [this] (int type)
    {
        RecorderCommand command;
        command.type = type;
        command.slot = selectedSlot;
        recorder.postCommand (command);
    };

    // Several tiles call a button's own onClick, so the tile and the button share one handler. An
    // id without a case does nothing beyond the refresh below.
    switch (id)
    {
        case 1:  chooseRecording(); break;
        case 2:  saveSession(); break;
        case 3:  chooseSession(); break;
        case 4:  newButton.onClick(); break;
        case 5:  post (cmdUndoLayer); break;
        case 6:  post (cmdClearLayer); break;
        case 7:  playModeButton.onClick(); break;
        case 8:  environmentButton.onClick(); break;
        case 9:  loopLastTake(); break;
        // A take's notes lie beside its audio under the same name with the ending .mid. If there
        // is no such file, shareFile returns without opening a dialog.
        case 10: shareFile (recorder.lastTakeFile.withFileExtension (".mid")); break;
        case 11: exportLayerMidi(); break;
        case 12: strips[(size_t) selectedSlot].muteButton.onClick(); break;
        default: break;
    }
    refreshButtons();
}

// The MIDI is first written into the Exports folder, then offered for copying elsewhere, so that
// file remains even if the dialog is cancelled. An empty slot or a missing product folder ends it
// before anything is created.
void LoopPanel::exportLayerMidi()
{
    const auto* layer = recorder.slots[selectedSlot].published.load();
    const auto folder = productSubfolder ("Exports");
    if (layer == nullptr || folder == juce::File())
        return;

    folder.createDirectory();
    const auto file = firstFreeChild (folder, "Layer " + juce::String (selectedSlot + 1), ".mid");
    if (const auto saved = layer->midi.writeMidiFile (file, layer->sampleRate, layer->bpm); ! saved)
        recorder.statusText = "Could not export the layer's MIDI: " + saved.problem + ".";
    else
        shareFile (file);
}

void LoopPanel::shareFile (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return;

    // The chooser is a member because the dialog runs on after this method returns. Its filter is
    // taken from the file's own ending, such as "*.wav" or "*.mid".
    exportChooser = std::make_unique<juce::FileChooser> ("Export performance", file, "*" + file.getFileExtension());

    juce::WeakReference<LoopPanel> weak (this);
    openExportDialog (*exportChooser, [weak, file] (const juce::File& chosen)
    {
        // Cancelling gives no file. The copy replaces the chosen file only
        // once it is whole; a failed one leaves it and says why.
        auto* panel = weak.get();
        // Choosing the source file itself counts as nothing to do, since the file is already
        // there.
        if (panel == nullptr || chosen == juce::File() || chosen == file)
            return;

        if (const auto copied = StagedFile::copyFile (file, chosen); ! copied)
        {
            panel->recorder.statusText = "Could not export " + chosen.getFileName() + ": " + copied.problem + ".";
            panel->refreshButtons();
        }
    });
}

//==============================================================================
int LoopPanel::placementBars() const
{
    // The ids 1, 2, 4 and 8 pass through unchanged. The id for "Free" is not a length, and a take
    // needs one, so the limit keeps whatever it is between 1 and 8.
    return juce::jlimit (1, 8, barsBox.getSelectedId());
}

void LoopPanel::loopLastTake()
{
    if (! recorder.lastTakeFile.existsAsFile())
    {
        recorder.statusText = noTakeText;
        refreshButtons();
        return;
    }

    std::vector<PhoneChoiceSheet::Choice> choices;
    for (int i = 0; i < LoopRecorder::numSlots; ++i)
    {
        // Occupied layers stay in the list so the numbering is complete, but they are not offered
        // as a place for the take.
        const bool occupied = recorder.slots[i].published.load() != nullptr;
        choices.push_back ({ i + 1, "Layer " + juce::String (i + 1) + (occupied ? " (occupied)" : " (empty)"), ! occupied });
    }

    juce::WeakReference<LoopPanel> weak (this);
    PhoneChoiceSheet::show (*this, "Loop take / " + juce::String (placementBars()) + " bars", std::move (choices), 0, [weak] (int id)
    {
        if (auto* panel = weak.get(); panel != nullptr && id >= 1 && id <= LoopRecorder::numSlots)
            panel->placeTake (id);
    });
}

// Puts the start of the last take into a slot as a loop. The choice counts from 1 and the slot
// from 0. Everything the sheet showed is looked at again here, because the recorder went on
// working while it was open.
void LoopPanel::placeTake (int choice)
{
    const double candidate = sequencerTempo();
    const int bars = placementBars();
    const int slot = choice - 1;
    // Runs before the take file and the capture slot are read, so both are up to date when tested.
    recorder.performHousekeeping();

    const auto take = recorder.lastTakeFile;
    if (recorder.captureSlot.load() >= 0 || ! take.existsAsFile())
        return;

    // The sheet was opened a while ago: a capture may have filled the slot
    // since, and placing the take now would throw that loop away.
    if (recorder.slots[slot].published.load() != nullptr)
    {
        recorder.statusText = slotTakenText;
        refreshButtons();
        return;
    }

    // A set session tempo is used as it is, which keeps the new loop in step with the others.
    // Without one, the sequencer's tempo is used, held between 20 and 400.
    const double tempo = recorder.tempoSet.load() ? recorder.sessionBpm.load() : juce::jlimit (20.0, 400.0, candidate);
    auto layer = makeTakeLoop (take, bars, tempo, recorder);
    if (layer == nullptr)
        return;

    if (recorder.replaceLayer (slot, std::move (layer)))
    {
        recorder.statusText = "Take placed in slot " + juce::String (choice) + " (first " + juce::String (bars) + " bars). Press PLAY.";
        // Selecting the slot also leaves the take view, and that is what makes the PLAY in the
        // message start the loop instead of the take.
        selectSlot (slot);
    }
    refreshButtons();
}

void LoopPanel::chooseRecording()
{
    // While a take plays, the button that leads here reads "STOP", so the press ends playback and
    // opens no list.
    if (recorder.takePlayer.isPlaying())
    {
        recorder.stopTakePlayer();
        refreshButtons();
        return;
    }

    const auto folder = productSubfolder ("Recordings");
    // A missing folder gives an empty list, which ends in the same message as a folder without
    // recordings. Sorting comes before the ids are given out, since an id is a place in the sorted
    // list.
    auto files = folder == juce::File() ? juce::Array<juce::File>() : folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    SessionFolder::sortNewestFirst (files);

    if (files.isEmpty())
    {
        recorder.statusText = noRecordingsText;
        refreshButtons();
        return;
    }

    std::vector<PhoneChoiceSheet::Choice> choices;
    for (int i = 0; i < files.size(); ++i)
        choices.push_back ({ i + 1, files[i].getFileNameWithoutExtension(), true });

    juce::WeakReference<LoopPanel> weak (this);
    PhoneChoiceSheet::show (*this, "Listen to a recording", std::move (choices), 0, [weak, files] (int id)
    {
        auto* panel = weak.get();
        if (panel == nullptr || id < 1 || id > files.size())
            return;

        // The loops are stopped before the take starts, so the two are not heard over each other,
        // and the take view makes the play button speak of the take.
        panel->setTakeShown (true);
        panel->stopLoopTransport();
        panel->recorder.playTakeFile (files[id - 1], true);
        panel->refreshButtons();
    });
}
