#include "editor/CorvaneEditor.h"

#include "core/CorvaneProcessor.h"
#include "core/UpdateCheck.h"
#include "toolkit/Theme.h"

namespace
{
constexpr int lowestKey = 24;
constexpr int highestKey = 108;

const char* const pageTabTexts[] { "SYNTH", "DRUMS", "SEQUENCER", "MATRIX", "WORLD", "FX", "LOOPS" };
} // namespace

CorvaneEditor::CorvaneEditor (CorvaneProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      osc1Group (p.parameters, "OSC 1"),
      osc2Group (p.parameters, "OSC 2"),
      filterGroup (p.parameters, "FILTER"),
      ampEnvGroup (p.parameters, "AMP ENV"),
      unisonGroup (p.parameters, "UNISON"),
      filterEnvGroup (p.parameters, "FILTER ENV"),
      driftGroup (p.parameters, "DRIFT / VOICE"),
      constellationGroup (p.parameters, "CONSTELLATION"),
      pulseGroup (p.parameters, "PULSE"),
      worldMixGroup (p.parameters, "WORLD MIX"),
      delayGroup (p.parameters, "DELAY"),
      drumsGroup (p.parameters, "DRUMS"),
      reverbGroup (p.parameters, "REVERB / MASTER"),
      orbitGroup (p.parameters, "ORBIT"),
      orbitPanel (p),
      skyPage (p),
      mapStrip (p),
      seqPanel (p),
      keyboard (p.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard),
      drumPads (p.keyboardState),
      rainPanel (p.parameters),
      kitDesigner (p.parameters),
      matrixPanel (p.parameters),
      levelMeter (p)
{
    setLookAndFeel (&lookAndFeel);

    // The framework resolves a font that names no typeface through the
    // process-wide default look and feel, not the component's: while this
    // editor is open, ours is the default, so plain text (text editors, labels,
    // the keyboard's key names) is drawn in the text face.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // Members built before this line (the sky page's text editors) may have
    // resolved a plain font through the framework's own default already; the
    // cache must not keep that face.
    juce::Typeface::clearTypefaceCache();

    // The map strip moves the listener by itself; the sky page shows it.
    mapStrip.onMoved = [this] { skyPage.locationSetFromMap(); };

    buildKeyboard();
    addGroupsToCanvas();
    buildTabs();

    canvas.addAndMakeVisible (skyPage);
    canvas.addAndMakeVisible (mapStrip);
    canvas.addAndMakeVisible (keyboard);
    canvas.addChildComponent (drumPads);
    octaveStrip.setInterceptsMouseClicks (false, false);
    keysLabel.setInterceptsMouseClicks (false, false);
    canvas.addAndMakeVisible (octaveStrip);
    canvas.addAndMakeVisible (keysLabel);

    // The instrument panels show with their pages.
    canvas.addChildComponent (rainPanel);
    canvas.addChildComponent (kitDesigner);
    seqPanel.onSendToLoop = [this] (int layer) { sendSequenceToLoop (layer); };
    canvas.addChildComponent (seqPanel);
    canvas.addChildComponent (matrixPanel);
    canvas.addChildComponent (orbitPanel);

    buildTopBar();

    canvas.setBounds (0, 0, canvasWidth, canvasHeight);
    addAndMakeVisible (canvas);

    applyTheme (processor.parameters.state.getProperty ("nightTheme", true));

    layoutDesktop();
    showPage (synthPage);

    setResizable (true, true);
    setResizeLimits (910, 672, 2600, 1920);
    getConstrainer()->setFixedAspectRatio ((double) canvasWidth / (double) canvasHeight);
    setSize (canvasWidth, canvasHeight);

    startTimer (timerMs);
}

CorvaneEditor::~CorvaneEditor()
{
    stopTimer();

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // Before any child goes: every child is told once, while all of them
    // still exist, that the look and feel it inherited is gone.
    setLookAndFeel (nullptr);
}

//==============================================================================
void CorvaneEditor::buildKeyboard()
{
    keyboard.setAvailableRange (lowestKey, highestKey);
    keyboard.setOctaveForMiddleC (4);

    keyboard.clearKeyMappings();
    for (int i = 0; i < keyMap.length(); ++i)
        keyboard.setKeyPressForNote (juce::KeyPress (keyMap[i], 0, 0), i);

    keyboard.setKeyPressBaseOctave (octave);

    // Key events go to the editor, which hands them on.
    keyboard.setWantsKeyboardFocus (false);
    setWantsKeyboardFocus (true);
}

void CorvaneEditor::addGroupsToCanvas()
{
    for (auto* group : { &osc1Group, &osc2Group, &filterGroup, &ampEnvGroup, &unisonGroup, &filterEnvGroup,
                         &driftGroup, &constellationGroup, &orbitGroup, &pulseGroup, &worldMixGroup,
                         &delayGroup, &drumsGroup, &reverbGroup })
        canvas.addAndMakeVisible (*group);

    pageMembers = {
        { &orbitGroup, orbitPage }, { &orbitPanel, orbitPage },
        { &osc1Group, synthPage }, { &osc2Group, synthPage }, { &filterGroup, synthPage },
        { &ampEnvGroup, synthPage }, { &unisonGroup, synthPage }, { &filterEnvGroup, synthPage },
        { &driftGroup, synthPage }, { &constellationGroup, synthPage },
        { &drumsGroup, drumsPage }, { &kitDesigner, drumsPage },
        { &seqPanel, sequencerPage },
        { &matrixPanel, matrixPage },
        { &pulseGroup, worldPage }, { &worldMixGroup, worldPage }, { &rainPanel, worldPage },
        { &delayGroup, fxPage }, { &reverbGroup, fxPage },
    };
}

void CorvaneEditor::buildTabs()
{
    orbitTab.setComponentID (CorvaneLookAndFeel::tabId);
    orbitTab.setTooltip ("The Orbit oscillator: the solar system run at audio rate");
    orbitTab.onClick = [this] { showPage (orbitPage); };

    for (int j = 0; j < numPageTabs; ++j)
    {
        auto& tab = pageTabs[j];
        tab.setButtonText (pageTabTexts[j]);
        tab.setComponentID (CorvaneLookAndFeel::tabId);
        tab.onClick = [this, j] { showPage (j); };
        canvas.addAndMakeVisible (tab);
    }

    canvas.addAndMakeVisible (orbitTab);
}

void CorvaneEditor::buildTopBar()
{
    canvas.addAndMakeVisible (savePatchButton);
    canvas.addAndMakeVisible (loadPatchButton);

    netButton.setTooltip ("Network transparency: every host this instrument can contact, each with an off switch");
    canvas.addAndMakeVisible (netButton);

    if (auto* mode = processor.parameters.getParameter ("engine_mode"))
    {
        engineModeAttachment = std::make_unique<juce::ParameterAttachment> (*mode, [this] (float value)
        {
            synthButton.setToggleState (value < 0.5f, juce::dontSendNotification);
            drumsButton.setToggleState (value >= 0.5f, juce::dontSendNotification);
        });
        engineModeAttachment->sendInitialUpdate();
        engineMode = processor.parameters.getRawParameterValue ("engine_mode");
    }

    synthButton.setTooltip ("This instance is a synth: the keyboard plays notes");
    drumsButton.setTooltip ("This instance is a drum machine: the keyboard plays the kit");
    canvas.addAndMakeVisible (synthButton);
    canvas.addAndMakeVisible (drumsButton);
    levelMeter.setTooltip ("Output level (red = the ceiling caught a peak)");
    canvas.addAndMakeVisible (levelMeter);
    synthButton.onClick = [this] { setEngineMode (0.0f); };
    drumsButton.onClick = [this] { setEngineMode (1.0f); };

    playButton.setTooltip ("Play/stop the sequencer from anywhere - space bar works too. "
                           "Starting also arms the sequencer so the beat sounds immediately");
    canvas.addAndMakeVisible (playButton);

    orreryButton.setTooltip ("Orrery view: the sky at the centre of the synth page, its dials on two rings around it");
    canvas.addAndMakeVisible (orreryButton);

    tourButton.setTooltip ("A guided tour: the world and the sky play the instrument while you play the keys");
    canvas.addAndMakeVisible (tourButton);

    nightButton.setComponentID ("theme");
    updateButton.setComponentID (CorvaneLookAndFeel::updateNoticeId);
    canvas.addChildComponent (updateButton);

    nightButton.setTooltip ("Day or night: a rose ink by day, a navy ink by night, on the same plate");
    nightButton.onClick = [this] { applyTheme (! isNightTheme()); };
    canvas.addAndMakeVisible (nightButton);

    initButton.setTooltip ("New patch: every parameter back to the Sky-pad default. "
                           "Your sky, location, and patterns stay. Undo with Ctrl-Z");
    canvas.addAndMakeVisible (initButton);
}

void CorvaneEditor::setEngineMode (float mode)
{
    if (engineModeAttachment != nullptr)
        engineModeAttachment->setValueAsCompleteGesture (mode);
}

//==============================================================================
void CorvaneEditor::parentHierarchyChanged()
{
    auto* parent = getParentComponent();
    auto* peer = getPeer();
    const bool windowShows = parent != nullptr ? parent->isShowing() : (peer != nullptr && ! peer->isMinimised());

    if (isVisible() && windowShows)
        grabKeyboardFocus();
}

void CorvaneEditor::paint (juce::Graphics& g)
{
    g.fillAll (getPalette()[2]);
}

void CorvaneEditor::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float s = juce::jmin (w / (float) canvasWidth, h / (float) canvasHeight);

    canvas.setTransform (juce::AffineTransform::scale (s).translated ((w - (float) canvasWidth * s) * 0.5f,
                                                                      (h - (float) canvasHeight * s) * 0.5f));
}

void CorvaneEditor::applyTheme (bool night)
{
    setNightTheme (night);
    lookAndFeel.applyPalette();
    processor.setStateProperty ("nightTheme", night);

    // The button names the theme a click switches to.
    const juce::String themeText (night ? "DAY" : "NIGHT");
    if (nightButton.getButtonText() != themeText)
    {
        nightButton.setButtonText (themeText);
        nightButton.repaint();
    }

    sendLookAndFeelChange();
    repaint();
}

//==============================================================================
void CorvaneEditor::showPage (int page)
{
    currentPage = page;

    for (int j = 0; j < numPageTabs; ++j)
        pageTabs[j].setToggleState (j == page, juce::dontSendNotification);

    orbitTab.setToggleState (page == orbitPage, juce::dontSendNotification);

    for (const auto& member : pageMembers)
        member.component->setVisible (member.page == page);

    if (orreryView)
        layoutDesktop();
}

// The loops page takes over once a pattern render is armed.
void CorvaneEditor::sendSequenceToLoop (int)
{
    showPage (loopsPage);
}

void CorvaneEditor::layoutDesktop()
{
    layoutTopBar();

    const bool orreryActive = orreryView && currentPage == synthPage;
    orreryButton.setToggleState (orreryActive, juce::dontSendNotification);
    canvas.setOrreryState (orreryActive, { 650.0f, 466.0f });
    canvas.repaint();

    for (auto* group : { &osc1Group, &osc2Group, &unisonGroup, &filterGroup, &ampEnvGroup, &filterEnvGroup, &driftGroup })
        if (group->isRingMode())
            group->setRingMode (false, {}, 0.0f, 0.0f, 0.0f, false);

    skyPage.setOrreryLayout (false, {}, {});
    skyPage.setBounds (732, 40, 560, 547);
    mapStrip.setBounds (732, 593, 560, 359);

    keyboard.setBounds (8, 892, 718, 60);
    drumPads.setBounds (8, 892, 718, 60);
    fitKeyWidth();
    updateEngineModeView();

    orreryButton.setBounds (648, 43, 78, 22);
    tourButton.setBounds (578, 43, 64, 22);

    layoutTabStrip();
    layoutPages();
}

void CorvaneEditor::layoutTopBar()
{
    updateButton.setBounds (236, 13, 84, 22);
    synthButton.setBounds (328, 13, 64, 22);
    drumsButton.setBounds (394, 13, 64, 22);
    levelMeter.setBounds (468, 14, 74, 20);
    playButton.setBounds (550, 13, 50, 22);
    initButton.setBounds (606, 13, 40, 22);
    nightButton.setBounds (652, 13, 50, 22);
    netButton.setBounds (784, 13, 46, 22);
    savePatchButton.setBounds (1102, 13, 92, 22);
    loadPatchButton.setBounds (1200, 13, 92, 22);
}

void CorvaneEditor::layoutTabStrip()
{
    juce::Rectangle<int> strip (8, 40, 560, 28);

    auto place = [&strip] (juce::Component& tab)
    {
        tab.setBounds (strip.removeFromLeft (juce::jmin (strip.getWidth(), 66)));
        strip.removeFromLeft (juce::jmin (strip.getWidth(), 4));
    };

    place (pageTabs[synthPage]);
    place (orbitTab);

    for (int j = drumsPage; j < numPageTabs; ++j)
        place (pageTabs[j]);
}

void CorvaneEditor::layoutPages()
{
    osc1Group.setBounds (8, 104, 359, 260);
    osc2Group.setBounds (367, 104, 359, 260);
    filterGroup.setBounds (8, 364, 272, 260);
    ampEnvGroup.setBounds (280, 364, 245, 260);
    unisonGroup.setBounds (525, 364, 201, 260);
    filterEnvGroup.setBounds (8, 624, 229, 262);
    driftGroup.setBounds (243, 624, 357, 262);
    constellationGroup.setBounds (606, 624, 120, 262);
    drumsGroup.setBounds (8, 104, 718, 190);
    kitDesigner.setBounds (8, 300, 718, 586);
    seqPanel.setBounds (8, 74, 718, 812);
    matrixPanel.setBounds (8, 74, 718, 812);
    orbitGroup.setBounds (8, 758, 718, 128);
    orbitPanel.setBounds (8, 78, 718, 670);
    pulseGroup.setBounds (8, 74, 236, 454);
    worldMixGroup.setBounds (250, 74, 476, 454);
    rainPanel.setBounds (8, 534, 718, 352);
    delayGroup.setBounds (8, 74, 718, 403);
    reverbGroup.setBounds (8, 483, 718, 403);
}

// Every white key of the range fits the keyboard's width.
void CorvaneEditor::fitKeyWidth()
{
    int whiteKeys = 0;
    for (int note = lowestKey; note <= highestKey; ++note)
        whiteKeys += juce::MidiMessage::isMidiNoteBlack (note) ? 0 : 1;

    const float width = (float) keyboard.getWidth() / (float) whiteKeys;
    if (width > 0.0f && keyboard.getKeyWidth() != width)
        keyboard.setKeyWidth (width);
}

void CorvaneEditor::updateEngineModeView()
{
    const bool drums = engineMode != nullptr && engineMode->load() > 0.5f;

    if (keyboard.isVisible() == ! drums && drumPads.isVisible() == drums)
        return;

    keyboard.setVisible (! drums);
    octaveStrip.setVisible (! drums);
    keysLabel.setVisible (! drums);
    drumPads.setVisible (drums);
}

//==============================================================================
void CorvaneEditor::timerCallback()
{
    updateEngineModeView();

    if (getUpdateState().load() == updateAvailable && ! updateButton.isVisible())
        showUpdateNotice();

    processor.undoManager.beginNewTransaction();
    updatePlayButton();
}

void CorvaneEditor::showUpdateNotice()
{
    const auto version = getUpdateVersion();
    updateButton.setButtonText ("update " + version);

    juce::String notes;
    {
        const juce::SpinLock::ScopedLockType lock (getUpdateInfoLock());
        notes = getUpdateInfo().notes;
    }

    updateButton.setTooltip ("Meridane " + version + " is available.\n" + notes + "\nClick to open the download page");
    updateButton.setVisible (true);
    canvas.setUpdateShown();
    canvas.repaint();
}

void CorvaneEditor::updatePlayButton()
{
    bool playing = false;

    // On the loops page PLAY stands for the loops and takes.
    if (currentPage == loopsPage)
        playing = processor.recorder.takePlayer.isPlaying() || processor.recorder.transportRunning.load();
    else
        playing = processor.sequencer.playing.load();

    if (playing != playButton.getToggleState())
    {
        playButton.setToggleState (playing, juce::dontSendNotification);
        playButton.setButtonText (playing ? "STOP" : "PLAY");
    }
}

//==============================================================================
CorvaneEditor::Backdrop::Backdrop() = default;

void CorvaneEditor::Backdrop::paint (juce::Graphics& g)
{
    g.fillAll (getPalette()[0]);
    drawGrainTexture (g, getLocalBounds());
}

void CorvaneEditor::Backdrop::setOrreryState (bool active, juce::Point<float> centre)
{
    orreryActive = active;
    orreryCentre = centre;
}

void CorvaneEditor::Backdrop::setUpdateShown()
{
    updateShown = true;
}

//==============================================================================
CorvaneEditor::LevelMeter::LevelMeter (CorvaneProcessor& p) : processor (p)
{
}
