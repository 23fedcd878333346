/*
 * Maps the fields of a factory preset record to parameter IDs. Each entry pairs an ID with a plain
 * function that reads, casts or fixes one value, so a loader can walk a group in order and call
 * valueOf with its preset. Nothing here sets a parameter. Every group is a function-local static,
 * built on its first call and then returned by const reference, so the references stay valid until
 * the program exits. The IDs written out here are plain text that the compiler cannot compare with
 * the parameter layout, so a renamed parameter must be changed here too.
 */
#include "core/PresetParameter.h"

#include "core/ParameterLayout.h"

#include <iterator>

namespace
{
using Group = PresetParameter::Group;

// A plain function pointer has no room for a captured body index, so the index is a template
// argument and each body gets a function of its own.
template <int body>
float orbitLevel (const FactoryPreset& p) { return p.orbitLevels[body]; }

// The numbered parameter IDs come from the layout's own helpers.
Group makeOrbitGroup()
{
    // A field that is not a float needs its cast. Without it the lambda's return type would be
    // deduced from the field, and the lambda would no longer convert to the float-returning
    // pointer in valueOf.
    Group group {
        { "orbit_tonic", [] (const FactoryPreset& p) { return (float) p.orbitTonic; } },
        { "orbit_fold", [] (const FactoryPreset& p) { return (float) p.orbitFold; } },
        { "orbit_frame", [] (const FactoryPreset& p) { return p.orbitFrame; } },
        { "orbit_law", [] (const FactoryPreset& p) { return p.orbitLaw; } },
        { "orbit_soften", [] (const FactoryPreset& p) { return p.orbitSoften; } },
        { "orbit_ecc", [] (const FactoryPreset& p) { return p.orbitEccentricity; } },
        { "orbit_sky", [] (const FactoryPreset& p) { return p.orbitSky; } },
        { "orbit_width", [] (const FactoryPreset& p) { return p.orbitWidth; } },
    };

    // The list must be extended by hand along with numBodies. With a larger numBodies the array
    // would still compile, but its last entries would be null pointers, which a loader would crash
    // on when calling them; a smaller one fails to compile.
    constexpr float (*levels[FactoryPreset::numBodies]) (const FactoryPreset&) {
        orbitLevel<0>, orbitLevel<1>, orbitLevel<2>, orbitLevel<3>, orbitLevel<4>,
        orbitLevel<5>, orbitLevel<6>, orbitLevel<7>, orbitLevel<8>,
    };
    // The levels follow the eight settings, so body 0 lands at index 8 and body 8 at index 16.
    for (int body = 0; body < FactoryPreset::numBodies; ++body)
        group.push_back ({ makeOrbitLevelParamId (body), levels[body] });
    return group;
}

// The oscillator fields, per oscillator: the semitones and osc 1's fine tune
// are always 0, and both take the one pulse width.
float wave (const FactoryPreset& p, int osc) { return (float) (osc == 0 ? p.osc1Wave : p.osc2Wave); }
float octave (const FactoryPreset& p, int osc) { return (float) (osc == 0 ? p.osc1Octave : p.osc2Octave); }
float fine (const FactoryPreset& p, int osc) { return osc == 0 ? 0.0f : p.osc2Fine; }
float level (const FactoryPreset& p, int osc) { return osc == 0 ? p.osc1Level : p.osc2Level; }

// One field of the oscillators, with a reader for each of the two. There are two pointers because
// a captureless function cannot be told at run time which oscillator it serves.
struct OscillatorField
{
    const char* suffix;
    float (*first) (const FactoryPreset&);
    float (*second) (const FactoryPreset&);
};

// The row order here is the field order in both groupings, and a new row adds two entries to each
// of them.
const OscillatorField oscillatorFields[] {
    { "wave", [] (const FactoryPreset& p) { return wave (p, 0); }, [] (const FactoryPreset& p) { return wave (p, 1); } },
    { "octave", [] (const FactoryPreset& p) { return octave (p, 0); }, [] (const FactoryPreset& p) { return octave (p, 1); } },
    { "semi", [] (const FactoryPreset&) { return 0.0f; }, [] (const FactoryPreset&) { return 0.0f; } },
    { "fine", [] (const FactoryPreset& p) { return fine (p, 0); }, [] (const FactoryPreset& p) { return fine (p, 1); } },
    { "level", [] (const FactoryPreset& p) { return level (p, 0); }, [] (const FactoryPreset& p) { return level (p, 1); } },
    { "pw", [] (const FactoryPreset& p) { return p.pulseWidth; }, [] (const FactoryPreset& p) { return p.pulseWidth; } },
};

// Both orders come from the same table and differ only in which loop is the outer one. For osc 2's
// octave, which is field 1 of oscillator index 1, the entry lands at 1 * 6 + 1 = 7 by oscillator
// and at 1 * 2 + 1 = 3 by kind.
Group makeOscillatorGroup (bool byKind)
{
    Group group;
    const int numFields = (int) std::size (oscillatorFields);
    if (byKind)
    {
        for (int field = 0; field < numFields; ++field)
        {
            group.push_back ({ makeOscParamId (0, oscillatorFields[field].suffix), oscillatorFields[field].first });
            group.push_back ({ makeOscParamId (1, oscillatorFields[field].suffix), oscillatorFields[field].second });
        }
    }
    else
    {
        for (int osc = 0; osc < 2; ++osc)
            for (int field = 0; field < numFields; ++field)
                group.push_back ({ makeOscParamId (osc, oscillatorFields[field].suffix), osc == 0 ? oscillatorFields[field].first : oscillatorFields[field].second });
    }
    return group;
}
} // namespace

const Group& PresetParameter::orbit()
{
    // Initialising a local static is thread-safe, but the first call allocates the vector and its
    // strings; later calls only return the reference.
    static const Group group = makeOrbitGroup();
    return group;
}

const Group& PresetParameter::oscillators()
{
    static const Group group = makeOscillatorGroup (false);
    return group;
}

const Group& PresetParameter::oscillatorsByKind()
{
    // A second vector with its own entries, so holding references to both orders at once is fine.
    static const Group group = makeOscillatorGroup (true);
    return group;
}

const Group& PresetParameter::filter()
{
    // The ring, noise and sub levels carry "osc_" IDs but are set here, so a loader that applies
    // only an oscillator group leaves them as they were.
    static const Group group {
        { "filt_type", [] (const FactoryPreset& p) { return (float) p.filterType; } },
        { "filt_cutoff", [] (const FactoryPreset& p) { return p.cutoff; } },
        { "filt_reso", [] (const FactoryPreset& p) { return p.resonance; } },
        { "filt_env_amt", [] (const FactoryPreset& p) { return p.filterEnvAmount; } },
        { "filt_drive", [] (const FactoryPreset& p) { return p.filterDrive; } },
        { "osc_ring", [] (const FactoryPreset& p) { return p.ring; } },
        { "osc_noise", [] (const FactoryPreset& p) { return p.noise; } },
        { "osc_sub", [] (const FactoryPreset& p) { return p.sub; } },
        { "pitch_env_amt", [] (const FactoryPreset& p) { return p.pitchEnvAmount; } },
    };
    return group;
}

const Group& PresetParameter::envelopes()
{
    // All eight readers have the same type, so an "aenv" ID paired with a filter field would
    // compile without a warning; check the pairs by eye when editing.
    static const Group group {
        { "aenv_attack", [] (const FactoryPreset& p) { return p.ampAttack; } },
        { "aenv_decay", [] (const FactoryPreset& p) { return p.ampDecay; } },
        { "aenv_sustain", [] (const FactoryPreset& p) { return p.ampSustain; } },
        { "aenv_release", [] (const FactoryPreset& p) { return p.ampRelease; } },
        { "fenv_attack", [] (const FactoryPreset& p) { return p.filterAttack; } },
        { "fenv_decay", [] (const FactoryPreset& p) { return p.filterDecay; } },
        { "fenv_sustain", [] (const FactoryPreset& p) { return p.filterSustain; } },
        { "fenv_release", [] (const FactoryPreset& p) { return p.filterRelease; } },
    };
    return group;
}

const Group& PresetParameter::voice()
{
    static const Group group {
        { "drift_rate", [] (const FactoryPreset& p) { return p.driftRate; } },
        { "drift_pitch", [] (const FactoryPreset& p) { return p.driftPitch; } },
        { "drift_cutoff", [] (const FactoryPreset& p) { return p.driftCutoff; } },
        { "voice_mode", [] (const FactoryPreset& p) { return (float) p.voiceMode; } },
        { "glide_time", [] (const FactoryPreset& p) { return p.glideTime; } },
        { "chord_mode", [] (const FactoryPreset& p) { return (float) p.chordMode; } },
        { "chord_strum", [] (const FactoryPreset& p) { return p.chordStrum; } },
        { "uni_voices", [] (const FactoryPreset& p) { return (float) p.unisonVoices; } },
        { "uni_detune", [] (const FactoryPreset& p) { return p.unisonDetune; } },
        { "uni_spread", [] (const FactoryPreset& p) { return p.unisonSpread; } },
    };
    return group;
}

const Group& PresetParameter::delay()
{
    // Covers only what the record stores. The sync switch is set in finish(), while "dly_cross"
    // and "dly_wow" are in no group and keep their current values.
    static const Group group {
        { "dly_on", [] (const FactoryPreset& p) { return (float) p.delayOn; } },
        { "dly_time_l", [] (const FactoryPreset& p) { return p.delayTimeL; } },
        { "dly_time_r", [] (const FactoryPreset& p) { return p.delayTimeR; } },
        { "dly_feedback", [] (const FactoryPreset& p) { return p.delayFeedback; } },
        { "dly_tone", [] (const FactoryPreset& p) { return p.delayTone; } },
        { "dly_mix", [] (const FactoryPreset& p) { return p.delayMix; } },
    };
    return group;
}

const Group& PresetParameter::reverb()
{
    // The predelay reader ignores the record and returns 0.02, so loading a preset replaces
    // whatever predelay was set before. "rev_tone" and "rev_mode" are in no group.
    static const Group group {
        { "rev_on", [] (const FactoryPreset& p) { return (float) p.reverbOn; } },
        { "rev_size", [] (const FactoryPreset& p) { return p.reverbSize; } },
        { "rev_mix", [] (const FactoryPreset& p) { return p.reverbMix; } },
        { "rev_predelay", [] (const FactoryPreset&) { return 0.02f; } },
    };
    return group;
}

const Group& PresetParameter::engineMode()
{
    // A group with a single entry, which lets a loader put the engine switch at any point in its
    // own order.
    static const Group group {
        { "engine_mode", [] (const FactoryPreset& p) { return (float) p.engineMode; } },
    };
    return group;
}

const Group& PresetParameter::drums()
{
    // "drum_width" and "drum_send" are in no group, so applying the kit does not reset them.
    static const Group group {
        { "drum_level", [] (const FactoryPreset& p) { return p.drumLevel; } },
        { "drum_tune", [] (const FactoryPreset& p) { return p.drumTune; } },
        { "drum_decay", [] (const FactoryPreset& p) { return p.drumDecay; } },
        { "drum_tone", [] (const FactoryPreset& p) { return p.drumTone; } },
        { "drum_kick_pitch", [] (const FactoryPreset& p) { return p.kickPitch; } },
        { "drum_kick_punch", [] (const FactoryPreset& p) { return p.kickPunch; } },
        { "drum_kick_click", [] (const FactoryPreset& p) { return p.kickClick; } },
        { "drum_snare_body", [] (const FactoryPreset& p) { return p.snareBody; } },
        { "drum_snare_snap", [] (const FactoryPreset& p) { return p.snareSnap; } },
        { "drum_hat_tone", [] (const FactoryPreset& p) { return p.hatTone; } },
        { "drum_drive", [] (const FactoryPreset& p) { return p.drumDrive; } },
        { "drum_crush", [] (const FactoryPreset& p) { return p.drumCrush; } },
        { "drum_wobble", [] (const FactoryPreset& p) { return p.drumWobble; } },
    };
    return group;
}

const Group& PresetParameter::sequencer()
{
    // Sets the transport values only: the steps and notes go through writePresetPattern, and
    // "seq_scale" is in no group.
    static const Group group {
        { "seq_on", [] (const FactoryPreset& p) { return (float) p.seqOn; } },
        { "seq_swing", [] (const FactoryPreset& p) { return p.swing; } },
        { "seq_bpm", [] (const FactoryPreset& p) { return p.tempo; } },
        { "seq_root", [] (const FactoryPreset& p) { return p.rootNote; } },
    };
    return group;
}

const Group& PresetParameter::finish()
{
    // The two constant readers switch delay sync and live sky off whatever the preset holds, so a
    // setting left from earlier use does not carry over into it.
    static const Group group {
        { "dly_sync", [] (const FactoryPreset&) { return 0.0f; } },
        { "astro_influence", [] (const FactoryPreset& p) { return p.skyAmount; } },
        { "astro_live", [] (const FactoryPreset&) { return 0.0f; } },
        { "synth_trim", [] (const FactoryPreset& p) { return p.trim; } },
    };
    return group;
}
