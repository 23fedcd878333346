/*
 * Builds the set of parameters that the host and the state tree see, each with its ID, display
 * name, range and default. createParameterLayout() goes through the instrument section by section
 * and appends mostly through small helpers, which differ in the kind and the range they give a
 * parameter; each parameter is of a Guarded type, so values are held where they are stored.
 * Nothing is kept between calls: each call makes a fresh layout and hands it to the caller. Saved
 * states and automation refer to the IDs, ranges and choice orders set here, so changing one
 * changes how they read back.
 */
#include "core/ParameterLayout.h"

#include "core/GuardedParameter.h"

#include "engine/ModMatrix.h"
#include "engine/TempoSync.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// The 1 is the framework's version hint, which Audio Unit builds use to order parameters.
// makeOscParameterId() writes the same hint, so both ways of making an ID agree.
juce::ParameterID pid (const juce::String& id) { return { id, 1 }; }

// Linear and without an interval: equal travel gives equal change, and values between start and
// end are not snapped.
void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
               float start, float end, float defaultValue)
{
    layout.add (std::make_unique<GuardedFloatParameter> (pid (id), name,
                                                         juce::NormalisableRange<float> (start, end),
                                                         defaultValue));
}

// For ranges where the useful values crowd towards one end. The centre has to lie strictly between
// start and end, or makeCentredRange() has no usable skew; the default is independent of it.
void addCentred (Layout& layout, const juce::String& id, const juce::String& name,
                 float start, float end, float centre, float defaultValue)
{
    layout.add (std::make_unique<GuardedFloatParameter> (pid (id), name,
                                                         makeCentredRange (start, end, centre),
                                                         defaultValue));
}

// Still a float parameter, but the interval of 1 makes whole numbers the legal values, so snapping
// rounds whatever comes in. With 60 to 180, a normalised 0.304 is 96.48 and lands on 96.
void addStepped (Layout& layout, const juce::String& id, const juce::String& name,
                 float start, float end, float defaultValue)
{
    layout.add (std::make_unique<GuardedFloatParameter> (pid (id), name,
                                                         juce::NormalisableRange<float> (start, end, 1.0f),
                                                         defaultValue));
}

// Both bounds are included: 1 to 7 gives seven values, one sixth of the normalised range apart, so
// that 3 sits at 2/6.
void addInt (Layout& layout, const juce::String& id, const juce::String& name,
             int start, int end, int defaultValue)
{
    layout.add (std::make_unique<GuardedIntParameter> (pid (id), name, start, end, defaultValue));
}

void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue)
{
    layout.add (std::make_unique<GuardedBoolParameter> (pid (id), name, defaultValue));
}

// The value is the zero-based position in `choices`, not its text. Reordering or inserting entries
// makes saved indices mean something else, and even an entry added at the end moves the normalised
// positions of the others.
void addChoice (Layout& layout, const juce::String& id, const juce::String& name,
                const juce::StringArray& choices, int defaultIndex)
{
    layout.add (std::make_unique<GuardedChoiceParameter> (pid (id), name, choices, defaultIndex));
}

// The matrix's sources and destinations under the names the matrix gives them.
juce::StringArray matrixSources()
{
    // Filled in index order, so that a choice's index is the matrix's own source number and needs
    // no translation; matrixDestinations() does the same for destinations.
    juce::StringArray sources;
    for (int i = 0; i < numModSources; ++i)
        sources.add (getModSourceName (i));
    return sources;
}

juce::StringArray matrixDestinations()
{
    juce::StringArray destinations;
    for (int i = 0; i < numModDestinations; ++i)
        destinations.add (getModDestinationName (i));
    return destinations;
}
} // namespace

// The index counts from 0 and the ID from 1: index 0 with "wave" gives "osc1_wave".
juce::String makeOscParamId (int index, const juce::String& suffix)
{
    return "osc" + juce::String (index + 1) + "_" + suffix;
}

juce::ParameterID makeOscParameterId (int index, const juce::String& suffix)
{
    return { makeOscParamId (index, suffix), 1 };
}

// Index 7 with "dest" gives "mtx8_dest", the last row's destination.
juce::String makeMatrixParamId (int index, const juce::String& suffix)
{
    return "mtx" + juce::String (index + 1) + "_" + suffix;
}

// No 1 is added here, unlike the oscillator and matrix IDs: index 8 gives "orbit_lvl8".
juce::String makeOrbitLevelParamId (int index)
{
    return "orbit_lvl" + juce::String (index);
}

juce::NormalisableRange<float> makeCentredRange (float start, float end, float centre)
{
    juce::NormalisableRange<float> range (start, end);
    range.interval = 0.0f;
    // The framework raises the linear proportion to the power of the skew, so this solves
    // proportion ^ skew = 0.5 for the centre. For 20 to 20000 centred on 1000 the proportion is
    // 980 / 19980 = 0.049 and the skew about 0.23, which puts 1000 at half travel. A centre
    // halfway gives 1, a plain linear range; one equal to start or end gives a skew of zero or
    // infinity.
    range.skew = (float) (std::log (0.5) / std::log ((double) (centre - start) / (double) (end - start)));
    return range;
}

// The three times run from 0.001, never 0, and give half their travel to values up to 0.3, where
// short settings need fine control. Sustain is a level, so it stays linear from 0 to 1.
void addEnvelopeParameters (Layout& layout,
                            const juce::String& attackId, const juce::String& decayId,
                            const juce::String& sustainId, const juce::String& releaseId,
                            const juce::String& namePrefix,
                            float attackDefault, float decayDefault,
                            float sustainDefault, float releaseDefault)
{
    addCentred (layout, attackId, namePrefix + " Attack", 0.001f, 10.0f, 0.3f, attackDefault);
    addCentred (layout, decayId, namePrefix + " Decay", 0.001f, 10.0f, 0.3f, decayDefault);
    addFloat (layout, sustainId, namePrefix + " Sustain", 0.0f, 1.0f, sustainDefault);
    addCentred (layout, releaseId, namePrefix + " Release", 0.001f, 10.0f, 0.3f, releaseDefault);
}

// The order of the calls is the order in which the host lists the parameters, so moving a line
// renumbers them for a host that goes by index. An ID that is renamed no longer finds its value in
// a saved state.
Layout createParameterLayout()
{
    Layout layout;

    const juce::StringArray waves { "Saw", "Sine", "Pulse", "Sky", "Helio", "Orbit" };
    // These are added directly because makeOscParameterId() already returns a complete
    // ParameterID, where the helpers take a plain string and wrap it themselves.
    for (int i = 0; i < 2; ++i)
    {
        const auto osc = "Osc " + juce::String (i + 1);
        layout.add (std::make_unique<GuardedChoiceParameter> (makeOscParameterId (i, "wave"), osc + " Wave", waves, 3));
        layout.add (std::make_unique<GuardedIntParameter> (makeOscParameterId (i, "octave"), osc + " Octave", -2, 2, 0));
        layout.add (std::make_unique<GuardedIntParameter> (makeOscParameterId (i, "semi"), osc + " Semi", -12, 12, 0));
        // The defaults differ between the two oscillators, 0 against 6, so that a pair on the same
        // wave starts slightly detuned.
        layout.add (std::make_unique<GuardedFloatParameter> (makeOscParameterId (i, "fine"), osc + " Fine",
                                                             juce::NormalisableRange<float> (-100.0f, 100.0f),
                                                             i == 0 ? 0.0f : 6.0f));
        layout.add (std::make_unique<GuardedFloatParameter> (makeOscParameterId (i, "level"), osc + " Level",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f),
                                                             i == 0 ? 0.8f : 0.5f));
        // Stops 0.05 short of either end, since a pulse of width 0 or 1 is a constant level with
        // no wave left.
        layout.add (std::make_unique<GuardedFloatParameter> (makeOscParameterId (i, "pw"), osc + " PW",
                                                             juce::NormalisableRange<float> (0.05f, 0.95f), 0.5f));
    }

    addFloat (layout, "osc_ring", "Ring", 0.0f, 1.0f, 0.0f);
    addFloat (layout, "osc_noise", "Noise", 0.0f, 1.0f, 0.0f);
    addFloat (layout, "osc_sub", "Sub", 0.0f, 1.0f, 0.0f);
    addFloat (layout, "pitch_env_amt", "Pitch Env", -24.0f, 24.0f, 0.0f);
    addChoice (layout, "filt_type", "Filter Type", { "Low", "Band", "High", "Low 24" }, 0);
    // The default lies just above the centre: 1100 comes out at about 0.51 of the travel.
    addCentred (layout, "filt_cutoff", "Cutoff", 20.0f, 20000.0f, 1000.0f, 1100.0f);
    addCentred (layout, "filt_reso", "Resonance", 0.5f, 20.0f, 2.0f, 0.9f);
    addFloat (layout, "filt_drive", "Drive", 0.0f, 1.0f, 0.0f);
    // Symmetric about 0, so that no amount sits at exactly half travel and either sign has the
    // same reach.
    addFloat (layout, "filt_env_amt", "Filter Env Amount", -1.0f, 1.0f, 0.35f);
    addFloat (layout, "filt_keytrack", "Filter Keytrack", 0.0f, 1.0f, 0.0f);
    addFloat (layout, "filt_vel_amt", "Velocity", 0.0f, 1.0f, 0.35f);
    addFloat (layout, "amp_dyn", "Dynamics", 0.0f, 1.0f, 1.0f);

    addEnvelopeParameters (layout, "fenv_attack", "fenv_decay", "fenv_sustain", "fenv_release",
                           "Filter Env", 0.01f, 0.25f, 0.4f, 0.3f);
    addEnvelopeParameters (layout, "aenv_attack", "aenv_decay", "aenv_sustain", "aenv_release",
                           "Amp Env", 0.25f, 0.15f, 0.8f, 1.1f);

    addCentred (layout, "drift_rate", "Drift Rate", 0.05f, 5.0f, 0.5f, 0.4f);
    addFloat (layout, "drift_pitch", "Drift Pitch", 0.0f, 50.0f, 6.0f);
    addFloat (layout, "drift_cutoff", "Drift Cutoff", 0.0f, 2.0f, 0.3f);
    addChoice (layout, "voice_mode", "Voice Mode", { "Poly", "Mono" }, 0);
    addFloat (layout, "glide_time", "Glide Time", 0.0f, 2.0f, 0.05f);
    addChoice (layout, "chord_mode", "Chord", { "Off", "Power", "Major", "Minor", "Maj 7", "Min 7", "Sus 4", "Sky" }, 0);
    // A skewed range may start at 0, which a logarithmic one could not; the default is that lower
    // end.
    addCentred (layout, "chord_strum", "Chord Strum", 0.0f, 0.25f, 0.04f, 0.0f);
    addInt (layout, "uni_voices", "Unison Voices", 1, 7, 3);
    addFloat (layout, "uni_detune", "Unison Detune", 0.0f, 50.0f, 12.0f);
    addFloat (layout, "uni_spread", "Unison Spread", 0.0f, 1.0f, 0.7f);
    // Centre and default are the same value, so the control starts at exactly half travel although
    // the range spans a factor of 1000.
    addCentred (layout, "pulse_rate", "Pulse Rate", 0.25f, 250.0f, 7.83f, 7.83f);
    addFloat (layout, "pulse_depth", "Pulse Depth", 0.0f, 1.0f, 0.25f);
    addChoice (layout, "pulse_target", "Pulse Target", { "Filter", "Pitch", "Amp", "Tone" }, 0);
    addFloat (layout, "rain_level", "Rain Level", 0.0f, 2.0f, 1.0f);
    addFloat (layout, "quake_level", "Quake Level", 0.0f, 2.0f, 1.0f);
    addFloat (layout, "storm_level", "Storm Level", 0.0f, 2.0f, 1.0f);
    addChoice (layout, "engine_mode", "Engine Mode", { "Synth", "Drums" }, 0);
    addFloat (layout, "drum_level", "Drum Level", 0.0f, 2.0f, 0.9f);
    addFloat (layout, "drum_tune", "Drum Tune", -12.0f, 12.0f, 0.0f);
    // Linear, so the default of 1 is not in the middle: (1 - 0.25) / 3.75 puts it at 0.2 of the
    // travel.
    addFloat (layout, "drum_decay", "Drum Decay", 0.25f, 4.0f, 1.0f);
    addCentred (layout, "drum_tone", "Drum Tone", 500.0f, 16000.0f, 4000.0f, 6000.0f);
    addCentred (layout, "drum_kick_pitch", "Kick Pitch", 28.0f, 90.0f, 48.0f, 44.0f);
    addFloat (layout, "drum_kick_punch", "Kick Punch", 0.0f, 1.0f, 0.6f);
    addFloat (layout, "drum_kick_click", "Kick Click", 0.0f, 1.0f, 0.3f);
    addCentred (layout, "drum_snare_body", "Snare Body", 100.0f, 400.0f, 190.0f, 185.0f);
    addFloat (layout, "drum_snare_snap", "Snare Snap", 0.0f, 1.0f, 0.65f);
    addCentred (layout, "drum_hat_tone", "Hat Tone", 2000.0f, 12000.0f, 6000.0f, 6500.0f);
    addFloat (layout, "drum_drive", "Drum Drive", 0.0f, 1.0f, 0.35f);
    addFloat (layout, "drum_crush", "Drum Crush", 0.0f, 1.0f, 0.0f);
    addFloat (layout, "drum_wobble", "Drum Wobble", 0.0f, 1.0f, 0.25f);
    addFloat (layout, "drum_width", "Drum Width", 0.0f, 1.0f, 0.35f);
    addFloat (layout, "drum_send", "Drum FX", 0.0f, 1.0f, 1.0f);
    addBool (layout, "seq_on", "Seq On", false);
    addFloat (layout, "seq_swing", "Seq Swing", 0.0f, 0.5f, 0.0f);
    addStepped (layout, "seq_bpm", "Seq Tempo", 60.0f, 180.0f, 96.0f);
    // Whole numbers only, as a note number has to be; a fractional root would fall between notes.
    addStepped (layout, "seq_root", "Seq Root Note", 24.0f, 72.0f, 36.0f);
    addChoice (layout, "seq_scale", "Seq Scale",
               { "Minor Pent", "Major Pent", "Minor", "Major", "Dorian", "Phrygian", "Chromatic" }, 0);
    addFloat (layout, "aux_level", "Aux Level", 0.0f, 1.5f, 0.0f);
    addChoice (layout, "rev_mode", "Reverb Mode", { "Plate", "Cavity" }, 0);
    addStepped (layout, "bend_range", "Pitch Bend Range", 0.0f, 24.0f, 2.0f);
    addBool (layout, "ceiling_on", "Output Ceiling", true);

    // The eight rows differ only in their number, which is 1 to 8 in both the ID and the name.
    // Each starts on the first source and the first destination with a depth of 0.
    for (int i = 0; i < 8; ++i)
    {
        const auto row = "Matrix " + juce::String (i + 1);
        addChoice (layout, makeMatrixParamId (i, "src"), row + " Source", matrixSources(), 0);
        addFloat (layout, makeMatrixParamId (i, "depth"), row + " Depth", -1.0f, 1.0f, 0.0f);
        addChoice (layout, makeMatrixParamId (i, "dest"), row + " Dest", matrixDestinations(), 0);
    }

    // One list serves both LFOs, so an index means the same choice for either. The delay and the
    // pulse below ask for lists of their own.
    const auto lfoSync = TempoSync::choiceNames (TempoSync::lfo);
    addCentred (layout, "lfo1_rate", "LFO 1 Rate", 0.02f, 10.0f, 0.5f, 0.4f);
    addCentred (layout, "lfo2_rate", "LFO 2 Rate", 0.02f, 10.0f, 0.5f, 1.2f);
    addChoice (layout, "lfo1_sync", "LFO 1 Sync", lfoSync, 0);
    addChoice (layout, "lfo2_sync", "LFO 2 Sync", lfoSync, 0);
    addFloat (layout, "mpe_press_amp", "MPE Pressure > Amp", 0.0f, 1.0f, 0.5f);
    addFloat (layout, "mpe_press_cut", "MPE Pressure > Cutoff", 0.0f, 2.0f, 0.5f);
    addFloat (layout, "mpe_timb_cut", "MPE Timbre > Cutoff", 0.0f, 2.0f, 0.7f);
    // The default, 9, is the last entry. Entries 1 to 8 stand in the same order as `bodies` below;
    // only entry 0 differs, Year here and Sun there.
    addChoice (layout, "orbit_tonic", "Orbit Tonic",
               { "Year", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Brightest" }, 9);
    addFloat (layout, "orbit_frame", "Orbit Frame", 0.0f, 1.0f, 1.0f);
    addFloat (layout, "orbit_law", "Orbit Law", 0.0f, 4.0f, 2.0f);
    addFloat (layout, "orbit_soften", "Orbit Soften", 0.0f, 1.0f, 0.25f);
    addFloat (layout, "orbit_ecc", "Orbit Eccentricity", 0.0f, 3.0f, 1.0f);
    addBool (layout, "orbit_fold", "Orbit Fold", false);
    addFloat (layout, "orbit_sky", "Orbit Sky", 0.0f, 1.0f, 1.0f);
    addFloat (layout, "orbit_width", "Orbit Width", 0.0f, 1.0f, 1.0f);

    // The position in this array is the number in the ID: 0 is the Sun, 8 is Neptune. Reordering
    // it would put a saved level under another body's name.
    const char* const bodies[] { "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune" };
    for (int i = 0; i < 9; ++i)
        addFloat (layout, makeOrbitLevelParamId (i), "Orbit " + juce::String (bodies[i]), 0.0f, 1.0f, 1.0f);

    addBool (layout, "const_on", "Constellation", false);
    addFloat (layout, "const_blend", "Constellation Blend", 0.0f, 1.0f, 0.25f);
    addFloat (layout, "const_intensity", "Constellation Intensity", 0.0f, 1.0f, 0.5f);
    addBool (layout, "const_hold", "Constellation Hold", false);
    addCentred (layout, "aux_tone", "Aux Tone", 200.0f, 12000.0f, 2000.0f, 4500.0f);
    addChoice (layout, "dly_sync", "Delay Sync", TempoSync::choiceNames (TempoSync::delay), 0);
    addChoice (layout, "pulse_sync", "Pulse Sync", TempoSync::choiceNames (TempoSync::pulse), 0);
    // Off is the last entry here rather than the first, so index 0 is a sounding mode; the
    // default, 1, is Noise.
    addChoice (layout, "rain_mode", "Rain Mode", { "Resonant", "Noise", "Both", "Off" }, 1);
    addFloat (layout, "rain_color", "Rain Color", 0.0f, 1.0f, 0.5f);
    addFloat (layout, "rain_track", "Rain Color Track", 0.0f, 1.0f, 0.6f);
    addFloat (layout, "rain_drive", "Rain Drive", 0.0f, 1.0f, 0.5f);
    addBool (layout, "dly_on", "Delay On", true);
    // Left and right have separate times with the same range and different defaults, 0.35 and 0.5,
    // so the repeats start out staggered between the sides.
    addCentred (layout, "dly_time_l", "Delay Time L", 0.001f, 2.0f, 0.3f, 0.35f);
    addCentred (layout, "dly_time_r", "Delay Time R", 0.001f, 2.0f, 0.3f, 0.5f);
    // Ends at 0.95 because a feedback loop with a gain of 1 no longer dies away.
    addFloat (layout, "dly_feedback", "Delay Feedback", 0.0f, 0.95f, 0.35f);
    addCentred (layout, "dly_tone", "Delay Tone", 200.0f, 12000.0f, 2000.0f, 4000.0f);
    addFloat (layout, "dly_mix", "Delay Mix", 0.0f, 1.0f, 0.22f);
    addFloat (layout, "dly_cross", "Delay Cross", 0.0f, 1.0f, 0.0f);
    addFloat (layout, "dly_wow", "Delay Wow", 0.0f, 1.0f, 0.1f);
    addBool (layout, "rev_on", "Reverb On", true);
    addFloat (layout, "rev_size", "Reverb Size", 0.0f, 1.0f, 0.5f);
    addCentred (layout, "rev_predelay", "Reverb Predelay", 0.001f, 0.2f, 0.03f, 0.02f);
    addFloat (layout, "rev_mix", "Reverb Mix", 0.0f, 1.0f, 0.2f);
    addFloat (layout, "rev_tone", "Reverb Tone", 0.0f, 1.0f, 0.5f);
    addFloat (layout, "astro_influence", "Sky Amount", 0.0f, 2.0f, 0.5f);
    addBool (layout, "astro_live", "Astro Live", true);
    // More room below 0 than above it, so 0 sits at 24 / 30 = 0.8 of the travel; the master's
    // default of -6 sits at 54 / 66, about 0.82.
    addFloat (layout, "synth_trim", "Trim", -24.0f, 6.0f, 0.0f);
    addFloat (layout, "master_gain", "Master Gain", -60.0f, 6.0f, -6.0f);

    return layout;
}
