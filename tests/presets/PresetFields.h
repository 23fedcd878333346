/*
 * Builds ordered lists that pair a parameter id with a function reading its value from a preset,
 * so that a test can predict what a load does. Small group lists are joined with operator+ into
 * one list for the full load, one for the synth and one for the drums. The load test compares a
 * list's ids with the parameter changes the processor reports, then calls each function on the
 * preset and snaps the result to the parameter's range. Sequence therefore matters as much as
 * content: moving an entry changes what the test expects.
 */
#pragma once

// What each loader sets, written out by hand from the preset record's fields
// so that the tests do not lean on the loaders' own tables: every parameter
// in the order it is set, with the value it takes from a preset.
#include "core/FactoryPreset.h"

#include <functional>
#include <string>
#include <vector>

namespace PresetFields
{
// Holds a function rather than a number, so that one list serves every preset in the bank.
struct Field
{
    // Has to be unique within a list: the load test keys its expected values by id, and a repeat
    // would overwrite the earlier value.
    std::string id;
    // Gives the plain value, not the host's 0..1 one, and before any snapping to the parameter's
    // range.
    std::function<float (const FactoryPreset&)> value;
};

using Fields = std::vector<Field>;

// Takes the left list by value and appends to that copy, so chained sums keep the entries in
// reading order and leave the right-hand list untouched.
inline Fields operator+ (Fields a, const Fields& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// The lambda captures nothing, so the expression can use only p and constants. The void cast keeps
// constant entries such as osc1_semi from warning about an unused p, and the float cast lets
// fields of different arithmetic types share one signature.
#define PRESET_FIELD(id, expression) Field { id, [] (const FactoryPreset& p) { (void) p; return (float) (expression); } }

inline Fields orbit()
{
    return {
        PRESET_FIELD ("orbit_tonic", p.orbitTonic), PRESET_FIELD ("orbit_fold", p.orbitFold),
        PRESET_FIELD ("orbit_frame", p.orbitFrame), PRESET_FIELD ("orbit_law", p.orbitLaw),
        PRESET_FIELD ("orbit_soften", p.orbitSoften), PRESET_FIELD ("orbit_ecc", p.orbitEccentricity),
        PRESET_FIELD ("orbit_sky", p.orbitSky), PRESET_FIELD ("orbit_width", p.orbitWidth),
        PRESET_FIELD ("orbit_lvl0", p.orbitLevels[0]), PRESET_FIELD ("orbit_lvl1", p.orbitLevels[1]),
        PRESET_FIELD ("orbit_lvl2", p.orbitLevels[2]), PRESET_FIELD ("orbit_lvl3", p.orbitLevels[3]),
        PRESET_FIELD ("orbit_lvl4", p.orbitLevels[4]), PRESET_FIELD ("orbit_lvl5", p.orbitLevels[5]),
        PRESET_FIELD ("orbit_lvl6", p.orbitLevels[6]), PRESET_FIELD ("orbit_lvl7", p.orbitLevels[7]),
        PRESET_FIELD ("orbit_lvl8", p.orbitLevels[8]),
    };
}

// Oscillator 1, then oscillator 2 (the full load).
inline Fields oscillatorsInTurn()
{
    // The constant zeros are entries too: the load has to reset those parameters whatever they
    // held before. Both pulse widths come from the one pulseWidth field.
    return {
        PRESET_FIELD ("osc1_wave", p.osc1Wave), PRESET_FIELD ("osc1_octave", p.osc1Octave),
        PRESET_FIELD ("osc1_semi", 0), PRESET_FIELD ("osc1_fine", 0),
        PRESET_FIELD ("osc1_level", p.osc1Level), PRESET_FIELD ("osc1_pw", p.pulseWidth),
        PRESET_FIELD ("osc2_wave", p.osc2Wave), PRESET_FIELD ("osc2_octave", p.osc2Octave),
        PRESET_FIELD ("osc2_semi", 0), PRESET_FIELD ("osc2_fine", p.osc2Fine),
        PRESET_FIELD ("osc2_level", p.osc2Level), PRESET_FIELD ("osc2_pw", p.pulseWidth),
    };
}

// Both waves, both octaves, ... (the synth-only load).
inline Fields oscillatorsByKind()
{
    // The same twelve ids and values as oscillatorsInTurn, so a change to one belongs in both.
    // Only the order differs, and the test's comparison of id sequences would fail if they were
    // swapped.
    return {
        PRESET_FIELD ("osc1_wave", p.osc1Wave), PRESET_FIELD ("osc2_wave", p.osc2Wave),
        PRESET_FIELD ("osc1_octave", p.osc1Octave), PRESET_FIELD ("osc2_octave", p.osc2Octave),
        PRESET_FIELD ("osc1_semi", 0), PRESET_FIELD ("osc2_semi", 0),
        PRESET_FIELD ("osc1_fine", 0), PRESET_FIELD ("osc2_fine", p.osc2Fine),
        PRESET_FIELD ("osc1_level", p.osc1Level), PRESET_FIELD ("osc2_level", p.osc2Level),
        PRESET_FIELD ("osc1_pw", p.pulseWidth), PRESET_FIELD ("osc2_pw", p.pulseWidth),
    };
}

// Shared by the full and the synth load. Its 27 entries, with orbit's 17 and the oscillators' 12,
// make up the 56 the test asserts.
inline Fields tone()
{
    return {
        PRESET_FIELD ("filt_type", p.filterType), PRESET_FIELD ("filt_cutoff", p.cutoff),
        PRESET_FIELD ("filt_reso", p.resonance), PRESET_FIELD ("filt_env_amt", p.filterEnvAmount),
        PRESET_FIELD ("filt_drive", p.filterDrive), PRESET_FIELD ("osc_ring", p.ring),
        PRESET_FIELD ("osc_noise", p.noise), PRESET_FIELD ("osc_sub", p.sub),
        PRESET_FIELD ("pitch_env_amt", p.pitchEnvAmount),
        PRESET_FIELD ("aenv_attack", p.ampAttack), PRESET_FIELD ("aenv_decay", p.ampDecay),
        PRESET_FIELD ("aenv_sustain", p.ampSustain), PRESET_FIELD ("aenv_release", p.ampRelease),
        PRESET_FIELD ("fenv_attack", p.filterAttack), PRESET_FIELD ("fenv_decay", p.filterDecay),
        PRESET_FIELD ("fenv_sustain", p.filterSustain), PRESET_FIELD ("fenv_release", p.filterRelease),
        PRESET_FIELD ("drift_rate", p.driftRate), PRESET_FIELD ("drift_pitch", p.driftPitch),
        PRESET_FIELD ("drift_cutoff", p.driftCutoff), PRESET_FIELD ("voice_mode", p.voiceMode),
        PRESET_FIELD ("glide_time", p.glideTime), PRESET_FIELD ("chord_mode", p.chordMode),
        PRESET_FIELD ("chord_strum", p.chordStrum), PRESET_FIELD ("uni_voices", p.unisonVoices),
        PRESET_FIELD ("uni_detune", p.unisonDetune), PRESET_FIELD ("uni_spread", p.unisonSpread),
    };
}

// Serves both as the whole drum load and as a run inside the full load, so reordering it affects
// both expectations.
inline Fields kit()
{
    return {
        PRESET_FIELD ("drum_level", p.drumLevel), PRESET_FIELD ("drum_tune", p.drumTune),
        PRESET_FIELD ("drum_decay", p.drumDecay), PRESET_FIELD ("drum_tone", p.drumTone),
        PRESET_FIELD ("drum_kick_pitch", p.kickPitch), PRESET_FIELD ("drum_kick_punch", p.kickPunch),
        PRESET_FIELD ("drum_kick_click", p.kickClick), PRESET_FIELD ("drum_snare_body", p.snareBody),
        PRESET_FIELD ("drum_snare_snap", p.snareSnap), PRESET_FIELD ("drum_hat_tone", p.hatTone),
        PRESET_FIELD ("drum_drive", p.drumDrive), PRESET_FIELD ("drum_crush", p.drumCrush),
        PRESET_FIELD ("drum_wobble", p.drumWobble),
    };
}

// Everything loadFactoryPreset sets, in its order.
inline Fields fullLoad()
{
    // Adds up to 88 entries: 56 for the synth, 11 for effects and engine mode, 13 for the kit and
    // 8 to finish. Pre-delay, delay sync and live mode take constants, the same for every preset;
    // the test switches astro_live on before each load, so its 0 here is really exercised.
    return orbit() + oscillatorsInTurn() + tone()
         + Fields {
               PRESET_FIELD ("dly_on", p.delayOn), PRESET_FIELD ("dly_time_l", p.delayTimeL),
               PRESET_FIELD ("dly_time_r", p.delayTimeR), PRESET_FIELD ("dly_feedback", p.delayFeedback),
               PRESET_FIELD ("dly_tone", p.delayTone), PRESET_FIELD ("dly_mix", p.delayMix),
               PRESET_FIELD ("rev_on", p.reverbOn), PRESET_FIELD ("rev_size", p.reverbSize),
               PRESET_FIELD ("rev_mix", p.reverbMix), PRESET_FIELD ("rev_predelay", 0.02f),
               PRESET_FIELD ("engine_mode", p.engineMode),
           }
         + kit()
         + Fields {
               PRESET_FIELD ("seq_on", p.seqOn), PRESET_FIELD ("seq_swing", p.swing),
               PRESET_FIELD ("seq_bpm", p.tempo), PRESET_FIELD ("seq_root", p.rootNote),
               PRESET_FIELD ("dly_sync", 0), PRESET_FIELD ("astro_influence", p.skyAmount),
               PRESET_FIELD ("astro_live", 0), PRESET_FIELD ("synth_trim", p.trim),
           };
}

// The 56 of applyPresetSynth and the 13 of applyPresetDrums.
inline Fields synthLoad() { return orbit() + oscillatorsByKind() + tone(); }
// The test also checks that parameters missing from the list kept their old values, so a forgotten
// entry fails just as a surplus one does.
inline Fields drumsLoad() { return kit(); }

#undef PRESET_FIELD
} // namespace PresetFields
