/*
 * Builds the instrument's window: the panels lie on one canvas of fixed size, which resized()
 * scales and centres, and the current page decides which of them show. layoutDesktop places them,
 * with the synth page either as a grid or as rings of groups around the sky wheel. Knobs get live
 * values from a snapshot of the processor's effective settings and their conditions from raw
 * parameter values. A timer separates undo steps and brings buttons, held keys and size limits in
 * line with changes made elsewhere. Computer keys arrive at the editor, which passes them to the
 * on-screen keyboard.
 */
#include "editor/CorvaneEditor.h"

#include "core/CorvaneProcessor.h"
#include "core/Platform.h"
#include "core/UpdateCheck.h"
#include "editor/MessageNotice.h"
#include "editor/PatchFile.h"
#include "sequencer/SavedFileName.h"
#include "editor/SliderValueText.h"
#include "toolkit/DeviceImage.h"
#include "toolkit/FontCompat.h"
#include "toolkit/NoteName.h"
#include "toolkit/Theme.h"
#include "toolkit/TimerPhases.h"
#include "toolkit/ViewClock.h"

#include <cmath>

namespace
{
// Both ends are a C, so the range is seven whole octaves and the closing C.
constexpr int lowestKey = 24;
constexpr int highestKey = 108;

// The subtitle of the top bar ends 4 units before the SYNTH button.
constexpr float subtitleRight = 324.0f;

// A text's index is the page number its tab passes to showPage, so the order here has to match the
// page constants. ORBIT has a button of its own and is not in the list.
const char* const pageTabTexts[] { "SYNTH", "DRUMS", "SEQUENCER", "MATRIX", "WORLD", "FX", "LOOPS" };

// The orrery: the sky wheel's centre on the canvas and the two rings of
// groups around it.
const juce::Point<float> orreryCentre { 650.0f, 466.0f };
// Backdrop::drawPlate draws its dashed rings with the same two radii written out as numbers: a
// change here needs the same change there.
constexpr float innerRingRadius = 252.0f, innerRingOffset = 38.0f;
constexpr float outerRingRadius = 346.0f, outerRingOffset = 0.0f;

// A control's share of a ring where it matters most.
constexpr float keyControlRingWeight = 1.35f;
// Passed as the weight of choice rows, which take 1.7 times the share of a plain knob at 1.0.
constexpr float choiceRowWeight = 1.7f;

// Whether a control has an effect, from the plain values of the parameters
// it depends on, read when asked.
class Conditions
{
public:
    // Keeps a reference to the tree, which must outlive this object.
    explicit Conditions (juce::AudioProcessorValueTreeState& s) : state (s) {}

    // A switch's raw value is a float of 0 or 1, so the test sits halfway between.
    EnableCondition on (const juce::String& id) const { return test (id, [] (float v) { return v > 0.5f; }); }
    // Anything within 0.0001 of zero, on either side, counts as zero, so amounts that can be
    // negative work too.
    EnableCondition nonzero (const juce::String& id) const { return test (id, [] (float v) { return std::abs (v) > 0.0001f; }); }
    EnableCondition below (const juce::String& id, float x) const { return test (id, [x] (float v) { return v < x; }); }
    EnableCondition above (const juce::String& id, float x) const { return test (id, [x] (float v) { return v > x; }); }
    // The raw value of a choice parameter is its index as a float; the cast turns it back into a
    // whole number.
    EnableCondition choiceIs (const juce::String& id, int n) const { return test (id, [n] (float v) { return (int) v == n; }); }
    EnableCondition choiceIsNot (const juce::String& id, int n) const { return test (id, [n] (float v) { return (int) v != n; }); }

    // Takes both conditions by value and asks them anew at each call; the second is not asked when
    // the first has settled the answer.
    static EnableCondition both (EnableCondition a, EnableCondition b) { return [a, b] { return a() && b(); }; }
    static EnableCondition either (EnableCondition a, EnableCondition b) { return [a, b] { return a() || b(); }; }

private:
    // The returned function holds the parameter's atomic and the test, not this object, so a
    // Conditions on a build method's stack may go before the controls do. An ID the tree lacks
    // stops a debug build and gives an empty condition otherwise.
    template <typename Test>
    EnableCondition test (const juce::String& id, Test isTrue) const
    {
        auto* value = state.getRawParameterValue (id);
        jassert (value != nullptr);

        if (value == nullptr)
            return {};

        return [value, isTrue] { return isTrue (value->load (std::memory_order_relaxed)); };
    }

    juce::AudioProcessorValueTreeState& state;
};
} // namespace

// The body's order matters: buildGroups sets the ring weights that layoutRing reads, buildTopBar
// loads the orrery choice that layoutDesktop tests, and every child is on the canvas before the
// first layout. The size comes last and brings the first real scaling through resized().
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
      loopPanel (p),
      netPanel (p),
      presetBoxes (p, [this] (const juce::String& text) { skyPage.showStatus (text); }),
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

    // The map names the points it is dragged over and the sky page finds
    // typed places from the place atlas: the engine's thread loads it now,
    // so that no drag or key press here waits for it.
    processor.astro.requestPlaceAtlas();

    buildKeyboard();
    buildGroups();
    addGroupsToCanvas();
    buildTabs();

    canvas.addAndMakeVisible (skyPage);
    canvas.addAndMakeVisible (mapStrip);
    canvas.addAndMakeVisible (keyboard);
    // Added hidden, in the same place as the keyboard: updateEngineModeView shows one of the two.
    canvas.addChildComponent (drumPads);
    // The strip and the label lie over the keys, so mouse clicks must pass through them to the
    // keyboard.
    octaveStrip.setInterceptsMouseClicks (false, false);
    keysLabel.setInterceptsMouseClicks (false, false);
    keysLabel.setJustificationType (juce::Justification::centred);
    keysLabel.setFont (makeCapsFont (10.5f).withExtraKerningFactor (0.08f));
    canvas.addAndMakeVisible (octaveStrip);
    canvas.addAndMakeVisible (keysLabel);

    // The instrument panels show with their pages.
    canvas.addChildComponent (rainPanel);
    canvas.addChildComponent (kitDesigner);
    seqPanel.onSendToLoop = [this] (int layer) { sendSequenceToLoop (layer); };
    canvas.addChildComponent (seqPanel);
    canvas.addChildComponent (matrixPanel);
    canvas.addChildComponent (orbitPanel);
    canvas.addChildComponent (loopPanel);
    canvas.addChildComponent (netPanel);

    buildTopBar();

    // These bounds stay as they are; a resize of the window changes the canvas's transform, so the
    // layout code works in one set of coordinates.
    canvas.setBounds (0, 0, canvasWidth, canvasHeight);
    addAndMakeVisible (canvas);

    // The theme is saved with the state; a state without the property opens in the night theme.
    applyTheme (processor.parameters.state.getProperty ("nightTheme", true));

    // Needed besides showPage, which lays out by itself only while the orrery view is on.
    layoutDesktop();
    showPage (synthPage);

    setResizable (true, true);
    setResizeLimits (sizeLimits.minWidth, sizeLimits.minHeight, sizeLimits.maxWidth, sizeLimits.maxHeight);
    // Holds the window to the canvas's shape, so that scaling normally leaves little or no margin.
    getConstrainer()->setFixedAspectRatio ((double) canvasWidth / (double) canvasHeight);
    setSize (canvasWidth, canvasHeight);

    startTimer (timerMs);

    // The views' timers started one by one while they were built; started
    // again together, those of one interval come due in one wake.
    restartTimersTogether (*this);
}

CorvaneEditor::~CorvaneEditor()
{
    stopTimer();

    // The tour promises that everything it changed comes back: closing the
    // window in the middle of it must not leave its place, moment, masks,
    // Sky amount and reverb mode in the project. Finished while every child
    // it reaches still exists.
    closing = true;

    // The tour reaches into the processor and the children, so it ends here in the destructor's
    // body, before any member is destroyed.
    if (tour != nullptr)
        tour->finish();

    // Each open editor makes its own look and feel the default. Only the one that is still
    // installed is taken down, so closing an older editor leaves a newer one's default in place.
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
    keyboard.setOctaveForMiddleC (middleCOctave);

    // Drops the framework's own key map first. Each character of keyMap then plays the note as
    // many semitones above the base octave's C as its index: the first the C, the second the C
    // sharp.
    keyboard.clearKeyMappings();
    for (int i = 0; i < keyMap.length(); ++i)
        keyboard.setKeyPressForNote (juce::KeyPress (keyMap[i], 0, 0), i);

    keyboard.setKeyPressBaseOctave (octave);

    // Key events go to the editor, which hands them on.
    keyboard.setWantsKeyboardFocus (false);
    setWantsKeyboardFocus (true);
}

// n is 1 or 2 and makes the parameter prefix, "osc1_" or "osc2_", while the settings array counts
// from 0. The second oscillator alone gets live values for Fine and Level, and Ring; the first
// carries Noise and Sub in its place.
void CorvaneEditor::buildOscillatorGroup (SectionComponent& group, int n)
{
    const Conditions c (processor.parameters);
    const juce::String prefix = "osc" + juce::String (n) + "_";
    const bool second = n == 2;
    // Pitch and pulse width have no effect at level 0. Wave and Level carry no condition, so a
    // silent oscillator can be turned up again.
    const auto audible = c.nonzero (prefix + "level");
    const auto oscillator = [this, n]() -> const OscillatorSettings& { return readEffectiveSettings().voice.oscillators[n - 1]; };

    group.addChoice (prefix + "wave", "Wave", choiceRowWeight);
    group.addKnob (prefix + "octave", "Octave", {}, 1.0f, audible);
    group.addKnob (prefix + "semi", "Semi", {}, 1.0f, audible);
    group.addKnob (prefix + "fine", "Fine", second ? LiveValueGetter ([oscillator] { return oscillator().fine; }) : LiveValueGetter(),
                   1.0f, audible);
    // Pulse width matters for the pulse wave alone, so both the level and the wave are asked.
    group.addKnob (prefix + "pw", "PW", [oscillator] { return oscillator().pulseWidth; }, 1.0f,
                   Conditions::both (audible, c.choiceIs (prefix + "wave", OscillatorSettings::pulse)));

    if (second)
    {
        // Ring depends on both oscillators sounding, whichever group shows the knob.
        group.addKnob ("osc_ring", "Ring", {}, 1.0f, Conditions::both (c.nonzero ("osc1_level"), c.nonzero ("osc2_level")));
    }
    else
    {
        group.addKnob ("osc_noise", "Noise");
        group.addKnob ("osc_sub", "Sub");
    }

    group.addKnob (prefix + "level", "Level", second ? LiveValueGetter ([oscillator] { return oscillator().level; }) : LiveValueGetter());
}

void CorvaneEditor::buildGroups()
{
    const Conditions c (processor.parameters);
    // The filter envelope has work to do when it moves either the cutoff or the pitch. The two
    // amounts themselves stay enabled, or an unused envelope could not be brought into use.
    const auto filterEnvelopeUsed = Conditions::either (c.nonzero ("filt_env_amt"), c.nonzero ("pitch_env_amt"));
    const auto delayAudible = Conditions::both (c.on ("dly_on"), c.nonzero ("dly_mix"));
    // The two time knobs count only at the first sync choice, index 0.
    const auto delayFree = Conditions::both (delayAudible, c.choiceIs ("dly_sync", 0));
    const auto reverbAudible = Conditions::both (c.on ("rev_on"), c.nonzero ("rev_mix"));
    // Between 1 and 2, so the condition holds from two voices on.
    const auto moreVoices = c.above ("uni_voices", 1.5f);

    // Turns a pointer to a settings field into a getter: voice (&VoiceSettings::cutoff) gives a
    // function that reads the settings afresh at each call and returns their cutoff. fx below does
    // the same for the effect settings.
    const auto voice = [this] (float VoiceSettings::* field) -> LiveValueGetter
    {
        return [this, field] { return readEffectiveSettings().voice.*field; };
    };
    const auto fx = [this] (float FxSettings::* field) -> LiveValueGetter
    {
        return [this, field] { return readEffectiveSettings().fx.*field; };
    };

    // The list's order gives the numbers: osc1Group is built with 1, osc2Group with 2.
    int n = 1;
    for (auto* group : { &osc1Group, &osc2Group })
        buildOscillatorGroup (*group, n++);

    filterGroup.addChoice ("filt_type", "Type", choiceRowWeight);
    filterGroup.addKnob ("filt_cutoff", "Cutoff", voice (&VoiceSettings::cutoff));
    filterGroup.addKnob ("filt_reso", "Reso", voice (&VoiceSettings::resonance));
    filterGroup.addKnob ("filt_env_amt", "Sweep", voice (&VoiceSettings::envAmount));
    filterGroup.addKnob ("filt_keytrack", "Keytrk");
    filterGroup.addKnob ("filt_drive", "Drive");
    filterGroup.addKnob ("filt_vel_amt", "Vel");

    ampEnvGroup.addKnob ("aenv_attack", "Attack");
    // With sustain at the top the level has nowhere to fall, so there is nothing for the decay to
    // time.
    ampEnvGroup.addKnob ("aenv_decay", "Decay", {}, 1.0f, c.below ("aenv_sustain", 0.999f));
    ampEnvGroup.addKnob ("aenv_sustain", "Sustain");
    ampEnvGroup.addKnob ("aenv_release", "Release");
    ampEnvGroup.addKnob ("amp_dyn", "Dyn");

    unisonGroup.addKnob ("uni_voices", "Voices");
    unisonGroup.addKnob ("uni_detune", "Detune", {}, 1.0f, moreVoices);
    unisonGroup.addKnob ("uni_spread", "Spread", {}, 1.0f, moreVoices);

    filterEnvGroup.addKnob ("fenv_attack", "Attack", {}, 1.0f, filterEnvelopeUsed);
    filterEnvGroup.addKnob ("fenv_decay", "Decay", {}, 1.0f, Conditions::both (filterEnvelopeUsed, c.below ("fenv_sustain", 0.999f)));
    filterEnvGroup.addKnob ("fenv_sustain", "Sustain", {}, 1.0f, filterEnvelopeUsed);
    filterEnvGroup.addKnob ("fenv_release", "Release", {}, 1.0f, filterEnvelopeUsed);
    filterEnvGroup.addKnob ("pitch_env_amt", "Pitch");

    // The rate does nothing unless drift moves the pitch or the cutoff; either amount is enough.
    driftGroup.addKnob ("drift_rate", "Rate", {}, 1.0f, Conditions::either (c.nonzero ("drift_pitch"), c.nonzero ("drift_cutoff")));
    driftGroup.addKnob ("drift_pitch", "Pitch", voice (&VoiceSettings::driftPitch));
    driftGroup.addKnob ("drift_cutoff", "Cutoff", voice (&VoiceSettings::driftCutoff));
    driftGroup.addChoice ("voice_mode", "Mode", choiceRowWeight);
    // Glide is enabled for the choice with index 1 of the voice mode.
    driftGroup.addKnob ("glide_time", "Glide", {}, 1.0f, c.choiceIs ("voice_mode", 1));
    driftGroup.addKnob ("bend_range", "Bend");
    driftGroup.addChoice ("chord_mode", "Chord", choiceRowWeight);
    driftGroup.addKnob ("chord_strum", "Strum", {}, 1.0f, c.choiceIsNot ("chord_mode", 0));

    // The named controls get 1.35 times the usual weight, which layoutRing turns into a wider
    // share of the circle. The weights must be in place before the first ring layout.
    filterGroup.setRingWeights ({ "filt_cutoff", "filt_reso" }, keyControlRingWeight);
    ampEnvGroup.setRingWeights ({ "aenv_attack", "aenv_release" }, keyControlRingWeight);
    unisonGroup.setRingWeights ({ "uni_detune" }, keyControlRingWeight);
    osc1Group.setRingWeights ({ "osc1_level" }, keyControlRingWeight);
    osc2Group.setRingWeights ({ "osc2_level" }, keyControlRingWeight);

    constellationGroup.setStackedLayout();
    constellationGroup.setComponentID ("constellation-controls");
    constellationGroup.addToggle ("const_on", "On");
    constellationGroup.addKnob ("const_blend", "Blend", {}, 1.6f, c.on ("const_on"));
    constellationGroup.addKnob ("const_intensity", "Intensity", {}, 1.6f, c.on ("const_on"));
    constellationGroup.addToggle ("const_hold", "Hold");

    pulseGroup.setStackedLayout();
    // The depth this condition asks for is the PULSE fader of the world mix group below. The rate
    // in Hz also gives way when a tempo sync is chosen.
    pulseGroup.addKnob ("pulse_rate", "Rate Hz", {}, 2.6f, Conditions::both (c.nonzero ("pulse_depth"), c.choiceIs ("pulse_sync", 0)));
    pulseGroup.addChoice ("pulse_sync", "Sync to tempo", 1.0f);
    pulseGroup.addChoice ("pulse_target", "What it moves", 1.0f);

    worldMixGroup.addVSlider ("pulse_depth", "PULSE");
    worldMixGroup.addVSlider ("rain_level", "RAIN");
    worldMixGroup.addVSlider ("storm_level", "STORM");
    worldMixGroup.addVSlider ("quake_level", "QUAKE");
    worldMixGroup.addVSlider ("aux_level", "AUX");
    worldMixGroup.addKnob ("aux_tone", "Aux Tone", {}, 1.0f, c.nonzero ("aux_level"));
    worldMixGroup.addButton ("AUX...", [this] { chooseAuxTexture(); }, {}, 0.8f);
    // The "strike" argument here stands where the AUX button passes an empty one; the last number
    // is the button's weight in its row.
    worldMixGroup.addButton ("STRIKE", [this] { triggerTestLightning(); }, "strike", 1.35f);

    delayGroup.addToggle ("dly_on", "On");
    delayGroup.addChoice ("dly_sync", "Sync", choiceRowWeight);
    delayGroup.addKnob ("dly_time_l", "Time L", fx (&FxSettings::delayTimeL), 1.0f, delayFree);
    delayGroup.addKnob ("dly_time_r", "Time R", fx (&FxSettings::delayTimeR), 1.0f, delayFree);
    delayGroup.addKnob ("dly_feedback", "Feedback", fx (&FxSettings::delayFeedback), 1.0f, delayAudible);
    delayGroup.addKnob ("dly_tone", "Tone", {}, 1.0f, delayAudible);
    // Depends on the switch alone: delayAudible includes the mix itself, so with that condition a
    // mix at 0 would disable the knob needed to raise it.
    delayGroup.addKnob ("dly_mix", "Mix", fx (&FxSettings::delayMix), 1.0f, c.on ("dly_on"));
    delayGroup.addKnob ("dly_cross", "Cross", {}, 1.0f, delayAudible);
    delayGroup.addKnob ("dly_wow", "Wow", {}, 1.0f, delayAudible);

    drumsGroup.addKnob ("drum_level", "Level");
    drumsGroup.addKnob ("drum_tune", "Tune");
    drumsGroup.addKnob ("drum_decay", "Decay");
    drumsGroup.addKnob ("drum_tone", "Tone");

    reverbGroup.addToggle ("rev_on", "On");
    reverbGroup.addChoice ("rev_mode", "Mode", choiceRowWeight);
    reverbGroup.addKnob ("rev_size", "Size", fx (&FxSettings::reverbSize), 1.0f, reverbAudible);
    reverbGroup.addKnob ("rev_predelay", "Predly", {}, 1.0f, reverbAudible);
    reverbGroup.addKnob ("rev_tone", "Tone", {}, 1.0f, reverbAudible);
    // On the switch alone, for the same reason as the delay's mix.
    reverbGroup.addKnob ("rev_mix", "Mix", fx (&FxSettings::reverbMix), 1.0f, c.on ("rev_on"));
    reverbGroup.addKnob ("synth_trim", "Trim");
    reverbGroup.addKnob ("master_gain", "Master");
    reverbGroup.addToggle ("ceiling_on", "Ceil");

    orbitGroup.setComponentID ("orbit-controls");
    orbitGroup.addChoice ("orbit_tonic", "Tonic", 2.1f);
    orbitGroup.addKnob ("orbit_frame", "Frame");
    orbitGroup.addKnob ("orbit_law", "Law");
    orbitGroup.addKnob ("orbit_soften", "Soften");
    orbitGroup.addKnob ("orbit_ecc", "Eccentric");
    orbitGroup.addToggle ("orbit_fold", "Fold");
    orbitGroup.addKnob ("orbit_sky", "Sky");
    orbitGroup.addKnob ("orbit_width", "Width");
}

// Refreshes one shared snapshot and returns a reference to it. The next call overwrites it, so
// callers take the value they want out at once.
const EffectiveSettings::Record& CorvaneEditor::readEffectiveSettings()
{
    processor.effectiveSettings.read (shownSettings);
    return shownSettings;
}

void CorvaneEditor::addGroupsToCanvas()
{
    for (auto* group : { &osc1Group, &osc2Group, &filterGroup, &ampEnvGroup, &unisonGroup, &filterEnvGroup,
                         &driftGroup, &constellationGroup, &orbitGroup, &pulseGroup, &worldMixGroup,
                         &delayGroup, &drumsGroup, &reverbGroup })
        canvas.addAndMakeVisible (*group);

    // Gives each listed component the one page it shows on; showPage walks this table. The sky
    // page, the map strip, the keyboard and the network card are not in it and so keep their
    // visibility on a page change.
    pageMembers = {
        { &orbitGroup, orbitPage }, { &orbitPanel, orbitPage },
        { &osc1Group, synthPage }, { &osc2Group, synthPage }, { &filterGroup, synthPage },
        { &ampEnvGroup, synthPage }, { &unisonGroup, synthPage }, { &filterEnvGroup, synthPage },
        { &driftGroup, synthPage }, { &constellationGroup, synthPage },
        { &presetBoxes.soundOnly, synthPage },
        { &drumsGroup, drumsPage }, { &kitDesigner, drumsPage }, { &presetBoxes.kitOnly, drumsPage },
        { &seqPanel, sequencerPage },
        { &matrixPanel, matrixPage },
        { &loopPanel, loopsPage },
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
        // The lambda below copies j, since the loop variable is gone by the time a tab is clicked.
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
    savePatchButton.onClick = [this] { savePatch(); };
    loadPatchButton.onClick = [this] { loadPatch(); };
    canvas.addAndMakeVisible (savePatchButton);
    canvas.addAndMakeVisible (loadPatchButton);

    netButton.setTooltip ("Network transparency: every host this instrument can contact, each with an off switch");
    netButton.onClick = [this] { toggleNetPanel(); };
    canvas.addAndMakeVisible (netButton);

    if (auto* mode = processor.parameters.getParameter ("engine_mode"))
    {
        // The attachment reports changes from the host and from presets as well as from the
        // buttons. The toggles are set without notification, as showing a value must not set off
        // another change.
        engineModeAttachment = std::make_unique<juce::ParameterAttachment> (*mode, [this] (float value)
        {
            synthButton.setToggleState (value < 0.5f, juce::dontSendNotification);
            drumsButton.setToggleState (value >= 0.5f, juce::dontSendNotification);
        });
        // Calls the function above once, so that the buttons show the present mode before anything
        // changes.
        engineModeAttachment->sendInitialUpdate();
        // The raw value lets updateEngineModeView look at the mode on each tick; it stays null
        // when the parameter does not exist.
        engineMode = processor.parameters.getRawParameterValue ("engine_mode");
    }

    synthButton.setTooltip ("This instance is a synth: the keyboard plays notes");
    drumsButton.setTooltip ("This instance is a drum machine: the keyboard plays the kit");
    canvas.addAndMakeVisible (synthButton);
    canvas.addAndMakeVisible (drumsButton);
    levelMeter.setTooltip ("Output level (red = the ceiling caught a peak)");
    showMessage = [this] (const juce::String& title, const juce::String& message) { showMessageNotice (this, title, message); };
    levelMeter.onClickWithoutAudio = [this] { tellNoAudio(); };
    canvas.addAndMakeVisible (levelMeter);
    // A click only sets the parameter. The buttons light up when the attachment reports the new
    // value, so they show what the parameter holds.
    synthButton.onClick = [this] { setEngineMode (0.0f); };
    drumsButton.onClick = [this] { setEngineMode (1.0f); };

    playButton.setTooltip ("Play/stop the sequencer from anywhere - space bar works too. "
                           "Starting also arms the sequencer so the beat sounds immediately");
    playButton.onClick = [this] { togglePlay(); };
    canvas.addAndMakeVisible (playButton);

    // With this set, a click has already flipped the toggle when onClick runs, so the handler
    // reads the wanted state from the button.
    orreryButton.setClickingTogglesState (true);
    orreryButton.setTooltip ("Orrery view: the sky at the centre of the synth page, its dials on two rings around it");
    orreryButton.onClick = [this] { setOrreryView (orreryButton.getToggleState()); };
    canvas.addAndMakeVisible (orreryButton);

    // A state from before the view existed opens in it, and keeps it.
    orreryView = processor.parameters.state.getProperty ("orreryView", true);
    processor.setStateProperty ("orreryView", orreryView);
    orreryButton.setToggleState (orreryView, juce::dontSendNotification);

    buildTour();
    tourButton.setTooltip ("A guided tour: the world and the sky play the instrument while you play the keys");
    tourButton.onClick = [this] { toggleTour(); };
    canvas.addAndMakeVisible (tourButton);

    nightButton.setComponentID ("theme");
    updateButton.setComponentID (CorvaneLookAndFeel::updateNoticeId);
    updateButton.onClick = [this] { openDownloadPage(); };
    // Hidden until showUpdateNotice finds a newer version.
    canvas.addChildComponent (updateButton);

    nightButton.setTooltip ("Day or night: a rose ink by day, a navy ink by night, on the same plate");
    nightButton.onClick = [this] { applyTheme (! isNightTheme()); };
    canvas.addAndMakeVisible (nightButton);

    initButton.setTooltip ("New patch: every parameter back to the Sky-pad default. "
                           "Your sky, location, and patterns stay. Undo with Ctrl-Z");
    initButton.onClick = [this] { initialisePatch(); };
    canvas.addAndMakeVisible (initButton);

    canvas.addAndMakeVisible (presetBoxes.previous);
    canvas.addAndMakeVisible (presetBoxes.presets);
    canvas.addAndMakeVisible (presetBoxes.next);
    canvas.addChildComponent (presetBoxes.soundOnly);
    canvas.addChildComponent (presetBoxes.kitOnly);
}

//==============================================================================
void CorvaneEditor::savePatch()
{
    // The chooser is a member because the dialog runs on after this method returns and needs its
    // object alive until the answer comes.
    fileChooser = PatchFile::makePatchChooser ("Save Meridane patch", PatchFile::getSaveDialogStart());

    // Turns null when the editor is deleted, so an answer that arrives after the window has closed
    // is dropped.
    juce::Component::SafePointer<CorvaneEditor> safe (this);
    fileChooser->launchAsync (PatchFile::saveChooserFlags, [safe] (const juce::FileChooser& chooser)
    {
        if (safe != nullptr)
            safe->savePatchTo (chooser.getResult());
    });
}

void CorvaneEditor::loadPatch()
{
    fileChooser = PatchFile::makePatchChooser ("Load Meridane patch", PatchFile::getDialogFolder());

    juce::Component::SafePointer<CorvaneEditor> safe (this);
    fileChooser->launchAsync (PatchFile::loadChooserFlags, [safe] (const juce::FileChooser& chooser)
    {
        if (safe != nullptr)
            safe->loadPatchFrom (chooser.getResult());
    });
}

void CorvaneEditor::savePatchTo (const juce::File& file)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    // A cancelled dialog.
    if (file == juce::File())
        return;

    // The dialog asked before replacing the name typed, not the one the
    // extension makes of it.
    const auto target = savedFileName (file, ".meridane");
    // An unchanged name goes ahead, since the dialog has already asked about it. A changed one
    // that meets an existing file stops here with a message.
    if (target != file && target.exists())
    {
        skyPage.showStatus ("patch not saved - " + target.getFileName() + " already exists; choose it by its full name to replace it");
        return;
    }

    writePatch (target, blob);
}

// Success shows nothing; a failure puts the reason and what became of the file on the status line.
void CorvaneEditor::writePatch (const juce::File& file, const juce::MemoryBlock& blob)
{
    const auto saved = PatchFile::write (file, blob);
    if (! saved)
        skyPage.showStatus ("patch not saved - " + saved.problem + "; " + WriteOutcome::keptText (file));
}

// A file that is no patch changes nothing; the status line names it and
// says why.
void CorvaneEditor::loadPatchFrom (const juce::File& file)
{
    // A cancelled dialog.
    if (file == juce::File())
        return;

    // The problem text is worded to follow the file's name, which is why the two are joined by a
    // plain space.
    if (const auto loaded = PatchFile::load (processor, file); ! loaded)
        skyPage.showStatus ("patch not loaded - " + file.getFileName() + " " + loaded.problem + "; the sound is unchanged");
}

void CorvaneEditor::initialisePatch()
{
    // A transaction of its own, so that one undo brings back every parameter together.
    processor.undoManager.beginNewTransaction ("init patch");

    for (auto* p : processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const float value = ranged->getValue(), byDefault = ranged->getDefaultValue();
            // Parameters already at their default are left alone, which spares the host needless
            // notifications. A NaN counts as different.
            if (value != byDefault || std::isnan (value) || std::isnan (byDefault))
                ranged->setValueNotifyingHost (byDefault);
        }
    }

    // Runs within this call, before the timer can begin another transaction and split the reset
    // from its undo step.
    recordParameterChanges();
}

void CorvaneEditor::recordParameterChanges()
{
    // The parameter tree records values in the undo manager when it copies
    // them into the state, on a timer of its own, by which time this
    // editor's timer may have begun another transaction: copied now, the
    // changes belong to the transaction they were made in.
    const juce::ScopedLock sl (processor.stateLock);
    // The copy it returns is not used: the call is made because copyState first writes pending
    // parameter values into the tree.
    processor.parameters.copyState();
}

void CorvaneEditor::stepPreset (int delta)
{
    presetBoxes.stepPreset (delta);
}

// mode is 0 for the synth and 1 for the drums. Setting it as a complete gesture lets a host record
// the click as one automation move.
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
    // Inside a parent, the parent says whether it shows; as a window of its own the editor has no
    // parent, and the peer is asked instead.
    const bool windowShows = parent != nullptr ? parent->isShowing() : (peer != nullptr && ! peer->isMinimised());

    // Keyboard focus can be taken only by a component that is on screen, and without it computer
    // keys would not play.
    if (isVisible() && windowShows)
        grabKeyboardFocus();

    // A new parent may bring another frame, or another screen, and with it other limits.
    fitSizeLimitsToScreen();
}

bool CorvaneEditor::SizeLimits::operator== (const SizeLimits& other) const noexcept
{
    return minWidth == other.minWidth && minHeight == other.minHeight
        && maxWidth == other.maxWidth && maxHeight == other.maxHeight;
}

// aroundEditor is what the window adds to the editor's own size. With a usable width of 1000 and
// 16 around, the editor may be 984 wide, or the default maximum if that is less. An empty area
// gives the default limits.
CorvaneEditor::SizeLimits CorvaneEditor::sizeLimitsWithin (juce::Rectangle<int> usableArea, juce::Point<int> aroundEditor)
{
    SizeLimits limits;

    if (usableArea.isEmpty())
        return limits;

    // The lower bound of 1 keeps both sides positive when the surroundings are larger than the
    // area. The shape test that follows compares products in 64 bits, so no rounded quotient
    // decides which side has to shrink.
    int w = juce::jlimit (1, limits.maxWidth, usableArea.getWidth() - aroundEditor.x);
    int h = juce::jlimit (1, limits.maxHeight, usableArea.getHeight() - aroundEditor.y);

    // The canvas's shape, rounded down so that neither side leaves the area.
    if ((int64_t) w * canvasHeight > (int64_t) h * canvasWidth)
        w = (int) ((int64_t) h * canvasWidth / canvasHeight);
    else
        h = (int) ((int64_t) w * canvasHeight / canvasWidth);

    // Rounding may have taken a side to 0, hence the floor of 1. On a small screen the minimum
    // comes down to the maximum, as a minimum above it could not be met.
    limits.maxWidth = juce::jmax (1, w);
    limits.maxHeight = juce::jmax (1, h);
    limits.minWidth = juce::jmin (limits.minWidth, limits.maxWidth);
    limits.minHeight = juce::jmin (limits.minHeight, limits.maxHeight);
    return limits;
}

void CorvaneEditor::fitSizeLimitsToScreen()
{
    // Only a window on a screen has a screen to keep to.
    auto* peer = getPeer();
    // Called on every tick, also before the editor is in a window.
    if (peer == nullptr)
        return;

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    if (display == nullptr)
        return;

    // Adds up two layers: what the top-level component has beyond the editor, and the native frame
    // outside that. A window of 1020 around an editor of 1000 gives 20, and a frame of 8 on each
    // side makes it 36.
    juce::Point<int> around;

    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
        around = { juce::jmax (0, top->getWidth() - getWidth()), juce::jmax (0, top->getHeight() - getHeight()) };

    // The platform may not know its frame's size; then nothing is added for it.
    if (const auto frame = peer->getFrameSizeIfPresent())
        around += { frame->getLeftAndRight(), frame->getTopAndBottom() };

    // The comparison that follows keeps the timer's repeated calls from setting the same limits,
    // and so the window's bounds, over and over.
    const auto limits = sizeLimitsWithin (display->userArea, around);
    if (limits == sizeLimits)
        return;

    // Also brings a window that is now too large back inside.
    sizeLimits = limits;
    setResizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
}

void CorvaneEditor::paint (juce::Graphics& g)
{
    // The canvas is opaque, but scaled: the framework leaves a transformed
    // child's area to its parent too. Only the margin its scaling leaves is
    // filled, with a pixel's ring inside the canvas's edge (which it may cover
    // only in part, on a display of fractional scale too); a repaint inside
    // the canvas fills nothing here.
    const auto covered = canvas.getLocalBounds().toFloat().transformedBy (canvas.getTransform());
    // Rounded inwards with one pixel more: a canvas from 10.4 to 790.6 excludes 12 to 789, so its
    // partly covered edge pixels still get the fill beneath them.
    const auto left = (int) std::ceil (covered.getX()) + 1, top = (int) std::ceil (covered.getY()) + 1;
    const auto right = (int) std::floor (covered.getRight()) - 1, bottom = (int) std::floor (covered.getBottom()) - 1;

    if (canvas.isVisible() && right > left && bottom > top)
        g.excludeClipRegion ({ left, top, right - left, bottom - top });

    if (! g.isClipEmpty())
        g.fillAll (getPalette()[2]);
}

void CorvaneEditor::resized()
{
    // The smaller of the two ratios fits the whole canvas in. With ratios of 0.80 across and 0.75
    // down, the scale is 0.75 and the width left over is split evenly between left and right.
    const float w = (float) getWidth(), h = (float) getHeight();
    const float s = juce::jmin (w / (float) canvasWidth, h / (float) canvasHeight);

    canvas.setTransform (juce::AffineTransform::scale (s).translated ((w - (float) canvasWidth * s) * 0.5f,
                                                                      (h - (float) canvasHeight * s) * 0.5f));
}

void CorvaneEditor::applyTheme (bool night)
{
    // The theme switches first, because the look and feel and the label's colours are both taken
    // from the palette it selects.
    setNightTheme (night);
    lookAndFeel.applyPalette();
    processor.setStateProperty ("nightTheme", night);
    styleKeysLabel();

    // The button names the theme a click switches to.
    const juce::String themeText (night ? "DAY" : "NIGHT");
    if (nightButton.getButtonText() != themeText)
    {
        nightButton.setButtonText (themeText);
        nightButton.repaint();
    }

    // Sliders rebuild their value boxes on this message, so the long texts are compacted after it;
    // done earlier, the work would be lost.
    sendLookAndFeelChange();
    compactLongSliderTexts (*this);
    repaint();
}

void CorvaneEditor::toggleNetPanel()
{
    netPanel.toggleShown();
}

// The network card stands over the middle of the canvas in both layouts and
// stays in front of what a layout brings forward while it shows.
void CorvaneEditor::placeNetPanel()
{
    netPanel.setBounds (370, 300, 560, 360);

    if (netPanel.isVisible())
        netPanel.toFront (false);
}

//==============================================================================
void CorvaneEditor::showPage (int page)
{
    // Set before anything else, as layoutDesktop below tests it to choose the layout.
    currentPage = page;

    for (int j = 0; j < numPageTabs; ++j)
        pageTabs[j].setToggleState (j == page, juce::dontSendNotification);

    orbitTab.setToggleState (page == orbitPage, juce::dontSendNotification);

    // Works because each component has one entry in the table; with two, the later one would hide
    // what the earlier had shown.
    for (const auto& member : pageMembers)
        member.component->setVisible (member.page == page);

    // With the orrery on, entering or leaving the synth page swaps the whole layout. Otherwise the
    // pages keep the bounds layoutPages gave them and a change of visibility is enough.
    if (orreryView)
        layoutDesktop();
}

// The loops page takes over once a pattern render is armed, on the slot it
// renders into.
void CorvaneEditor::sendSequenceToLoop (int layer)
{
    loopPanel.selectSlot (layer);
    showPage (loopsPage);
}

void CorvaneEditor::layoutDesktop()
{
    layoutTopBar();

    // orreryView is the user's choice and outlives a change of page, while the view itself shows
    // on the synth page alone. The button shows the second, so on another page it is off, and a
    // click there leads back to the orrery.
    const bool orreryActive = orreryView && currentPage == synthPage;
    orreryButton.setToggleState (orreryActive, juce::dontSendNotification);
    // Stores the state without repainting, hence the repaint that follows.
    canvas.setOrreryState (orreryActive, orreryCentre);
    canvas.repaint();

    if (orreryActive)
    {
        layoutOrrery();
        placeKeysLabel();
        return;
    }

    // The groups have to leave ring mode before layoutPages gives them plain rectangles, as in
    // ring mode they span the whole canvas.
    for (auto* group : { &osc1Group, &osc2Group, &unisonGroup, &filterGroup, &ampEnvGroup, &filterEnvGroup, &driftGroup })
        if (group->isRingMode())
            group->setRingMode (false, {}, 0.0f, 0.0f, 0.0f, false);

    skyPage.setOrreryLayout (false, {}, {});
    skyPage.setBounds (732, 40, 560, 547);
    mapStrip.setBounds (732, 593, 560, 359);

    // The tour covers the canvas and is raised over the panels; false leaves the keyboard focus
    // where it is.
    if (tour != nullptr)
    {
        tour->setBounds (0, 0, canvasWidth, canvasHeight);
        tour->toFront (false);
    }

    keyboard.setBounds (8, 892, 718, 60);
    drumPads.setBounds (8, 892, 718, 60);
    // Follows the new bounds, because the key width is worked out from the keyboard's width.
    fitKeyWidth();
    updateEngineModeView();

    orreryButton.setBounds (648, 43, 78, 22);
    tourButton.setBounds (578, 43, 64, 22);

    layoutTabStrip();
    layoutPages();
    placeNetPanel();
    // Last, since it measures the keys at their final width and raises the strip and the label
    // above them.
    placeKeysLabel();
}

// The SYNTH page around the sky: the wheel at the canvas's centre with the
// sound sources on the inner ring and the shaping on the outer one, the tabs
// in a column on the left. What belongs to other pages keeps its place.
void CorvaneEditor::layoutOrrery()
{
    // The drum pads and the ORBIT tab stand where the normal layout puts
    // them, also when the editor opens straight into the orrery.
    keyboard.setBounds (8, 886, 1284, 66);
    drumPads.setBounds (8, 892, 718, 60);
    fitKeyWidth();
    updateEngineModeView();
    layoutTabStrip();

    // Three groups share the inner ring and four the outer one, each ring closing its own full
    // circle.
    layoutRing ({ &osc1Group, &osc2Group, &unisonGroup }, orreryCentre, innerRingRadius, innerRingOffset, true);
    layoutRing ({ &filterGroup, &ampEnvGroup, &filterEnvGroup, &driftGroup }, orreryCentre, outerRingRadius, outerRingOffset, false);

    // Replaces the places layoutTabStrip has just given these tabs. Seven tabs at steps of 26 run
    // from 66 to 246, clear of the preset box at 260.
    for (int j = 0; j < numPageTabs; ++j)
        pageTabs[j].setBounds (14, 66 + 26 * j, 110, 24);

    presetBoxes.soundOnly.setBounds (14, 260, 240, 26);
    orreryButton.setBounds (14, 296, 90, 24);
    tourButton.setBounds (112, 296, 70, 24);
    constellationGroup.setBounds (62, 336, 150, 352);
    mapStrip.setBounds (14, 700, 246, 150);

    // The sky page lies over the whole view; its empty parts let clicks
    // through to the rings.
    skyPage.setBounds (0, 40, 1300, 846);
    // The wheel's rectangle counts from the sky page's corner. Its centre is 480 + 170 = 650
    // across and, with the page starting at 40, 40 + 256 + 170 = 466 down: exactly orreryCentre.
    // Moving one of them means moving the others.
    skyPage.setOrreryLayout (true, { 480, 256, 340, 340 }, { 1046, 30, 240, 806 });
    // The order of raising sets what lies on top: the sky page over the rings, the map strip over
    // the sky page, which would cover it otherwise, and the network card over both.
    skyPage.toFront (false);
    mapStrip.toFront (false);
    placeNetPanel();
}

// Divides a full circle among the groups by weight, with a gap of 0.9 units after each. Three
// groups weighing 33.3 together make 2.7 + 33.3 = 36 units of 10 degrees; a group of weight 10
// then spans 100 degrees and the next begins 109 degrees after its start.
void CorvaneEditor::layoutRing (std::initializer_list<SectionComponent*> groups, juce::Point<float> centre,
                                float radius, float angleOffset, bool inside)
{
    float totalWeight = 0.0f;
    for (auto* group : groups)
        totalWeight += group->getTotalRingWeight();

    const float degreesPerUnit = 360.0f / (0.9f * (float) groups.size() + totalWeight);
    // The first group starts a little over half a gap past the reference angle, so that the gap
    // before it, closing the circle, lies almost evenly about that angle.
    float angle = 0.55f * degreesPerUnit - 90.0f + angleOffset;

    for (auto* group : groups)
    {
        const float span = group->getTotalRingWeight() * degreesPerUnit;
        // Each group spans the canvas, so that the centre and radius can be given in canvas
        // coordinates without conversion.
        group->setBounds (0, 0, canvasWidth, canvasHeight);
        group->setRingMode (true, centre, radius, angle, span, inside);
        angle += span + 0.9f * degreesPerUnit;
    }
}

void CorvaneEditor::setOrreryView (bool on)
{
    // Stored before showPage or layoutDesktop runs, as both read it.
    orreryView = on;
    orreryButton.setToggleState (on, juce::dontSendNotification);
    processor.setStateProperty ("orreryView", on);

    // The orrery exists on the synth page alone, so turning it on elsewhere goes there, and
    // showPage does the layout on the way. In the other cases the page stays and is laid out here.
    if (on && currentPage != synthPage)
    {
        showPage (synthPage);
    }
    else
    {
        layoutDesktop();
        canvas.repaint();
    }
}

void CorvaneEditor::layoutTopBar()
{
    // Ends at 320, before the SYNTH button at 328, in the room the subtitle leaves when the notice
    // shows.
    updateButton.setBounds (236, 13, 84, 22);
    synthButton.setBounds (328, 13, 64, 22);
    drumsButton.setBounds (394, 13, 64, 22);
    levelMeter.setBounds (468, 14, 74, 20);
    playButton.setBounds (550, 13, 50, 22);
    initButton.setBounds (606, 13, 40, 22);
    nightButton.setBounds (652, 13, 50, 22);
    netButton.setBounds (784, 13, 46, 22);
    presetBoxes.previous.setBounds (840, 13, 24, 22);
    presetBoxes.presets.setBounds (867, 12, 196, 24);
    presetBoxes.next.setBounds (1066, 13, 24, 22);
    savePatchButton.setBounds (1102, 13, 92, 22);
    loadPatchButton.setBounds (1200, 13, 92, 22);
}

void CorvaneEditor::layoutTabStrip()
{
    // Eight tabs of 66 with 4 after each take 8 * 70 = 560, exactly the strip. The jmin calls let
    // a tab too many shrink to nothing and not run out of the strip.
    juce::Rectangle<int> strip (8, 40, 560, 28);

    auto place = [&strip] (juce::Component& tab)
    {
        tab.setBounds (strip.removeFromLeft (juce::jmin (strip.getWidth(), 66)));
        strip.removeFromLeft (juce::jmin (strip.getWidth(), 4));
    };

    // ORBIT goes second, after SYNTH, though it is no member of pageTabs; the loop then continues
    // with the drums page.
    place (pageTabs[synthPage]);
    place (orbitTab);

    for (int j = drumsPage; j < numPageTabs; ++j)
        place (pageTabs[j]);
}

// Places the components of every page, hidden ones too, so that showPage has only to switch
// visibility. Different pages use the same area and overlap freely.
void CorvaneEditor::layoutPages()
{
    presetBoxes.soundOnly.setBounds (8, 74, 280, 26);
    presetBoxes.kitOnly.setBounds (8, 74, 280, 26);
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
    loopPanel.setBounds (8, 74, 718, 812);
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

    // The range has 50 white keys, so a keyboard 718 wide gets keys of 14.36 and the orrery's,
    // 1284 wide, keys of 25.68.
    const float width = (float) keyboard.getWidth() / (float) whiteKeys;
    // Skips a keyboard that has no width yet, and one whose keys fit already, as setting the width
    // lays the keys out again.
    if (width > 0.0f && keyboard.getKeyWidth() != width)
        keyboard.setKeyWidth (width);
}

void CorvaneEditor::updateEngineModeView()
{
    // Without the parameter the instrument counts as a synth.
    const bool drums = engineMode != nullptr && engineMode->load() > 0.5f;

    // Called on every tick and from both layouts; most calls find the right one showing and end
    // here.
    if (keyboard.isVisible() == ! drums && drumPads.isVisible() == drums)
        return;

    keyboard.setVisible (! drums);
    octaveStrip.setVisible (! drums);
    keysLabel.setVisible (! drums);
    drumPads.setVisible (drums);

    // The keyboard may have been laid out while it was hidden, so the strip is measured and raised
    // again.
    if (! drums)
        placeKeysLabel();
}

//==============================================================================
void CorvaneEditor::timerCallback()
{
    // Picks up a mode changed by the host or a preset, not just by the two buttons.
    updateEngineModeView();
    repairStuckKey();

    // The state is an atomic, so this look is cheap. Once the button shows, the test fails and the
    // notice is not built again.
    if (getUpdateState().load() == updateAvailable && ! updateButton.isVisible())
        showUpdateNotice();

    // Edits made between two ticks become one undo step. A tick without edits adds no empty step,
    // as the manager opens the transaction with the next action.
    processor.undoManager.beginNewTransaction();
    updatePlayButton();
    fitSizeLimitsToScreen();
}

void CorvaneEditor::showUpdateNotice()
{
    const auto version = getUpdateVersion();
    updateButton.setButtonText ("update " + version);

    juce::String notes;
    {
        // The lock is held for the copy alone and released at the end of the block, before the
        // tooltip text is put together.
        const juce::SpinLock::ScopedLockType lock (getUpdateInfoLock());
        notes = getUpdateInfo().notes;
    }

    updateButton.setTooltip ("Meridane " + version + " is available.\n" + notes + "\nClick to open the download page");
    updateButton.setVisible (true);
    // Takes the subtitle away from under the button; the plate is drawn anew at the repaint that
    // follows.
    canvas.setUpdateShown();
    canvas.repaint();
}

void CorvaneEditor::updatePlayButton()
{
    bool playing = false;

    // On the loops page PLAY stands for the loops and takes.
    if (currentPage == loopsPage)
        playing = processor.recorder.takePlayer.isPlaying()
               || (! loopPanel.isTakeShown() && processor.recorder.transportRunning.load());
    else
        playing = processor.sequencer.playing.load();

    // The button is touched only on a change, so a start or stop made elsewhere shows at the next
    // tick and an idle tick repaints nothing.
    if (playing != playButton.getToggleState())
    {
        playButton.setToggleState (playing, juce::dontSendNotification);
        playButton.setButtonText (playing ? "STOP" : "PLAY");
    }
}

//==============================================================================
// Computer-keyboard playing. The on-screen keyboard knows the key map and
// plays the notes; the editor has the focus and hands the keys on.

bool CorvaneEditor::keyPressed (const juce::KeyPress& key)
{
    // Every path returns true, so key presses that reach the editor are not passed on to its
    // parents.
    const auto modifiers = key.getModifiers();
    const int code = key.getKeyCode();

    // Plain Escape ends a running tour and is used up even when none runs; with shift, ctrl or alt
    // it goes on to the tests below.
    if (code == juce::KeyPress::escapeKey && ! (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown()))
    {
        if (isTourRunning())
            tour->finish();
        return true;
    }

    if (modifiers.isCtrlDown() && (code == 'Z' || code == 'z'))
    {
        // Undoing a pattern edit writes the state tree.
        const juce::ScopedLock sl (processor.stateLock);

        // Shift turns undo into redo, so Ctrl-Shift-Z needs no test of its own.
        if (modifiers.isShiftDown())
            processor.undoManager.redo();
        else
            processor.undoManager.undo();
        return true;
    }

    if (code == juce::KeyPress::spaceKey)
    {
        togglePlay();
        return true;
    }

    // Compares the typed character in lower case: with shift held, 'X' and 'Z' fall through to the
    // keyboard. Ctrl-Z has been dealt with above.
    const auto character = key.getTextCharacter();
    if (character == 'x' || character == 'z')
    {
        // Limited at both ends, so a further press at the lowest or highest octave changes
        // nothing. The label moves along to show the new range.
        octave = juce::jlimit (lowestOctave, highestOctave, octave + (character == 'x' ? 1 : -1));
        keyboard.setKeyPressBaseOctave (octave);
        placeKeysLabel();
        return true;
    }

    keyboard.keyPressed (key);
    return true;
}

bool CorvaneEditor::keyStateChanged (bool isKeyDown)
{
    // The keyboard starts and ends notes by looking at its mapped keys; the editor then records
    // the same keys for repairStuckKey to compare against.
    keyboard.keyStateChanged (isKeyDown);
    refreshHeldKeys();
    return true;
}

// A key counts as down only while shift, ctrl and alt are all released, as
// the keyboard's own mapping (keys without modifiers) sees it.
bool CorvaneEditor::isKeyMapKeyDown (int index) const
{
    const auto modifiers = juce::ModifierKeys::getCurrentModifiers();
    return ! (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        && juce::KeyPress::isKeyCurrentlyDown (keyMap[index]);
}

void CorvaneEditor::refreshHeldKeys()
{
    // Bit i stands for keyMap's character i, so the map may hold at most 32 characters. With the
    // first and the fourth key down, the mask is 1 + 8 = 9.
    uint32_t held = 0;
    for (int i = 0; i < keyMap.length(); ++i)
        if (isKeyMapKeyDown (i))
            held |= 1u << i;

    heldKeys = held;
}

// A key let go while another window had the focus never told the editor:
// the keyboard looks at its keys again, as after a release, which ends the
// note. One repair per tick.
void CorvaneEditor::repairStuckKey()
{
    // With no key recorded as down there can be no stuck note, which ends most ticks here.
    if (heldKeys == 0)
        return;

    for (int i = 0; i < keyMap.length(); ++i)
    {
        // A bit that is set for a key no longer down means its release was missed. The mask is
        // read again after the repair, so the next tick does not find the same key.
        if ((heldKeys & (1u << i)) != 0 && ! isKeyMapKeyDown (i))
        {
            keyboard.keyStateChanged (false);
            refreshHeldKeys();
            return;
        }
    }
}

void CorvaneEditor::placeKeysLabel()
{
    // The strip marks 18 semitones from the octave's C: octave 4 covers notes 48 to 65. The top
    // stops at 127, the highest MIDI note.
    const int lo = 12 * octave;
    const int hi = juce::jmin (lo + 17, 127);

    // The lowest octave starts below the keys the keyboard shows; its place
    // lies to their left all the same.
    const float loX = keyboard.getKeyStartPosition (lo);
    const auto r2 = keyboard.getRectangleForKey (hi);

    const int x = keyboard.getX() + (int) loX;
    // At least 40 wide, so that the bracket stays visible where the range has little or no room on
    // the keyboard.
    const int width = juce::jmax (40, (int) r2.getRight() - (int) loX);

    octaveStrip.setBounds (x, keyboard.getY(), width, 9);
    keysLabel.setText ("keys " + noteName (lo)
                           + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 Z/X")),
                       juce::dontSendNotification);
    keysLabel.setBounds (x + 4, keyboard.getY() + 10, 96, 15);

    // The keyboard may have been raised or shown since, so both are put back in front, without
    // taking the focus.
    octaveStrip.toFront (false);
    keysLabel.toFront (false);
}

void CorvaneEditor::styleKeysLabel()
{
    const auto& palette = getPalette();
    // The label stores these colours as its own and does not follow the palette, which is why
    // applyTheme calls this at each switch.
    keysLabel.setColour (juce::Label::textColourId, palette[3]);
    keysLabel.setColour (juce::Label::backgroundColourId, palette[0]);
    keysLabel.setColour (juce::Label::outlineColourId, palette[3]);
}

//==============================================================================
// Top-bar and world actions.

void CorvaneEditor::togglePlay()
{
    // On the loops page the button and the space bar drive the loops and takes, and leave the
    // sequencer alone.
    if (currentPage == loopsPage)
    {
        loopPanel.togglePlayback();
        return;
    }

    const bool starting = ! processor.sequencer.playing.load();

    // Without audio the sequencer would not move: PLAY stays as it is and
    // says why.
    if (starting && ! processor.recorder.audioRunning.load())
    {
        tellNoAudio();
        return;
    }

    // Starting switches the sequencer on as well, or it would run unheard. The change is wrapped
    // in a gesture for the host's automation; a sequencer already on is left alone, and stopping
    // does not switch it off.
    if (auto* seqOn = processor.parameters.getParameter ("seq_on"); starting && seqOn != nullptr && seqOn->getValue() < 0.5f)
    {
        seqOn->beginChangeGesture();
        seqOn->setValueNotifyingHost (1.0f);
        seqOn->endChangeGesture();
    }

    processor.sequencer.playing.store (starting);

    auto& recorder = processor.recorder;
    // The loop transport starts and stops with the sequencer once the recorder has a tempo; until
    // then it is left as it is.
    if (recorder.tempoSet.load())
        recorder.transportRunning.exchange (starting);

    // Shown at once; the next tick would find the same state and change nothing.
    playButton.setToggleState (starting, juce::dontSendNotification);
    playButton.setButtonText (starting ? "STOP" : "PLAY");
}

void CorvaneEditor::tellNoAudio()
{
    // showMessage is a replaceable function that buildTopBar sets; while it is empty, nothing is
    // shown.
    if (showMessage)
        showMessage (noAudioTitle, LoopRecorder::noAudioText);
}

void CorvaneEditor::openDownloadPage()
{
    // The address is chosen afresh at each click, so a later check's result is used without
    // rebuilding the button.
    juce::URL (getDownloadPageAddress()).launchInDefaultBrowser();
}

void CorvaneEditor::chooseAuxTexture()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Load an aux texture (Voyager plasma waves, whale song, static...)",
                                                       getDocumentsFolder(),
                                                       "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg");

    juce::Component::SafePointer<CorvaneEditor> safe (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe] (const juce::FileChooser& chooser)
    {
        const auto file = chooser.getResult();

        // Covers three cases: the editor has gone, the dialog was cancelled, or the typed name is
        // no existing file.
        if (safe != nullptr && file != juce::File() && file.existsAsFile())
            safe->loadAuxTextureFrom (file);
    });
}

void CorvaneEditor::loadAuxTextureFrom (const juce::File& file)
{
    if (! processor.loadAuxTexture (file))
    {
        skyPage.showStatus ("aux texture: could not load " + file.getFileName());
        return;
    }

    juce::String name;
    {
        // The name is copied under the lock, which is let go before the status line is touched.
        const juce::ScopedLock sl (processor.stateLock);
        name = processor.auxDisplayName;
    }

    skyPage.showStatus ("aux texture: " + name + " (raise the AUX fader to hear it)");
}

void CorvaneEditor::triggerTestLightning()
{
    // Each thread its own generator, seeded randomly on first use.
    thread_local juce::Random random;
    // Capped just below 1, so that the ranges below exclude their upper ends.
    const auto draw = [] { return juce::jmin (random.nextFloat(), 0.9999999f); };

    const float u1 = draw();
    const float u2 = draw();
    // Gives 0.8 up to about 3.4 km, evenly spread: a draw of 0.5 makes 2.1. The strength runs from
    // 0.85 up to about 1.0 in the same way.
    const float distance = 0.8f + 2.6f * u1;
    const float strength = 0.85f + 0.15f * u2;

    // The third argument is a whole number from 0 to 359. A refused request has queued nothing, so
    // the user is told and may try again.
    if (! processor.requestStrike (distance, strength, (float) random.nextInt (360)))
    {
        skyPage.showStatus ("the sky is busy - four strikes are still on their way");
        return;
    }

    skyPage.showStatus ("lightning " + juce::String (distance, 1) + " km off - the crack, then the roll");
}

//==============================================================================
CorvaneEditor::Backdrop::Backdrop()
{
    // Promises that paint covers every pixel, so the framework draws nothing behind it. The plate
    // keeps the promise, as it begins with a full fill.
    setOpaque (true);
}

void CorvaneEditor::Backdrop::paint (juce::Graphics& g)
{
    // Physical pixels per canvas unit, with both the editor's scaling and the display's in it.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // The editor centres the scaled canvas, by a fraction of a pixel when the
    // window's proportions differ from the canvas's: the plate is drawn with
    // that fraction, so that its pixels are the ones a direct drawing gives.
    PlateKey key;
    // The key has to hold everything drawPlate depends on. An input left out of it would leave an
    // old plate on the screen after that input changed.
    key.shift = devicePixelShift (*this, scale);
    // Rounded up with the shift included: 1000 units at a scale of 1.5 and a shift of 0.25 need
    // 1501 pixels.
    key.width = juce::jmax (1, (int) std::ceil ((float) getWidth() * scale + key.shift.x));
    key.height = juce::jmax (1, (int) std::ceil ((float) getHeight() * scale + key.shift.y));
    key.scale = scale;
    key.night = isNightTheme();
    key.orrery = orreryActive;
    key.update = updateShown;
    key.centre = orreryCentre;

    if (! plate.isValid() || ! (key == plateKey))
    {
        // A plate of the right size is drawn over and not allocated again, as when only the theme
        // changes. It has no alpha channel and starts uncleared, which is fine because drawPlate
        // fills all of it.
        if (! plate.isValid() || plate.getWidth() != key.width || plate.getHeight() != key.height)
            plate = juce::Image (juce::Image::RGB, key.width, key.height, false, juce::SoftwareImageType());

        juce::Graphics pg (plate);
        // Lets drawPlate work in canvas units while the image is in physical pixels.
        pg.addTransform (juce::AffineTransform::scale (scale).translated (key.shift));
        drawPlate (pg);
        plateKey = key;
        ++plateDraws;
    }

    g.setOpacity (1.0f); // images are drawn at the opacity of the colour last set
    // Moves the image back by the shift it was drawn with, so that its pixels fall on the screen's
    // pixels and nothing is resampled.
    drawDeviceImage (g, plate, scale, scale, -key.shift);
}

void CorvaneEditor::Backdrop::drawPlate (juce::Graphics& g) const
{
    const auto& p = getPalette();
    const float w = (float) getWidth(), h = (float) getHeight();

    g.fillAll (p[0]);
    drawGrainTexture (g, getLocalBounds());

    // A warm haze by day, strongest just above the middle; none at night
    // (its colour is fully transparent there, so nothing is drawn).
    const juce::Colour glow = isNightTheme() ? juce::Colour (0x00000000) : juce::Colour (0x243b2a14);

    if (! glow.isTransparent())
    {
        // A radial gradient centred at 48% of the height, fading to nothing at the distance of the
        // top left corner.
        g.setGradientFill (juce::ColourGradient (glow, w * 0.5f, h * 0.48f, juce::Colours::transparentBlack, 0.0f, 0.0f, true));
        g.fillRect (getLocalBounds());
    }

    drawInsetPanel (g, { 6.0f, 6.0f, juce::jmax (0.0f, w - 12.0f), juce::jmax (0.0f, h - 12.0f) }, 3.0f);

    // The orrery's two rings of groups, dashed, and the faint circle round them.
    if (orreryActive)
    {
        const float dashes[] { 3.0f, 3.0f };
        g.setColour (p[3]);
        // The same radii as innerRingRadius and outerRingRadius, which layoutRing gives the
        // groups.
        for (float radius : { 252.0f, 346.0f })
        {
            juce::Path circle, dashed;
            circle.addEllipse (orreryCentre.x - radius, orreryCentre.y - radius, 2.0f * radius, 2.0f * radius);
            juce::PathStrokeType (0.6f).createDashedStroke (dashed, circle, dashes, 2);
            g.fillPath (dashed);
        }

        g.setColour (p[5]);
        g.drawEllipse (orreryCentre.x - 410.0f, orreryCentre.y - 410.0f, 820.0f, 820.0f, 0.5f);
    }

    // The emblem: a ring, a sun of ten rays and a small disc, centred in the
    // top bar.
    const int t = juce::jmax (0, juce::jmin (getHeight(), 40) - 8);
    // On a canvas at least 40 high, t is 32, so the emblem's centre lies at 24.
    const float cy = (float) (t / 2 + 8);
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    g.setColour (p[3]);
    g.drawEllipse (16.0f, cy - 13.0f, 26.0f, 26.0f, 0.6f);

    juce::Path sun;
    // The sine goes round ten times in one turn and makes the ten rays, with a radius between 9.03
    // and 11.97. 96 steps give nearly ten points to each ray, and the last point falls on the
    // first.
    for (int i = 0; i <= 96; ++i)
    {
        const float a = twoPi * (float) i / 96.0f;
        const float r = (0.14f * std::sin (10.0f * a) + 1.0f) * 10.5f;
        const juce::Point<float> point (29.0f + r * std::cos (a), cy + r * std::sin (a));

        if (i == 0)
            sun.startNewSubPath (point);
        else
            sun.lineTo (point);
    }
    sun.closeSubPath();
    g.setColour (p[6]);
    g.fillPath (sun);

    const juce::Rectangle<float> disc (23.5f, cy - 5.5f, 11.0f, 11.0f);
    g.setColour (p[7]);
    g.fillEllipse (disc);
    g.setColour (p[3]);
    g.drawEllipse (disc, 0.8f);

    const auto& fonts = getFonts();
    g.setFont (makeFont (fonts.roman, 25.0f).withExtraKerningFactor (0.2f));
    g.drawText ("MERIDANE", juce::Rectangle<float> (52.0f, 8.0f, juce::jmax (0.0f, w - 52.0f), (float) t),
                juce::Justification::centredLeft, true);

    // The update notice stands where the subtitle was.
    if (! updateShown)
    {
        // It ends before the SYNTH button: narrowed to the gap, not cut.
        const juce::String subtitle ("attuned to the sky");
        // Normally 324 - 246 = 78 units; less on a canvas too narrow for that, and not below 0.
        const float room = juce::jlimit (0.0f, juce::jmax (0.0f, w - 246.0f), subtitleRight - 246.0f);
        g.setColour (p[4]);
        g.setFont (narrowedToFit (makeFont (fonts.italic, 13.0f), subtitle, room));
        g.drawText (subtitle, juce::Rectangle<float> (246.0f, 8.0f, room, (float) t), juce::Justification::centredLeft, true);
    }

    g.setColour (p[3]);
    g.drawLine (14.0f, 42.5f, w - 14.0f, 42.5f, 0.9f);
    g.setColour (p[5]);
    g.drawLine (14.0f, 45.5f, w - 14.0f, 45.5f, 0.5f);
}

void CorvaneEditor::Backdrop::setOrreryState (bool active, juce::Point<float> centre)
{
    // Only stores the values, so the caller has to repaint. Both are part of the plate's key, and
    // the next paint therefore draws a new plate if either has changed.
    orreryActive = active;
    orreryCentre = centre;
}

void CorvaneEditor::Backdrop::setUpdateShown()
{
    // There is no way back: once shown, the notice keeps the subtitle's place for as long as this
    // editor is open.
    updateShown = true;
}

//==============================================================================
CorvaneEditor::LevelMeter::LevelMeter (CorvaneProcessor& p) : processor (p)
{
    startTimer (timerMs);
}

void CorvaneEditor::LevelMeter::timerCallback()
{
    const double now = ViewClock::nowMs();

    for (int c = 0; c < 2; ++c)
    {
        const float peak = processor.outputPeaks[c].load (std::memory_order_relaxed);
        // Rises to a new peak at once and falls by 14% a tick, about 1.3 dB: a full peak followed
        // by silence stands at 0.47 after five ticks.
        heldPeaks[c] = juce::jmax (heldPeaks[c] * 0.86f, peak);

        // Each further peak at the ceiling starts the 1.5 seconds again, so steady clipping shows
        // as steady red.
        if (peak >= 0.999f)
            clipUntil = now + 1500.0;
    }

    // The notice comes and goes at once, not with the next tooltip round.
    if (processor.recorder.audioRunning.load() == shown.noAudio)
        refreshTooltip();

    // The tooltip's figures and the count of late callbacks are looked at on every tenth tick,
    // which is often enough for text.
    if (++ticks >= 10)
    {
        ticks = 0;
        refreshTooltip();

        const int late = processor.xrunCount.load();
        // The processor's count keeps adding up, so it is growth since the last look that marks
        // new dropouts, not the count itself.
        if (late > lastLateCount)
        {
            lastLateCount = late;
            lateUntil = now + 3000.0;

            // At most one log line in 5 seconds; the dot and the tooltip still follow every look
            // in between.
            if (now >= nextLog)
            {
                const int load = (int) std::nearbyint (100.0 * (double) processor.cpuLoad.load (std::memory_order_relaxed));
                const int peak = (int) std::nearbyint (100.0 * (double) processor.cpuPeak.load (std::memory_order_relaxed));
                nextLog = now + 5000.0;
                juce::Logger::writeToLog ("audio: late callbacks " + juce::String (late) + ", dsp load " + juce::String (load)
                                          + "% peak " + juce::String (peak) + "%");
            }
        }
    }

    // Nothing new, nothing painted.
    const auto reading = readingAt (now);

    // shown is what paint last drew. In silence the bars sink to a fraction of 0 below -60 dB and
    // stay equal from then on, so the repaints stop.
    if (! everPainted || ! (reading == shown))
        repaint();
}

void CorvaneEditor::LevelMeter::refreshTooltip()
{
    if (! processor.recorder.audioRunning.load())
    {
        setTooltip (juce::String (LoopRecorder::noAudioText) + "\nNothing is heard or recorded until one runs.");
        return;
    }

    const int late = processor.xrunCount.load();
    // Nearest whole percent, halves to even.
    const int load = (int) std::nearbyint (100.0 * (double) processor.cpuLoad.load (std::memory_order_relaxed));
    // Load and peak are fractions of 1: 0.125 makes 12.5 and reads as 12%.
    const int peak = (int) std::nearbyint (100.0 * (double) processor.cpuPeak.load (std::memory_order_relaxed));

    juce::String tip;
    tip << "Output level (red = the ceiling caught a peak)\nDSP load " << load << "% of the audio budget (peak "
        << peak << "%)\nLate audio callbacks: " << late;
    // The hint at a cause is added only when callbacks have in fact been late.
    if (late > 0)
        tip << " (dropouts: something else is starving the audio thread)";
    setTooltip (tip);
}

void CorvaneEditor::LevelMeter::mouseUp (const juce::MouseEvent&)
{
    // Goes by what was last painted, so a click answers the caption the user sees.
    if (shown.noAudio && onClickWithoutAudio)
        onClickWithoutAudio();
}

// Changes nothing, so the timer can compare a reading before deciding to repaint, and paint can
// take its own for the moment it draws.
CorvaneEditor::LevelMeter::Reading CorvaneEditor::LevelMeter::readingAt (double now) const noexcept
{
    Reading r;
    r.noAudio = ! processor.recorder.audioRunning.load();

    for (int c = 0; c < 2; ++c)
    {
        // The floor keeps the logarithm away from 0; at 0.0001 it gives -80 dB, still below the
        // scale.
        const float level = juce::jmax (0.0001f, heldPeaks[c]);
        const float dB = juce::jmax (20.0f * std::log10 (level), -100.0f);
        // Maps -60 to 0 dB onto 0 to 1: a peak of 0.1 is -20 dB and fills 40 / 60, about 0.67 of
        // the bar. Louder than 0 dB stays at 1.
        r.fractions[c] = juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 60.0f);
    }

    r.clipped = now < clipUntil;
    r.late = now < lateUntil;
    return r;
}

void CorvaneEditor::LevelMeter::paint (juce::Graphics& g)
{
    const auto& p = getPalette();
    const float w = (float) getWidth(), h = (float) getHeight();
    const double now = ViewClock::nowMs();
    const auto reading = readingAt (now);
    // Recorded for the timer's comparison and for mouseUp, and before the early return, so that
    // the caption without audio is not painted anew on each tick.
    shown = reading;
    everPainted = true;

    if (reading.noAudio)
    {
        g.setColour (p[3]);
        g.drawRect (juce::Rectangle<float> (0.0f, 2.0f, w, juce::jmax (0.0f, h - 4.0f)), 0.6f);
        g.setColour (p[6]);
        g.setFont (makeCapsFont (10.5f).withExtraKerningFactor (0.08f));
        g.drawFittedText (noAudioCaption, getLocalBounds().reduced (2, 0), juce::Justification::centred, 1, 0.8f);
        return;
    }

    // At the top bar's height of 20 the area is 16: 13 for the bars and 3 for the scale below
    // them. The first bar is 5 high from 2, the second 6.5 high from 8.5, and the scale starts at
    // 15. The limits keep every height from going negative in a very low meter.
    const float area = juce::jmax (0.0f, h - 4.0f);
    const float tickHeight = juce::jmin (area, 3.0f);
    const float barsHeight = area - tickHeight;
    const float tickTop = area + 2.0f - tickHeight;

    // Left over right, with a gap of 1.5 between them.
    const float firstHeight = juce::jmax (0.0f, juce::jmin (barsHeight, barsHeight * 0.5f - 1.5f));
    const float gap = juce::jmin (barsHeight - firstHeight, 1.5f);
    const float bars[2][2] { { 2.0f, firstHeight }, { 2.0f + firstHeight + gap, barsHeight - firstHeight - gap } };

    // Clipping changes the colour of both bars, whichever channel caused it; otherwise they are
    // drawn at 204 / 255, or 80%, opacity.
    const auto fill = reading.clipped ? p[6] : p[8].withAlpha ((juce::uint8) 204);

    for (int c = 0; c < 2; ++c)
    {
        const float y = bars[c][0], barHeight = bars[c][1];
        const float fraction = reading.fractions[c];

        g.setColour (fill);
        // Inset by half a unit on each side, so that the fill stays within the outline drawn after
        // it.
        g.fillRect (juce::Rectangle<float> (0.5f, y + 0.5f, juce::jmax (0.0f, (w - 1.0f) * fraction), juce::jmax (0.0f, barHeight - 1.0f)));
        g.setColour (p[3]);
        g.drawRect (juce::Rectangle<float> (0.0f, y, w, barHeight), 0.6f);
    }

    // The scale: -60 to 0 dB in steps of 10.
    g.setColour (p[3]);
    for (int j = 0; j <= 6; ++j)
    {
        const float x = (float) j * w / 6.0f;
        g.drawLine (x, tickTop, x, tickTop + tickHeight, 0.5f);
    }

    // Drawn last, over the right end of the bars, so that a high level does not hide it.
    if (reading.late)
    {
        g.setColour (p[6]);
        g.fillEllipse (w - 5.0f, h * 0.5f - 2.5f, 5.0f, 5.0f);
    }
}

//==============================================================================
void CorvaneEditor::OctaveStrip::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    // A bracket open at the bottom. The sides stand in by 0.7, half the stroke's 1.4, so that the
    // line is not cut at the strip's edges.
    juce::Path bracket;
    bracket.startNewSubPath (0.7f, h);
    bracket.lineTo (0.7f, 1.0f);
    bracket.lineTo (w - 0.7f, 1.0f);
    bracket.lineTo (w - 0.7f, h);

    g.setColour (getPalette()[6]);
    g.strokePath (bracket, juce::PathStrokeType (1.4f));
}
