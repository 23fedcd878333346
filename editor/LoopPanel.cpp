#include "editor/LoopPanel.h"

#include "core/CorvaneProcessor.h"
#include "core/Platform.h"
#include "toolkit/PhoneNotePicker.h"
#include "toolkit/Theme.h"

namespace
{
constexpr const char* loopReadyText = "Loop ready. AUDIO saves CPU; MIDI plays the notes.";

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

void setToggle (juce::Button& button, bool on)
{
    button.setToggleState (on, juce::dontSendNotification);
}

// Cuts a slice off the front of an area (left, right or top), never more
// than what is left.
juce::Rectangle<int> sliceLeft (juce::Rectangle<int>& area, int width) { return area.removeFromLeft (juce::jlimit (0, area.getWidth(), width)); }
juce::Rectangle<int> sliceRight (juce::Rectangle<int>& area, int width) { return area.removeFromRight (juce::jlimit (0, area.getWidth(), width)); }
juce::Rectangle<int> sliceTop (juce::Rectangle<int>& area, int height) { return area.removeFromTop (juce::jlimit (0, area.getHeight(), height)); }

void place (juce::Component& c, juce::Rectangle<int> slice)
{
    c.setBounds (slice.reduced (std::min (1, slice.getWidth() / 2), std::min (1, slice.getHeight() / 2)));
}
} // namespace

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
    sourceBox.setName ("Record loop: source");
    sourceBox.addItem ("Synth + drums", 4);
    sourceBox.addItem ("Synth only", 2);
    sourceBox.addItem ("Drums only", 1);
    sourceBox.setSelectedId (4, juce::dontSendNotification);

    for (int n : { 1, 2, 4, 8 })
        barsBox.addItem (juce::String (n) + " bars", n);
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
        display.repaint();
    };

    countInButton.onClick = [this] { setCaption (countInButton, countInButton.getToggleState() ? "1ST NOTE" : "COUNT IN"); };
    playModeButton.onClick = [this] { togglePlayMode(); };
    recLoopButton.onClick = [this] { recordLoop(); };

    display.onTakeSeek = [this]
    {
        takeShown = display.showTake = true;
        processor.sequencer.playing.store (false);
        if (recorder.tempoSet.load())
            recorder.transportRunning.exchange (false);
        refreshButtons();
    };

    display.onNoteEdited = [this] (int noteOn, int noteOff, int pitch, int64_t shift)
    {
        recorder.editMidiNote (selectedSlot, noteOn, noteOff, pitch, shift);
        refreshButtons();
    };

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

    environmentButton.onClick = [this]
    {
        const bool now = ! recorder.includeEnvironment.load();
        recorder.includeEnvironment.store (now);
        recorder.statusText = now ? "Environment included in takes and Synth + drums loops."
                                  : "Instrument-only recording; live environment muted during playback.";
        refreshButtons();
    };

    newButton.onClick = [this] { showNewSessionMenu(); };

    for (int slot = 0; slot < LoopRecorder::numSlots; ++slot)
        buildStrip (slot);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &sourceBox, &barsBox, &recordButton, &shareButton, &playButton, &saveButton, &loadButton, &newButton,
             &statusLabel, &environmentButton, &sessionNameEditor, &takesButton, &toolsButton, &display,
             &recLoopButton, &playModeButton, &countInButton, &snapButton, &partsButton })
        addAndMakeVisible (c);

    newButton.setVisible (false);

    for (auto& strip : strips)
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &strip.selectButton, &strip.muteButton, &strip.undoButton, &strip.clearButton, &strip.gainSlider })
            addAndMakeVisible (c);

    startTimer (refreshMs);
    refreshButtons();
}

LoopPanel::~LoopPanel()
{
    stopTimer();
}

void LoopPanel::buildStrip (int slot)
{
    auto& strip = strips[(size_t) slot];

    strip.selectButton.setComponentID ("loop-capture-" + juce::String (slot));
    strip.selectButton.setTooltip ("Select this layer. RECORD LOOP captures audio and MIDI into the selected slot.");
    strip.clearButton.setTooltip ("Clear this slot. Undo restores it.");

    auto& slider = strip.gainSlider;
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 1.5, 0.001);
    slider.setSkewFactorFromMidPoint (0.3);
    slider.setValue (0.8, juce::dontSendNotification);
    slider.setTooltip ("Loop volume");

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

void LoopPanel::resized()
{
    for (int i = 0; i < LoopRecorder::numSlots; ++i)
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &strips[(size_t) i].muteButton, &strips[(size_t) i].undoButton, &strips[(size_t) i].clearButton,
                 &strips[(size_t) i].gainSlider })
            c->setVisible (i == selectedSlot);

    newButton.setBounds ({});

    auto area = juce::Rectangle<int> (4, 4, std::max (0, getWidth() - 8), std::max (0, getHeight() - 8));
    const int W = area.getWidth();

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

    place (display, sliceTop (area, std::max (80, getHeight() - 250)));

    row = sliceTop (area, 44);
    for (auto& strip : strips)
        place (strip.selectButton, sliceLeft (row, W / 4));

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
    auto* bpm = processor.parameters.getRawParameterValue ("seq_bpm");
    return bpm != nullptr ? (double) bpm->load() : 120.0;
}

int LoopPanel::captureSource() const
{
    const int id = sourceBox.getSelectedId();

    if (id == 4 && recorder.includeEnvironment.load())
        return 2;

    return juce::jlimit (0, 3, id - 1);
}

bool LoopPanel::slotHasNoteOns (int slot) const
{
    auto* layer = recorder.slots[slot].published.load();
    return layer != nullptr && layer->midi.hasNoteOns();
}

void LoopPanel::togglePlayMode()
{
    if (slotHasNoteOns (selectedSlot))
    {
        auto& midiMode = recorder.slots[selectedSlot].midiMode;
        midiMode.exchange (! midiMode.load());
    }

    refreshButtons();
}

void LoopPanel::stopLoopTransport()
{
    processor.sequencer.playing.store (false);
    if (recorder.tempoSet.load())
        recorder.transportRunning.exchange (false);
}

void LoopPanel::selectSlot (int slot)
{
    selectedSlot = juce::jlimit (0, LoopRecorder::numSlots - 1, slot);
    display.selectedSlot = selectedSlot;
    takeShown = display.showTake = false;
    resized();
    refreshButtons();
}

void LoopPanel::recordLoop()
{
    takeShown = display.showTake = false;
    recorder.takePlayer.stop();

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
        const bool firstNote = countInButton.getToggleState();
        recorder.armCapture (selectedSlot, source, barsBox.getSelectedId(), bpm, -1, 0, ! firstNote, firstNote);
    }

    refreshButtons();
}

void LoopPanel::togglePlayback()
{
    bool anyLayer = false;
    for (auto& slot : recorder.slots)
        anyLayer = anyLayer || slot.published.load() != nullptr;

    if (recorder.takePlayer.isPlaying())
    {
        recorder.takePlayer.stop();
    }
    else if (takeShown && recorder.lastTakeFile.existsAsFile())
    {
        stopLoopTransport();
        recorder.playTakeFile (recorder.lastTakeFile, true);
    }
    else if (anyLayer || recorder.captureSlot.load() >= 0)
    {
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

juce::String LoopPanel::sessionName() const
{
    auto name = juce::File::createLegalFileName (sessionNameEditor.getText().trim()).substring (0, 64);
    return name.isEmpty() ? juce::String ("Session") : name;
}

juce::String LoopPanel::timestampString()
{
    return juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
}

void LoopPanel::toggleTakeRecording()
{
    takeShown = display.showTake = true;
    const int state = recorder.takeState.load();

    if (state == LoopRecorder::takeRecording)
    {
        recorder.stopTake();
    }
    else if (state == LoopRecorder::takeIdle)
    {
        const auto file = recorder.makeTakeFile (getProductFolder(), sessionName() + " - " + timestampString());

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
    const int slot = selectedSlot;

    PhoneNotePicker::show (*top, 0, 127, pitch, [weak, slot, noteOn, noteOff] (int note)
    {
        if (auto* panel = weak.get())
        {
            panel->recorder.editMidiNote (slot, noteOn, noteOff, note, 0);
            panel->refreshButtons();
        }
    });
}

//==============================================================================
void LoopPanel::timerCallback()
{
    recorder.performHousekeeping();

    const int captureSlot = recorder.captureSlot.load();

    if (lastCaptureSlot >= 0 && captureSlot < 0)
        recorder.statusText = recorder.captureProgress.load() > 0.99f
                                  ? "Loop " + juce::String (lastCaptureSlot + 1) + " ready. Its live sequencer part is frozen."
                                  : juce::String ("Capture cancelled. Previous take preserved.");

    lastCaptureSlot = captureSlot;
    refreshButtons();
}

void LoopPanel::refreshButtons()
{
    const int sel = selectedSlot;
    const bool busy = false;
    const int takeState = recorder.takeState.load();
    const int captureSlot = recorder.captureSlot.load();
    const bool takePlaying = recorder.takePlayer.isPlaying();
    auto* selLayer = recorder.slots[sel].published.load();

    // 1, 2: the take buttons.
    setCaption (takesButton, takePlaying ? "STOP" : "TAKES");

    if (takeState == LoopRecorder::takeRecording)
    {
        const double rate = recorder.takeSampleRate > 0.0 ? recorder.takeSampleRate : 48000.0;
        const int seconds = (int) ((double) recorder.takeSamples.load() / rate);
        setCaption (recordButton, "STOP " + juce::String (seconds / 60) + ":" + twoDigits (seconds % 60));
    }
    else
    {
        setCaption (recordButton, takeState > LoopRecorder::takeRecording ? "SAVING..." : "REC TAKE");
    }

    setToggle (recordButton, takeState == LoopRecorder::takeRecording);
    recordButton.setEnabled (takeState == LoopRecorder::takeIdle || takeState == LoopRecorder::takeRecording);

    // 3, 4: REC LOOP and the play mode.
    setCaption (recLoopButton, recorder.freeCaptureArmed.load() ? "STOP LOOP" : captureSlot >= 0 ? "CANCEL LOOP" : "REC LOOP");
    recLoopButton.setEnabled (! busy && (captureSlot < 0 || captureSlot == sel));

    setCaption (playModeButton, recorder.slots[sel].midiMode.load() ? "MIDI" : "AUDIO");
    playModeButton.setEnabled (selLayer != nullptr && selLayer->midi.hasNoteOns());

    // 5..9.
    display.repaint();
    playButton.setEnabled (! busy && takeState == LoopRecorder::takeIdle);

    const bool environment = recorder.includeEnvironment.load();
    setCaption (environmentButton, environment ? "ENV ON" : "ENV OFF");
    setToggle (environmentButton, environment);

    shareButton.setEnabled (recorder.lastTakeFile.existsAsFile());

    setCaption (playButton, takePlaying ? "PAUSE TAKE" : takeShown ? "PLAY TAKE"
                            : recorder.transportRunning.load() ? "PAUSE LOOP" : "PLAY LOOP");

    // 10: the strips.
    for (int i = 0; i < LoopRecorder::numSlots; ++i)
    {
        auto& strip = strips[(size_t) i];
        auto& slot = recorder.slots[i];
        auto* layer = slot.published.load();

        juce::String caption;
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
            caption = juce::String (i + 1) + " "
                      + (layer->sequenceSteps > 0 ? juce::String (layer->sequenceSteps) + " steps" : juce::String (describeSource (layer->source)));
        }

        setCaption (strip.selectButton, caption);
        strip.selectButton.setEnabled (! busy);
        setToggle (strip.selectButton, i == sel);

        setToggle (strip.muteButton, slot.muted.load());
        strip.muteButton.setEnabled (layer != nullptr);
        strip.clearButton.setEnabled (captureSlot < 0 && layer != nullptr);
        strip.undoButton.setEnabled (captureSlot < 0);
        strip.gainSlider.setValue (slot.gain.load(), juce::dontSendNotification);
    }

    // 11.
    for (auto* b : { &saveButton, &loadButton, &newButton })
        b->setEnabled (! busy && captureSlot < 0);

    // 12..14: the status text.
    auto status = recorder.statusText;

    if (captureSlot < 0)
    {
        if (status.startsWith ("Rendering pattern"))
            status = "Pattern loop ready. Play over it or add another layer.";
        else if (status == LoopRecorder::captureArmedText)
            status = loopReadyText;
    }

    const bool partsOff = recorder.freezeSynth.load() || recorder.freezeDrums.load();
    setCaption (partsButton, partsOff ? "PARTS OFF" : "PARTS LIVE");
    setToggle (partsButton, ! partsOff);

    if (status.isEmpty() && partsOff)
        status = "Live parts are off - the loop is playing them. PARTS LIVE to play over it.";
    if (status.isEmpty())
        status = "Select a layer, then REC LOOP. REC TAKE records everything.";

    // 15.
    if (recorder.tempoSet.load())
        status = juce::String (recorder.sessionBpm.load()) + " BPM / " + status;

    statusLabel.setText (status, juce::dontSendNotification);
}
