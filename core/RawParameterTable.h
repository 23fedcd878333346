/*
 * Lets the audio thread read parameter values by integer slot rather than by text ID. One macro
 * list of name and ID pairs is expanded twice, here into the Slot enum and in the source file into
 * the ID table, so a slot and its ID share one position. bind looks up each ID once and keeps a
 * pointer to the tree's atomic, and get then loads through that pointer without any lookup. The
 * table does not own the atomics, so the parameter tree must outlive its use, and bind must finish
 * before another thread starts reading.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// Every slot with the parameter ID it caches, in slot order: the one list the
// slot names and the ID table are both made from.
#define MERIDANE_RAW_PARAMETER_SLOTS(X) \
    X (osc1Wave,       "osc1_wave")       \
    X (osc2Wave,       "osc2_wave")       \
    X (osc1Octave,     "osc1_octave")     \
    X (osc2Octave,     "osc2_octave")     \
    X (osc1Semi,       "osc1_semi")       \
    X (osc2Semi,       "osc2_semi")       \
    X (osc1Fine,       "osc1_fine")       \
    X (osc2Fine,       "osc2_fine")       \
    X (osc1Level,      "osc1_level")      \
    X (osc2Level,      "osc2_level")      \
    X (osc1Pw,         "osc1_pw")         \
    X (osc2Pw,         "osc2_pw")         \
    X (filtType,       "filt_type")       \
    X (filtCutoff,     "filt_cutoff")     \
    X (filtReso,       "filt_reso")       \
    X (filtEnvAmt,     "filt_env_amt")    \
    X (filtKeytrack,   "filt_keytrack")   \
    X (oscRing,        "osc_ring")        \
    X (oscNoise,       "osc_noise")       \
    X (oscSub,         "osc_sub")         \
    X (pitchEnvAmt,    "pitch_env_amt")   \
    X (filtDrive,      "filt_drive")      \
    X (filtVelAmt,     "filt_vel_amt")    \
    X (ampDyn,         "amp_dyn")         \
    X (fenvAttack,     "fenv_attack")     \
    X (fenvDecay,      "fenv_decay")      \
    X (fenvSustain,    "fenv_sustain")    \
    X (fenvRelease,    "fenv_release")    \
    X (aenvAttack,     "aenv_attack")     \
    X (aenvDecay,      "aenv_decay")      \
    X (aenvSustain,    "aenv_sustain")    \
    X (aenvRelease,    "aenv_release")    \
    X (driftRate,      "drift_rate")      \
    X (driftPitch,     "drift_pitch")     \
    X (driftCutoff,    "drift_cutoff")    \
    X (voiceMode,      "voice_mode")      \
    X (glideTime,      "glide_time")      \
    X (chordMode,      "chord_mode")      \
    X (chordStrum,     "chord_strum")     \
    X (uniVoices,      "uni_voices")      \
    X (uniDetune,      "uni_detune")      \
    X (uniSpread,      "uni_spread")      \
    X (pulseRate,      "pulse_rate")      \
    X (pulseDepth,     "pulse_depth")     \
    X (pulseTarget,    "pulse_target")    \
    X (rainLevel,      "rain_level")      \
    X (quakeLevel,     "quake_level")     \
    X (stormLevel,     "storm_level")     \
    X (engineMode,     "engine_mode")     \
    X (drumLevel,      "drum_level")      \
    X (drumTune,       "drum_tune")       \
    X (drumDecay,      "drum_decay")      \
    X (drumTone,       "drum_tone")       \
    X (drumKickPitch,  "drum_kick_pitch") \
    X (drumKickPunch,  "drum_kick_punch") \
    X (drumKickClick,  "drum_kick_click") \
    X (drumSnareBody,  "drum_snare_body") \
    X (drumSnareSnap,  "drum_snare_snap") \
    X (drumHatTone,    "drum_hat_tone")   \
    X (drumDrive,      "drum_drive")      \
    X (drumCrush,      "drum_crush")      \
    X (drumWobble,     "drum_wobble")     \
    X (drumWidth,      "drum_width")      \
    X (drumSend,       "drum_send")       \
    X (seqOn,          "seq_on")          \
    X (seqSwing,       "seq_swing")       \
    X (seqBpm,         "seq_bpm")         \
    X (seqRoot,        "seq_root")        \
    X (seqScale,       "seq_scale")       \
    X (auxLevel,       "aux_level")       \
    X (auxTone,        "aux_tone")        \
    X (orbitTonic,     "orbit_tonic")     \
    X (orbitFrame,     "orbit_frame")     \
    X (orbitLaw,       "orbit_law")       \
    X (orbitSoften,    "orbit_soften")    \
    X (orbitEcc,       "orbit_ecc")       \
    X (orbitFold,      "orbit_fold")      \
    X (orbitSky,       "orbit_sky")       \
    X (orbitWidth,     "orbit_width")     \
    X (orbitLvl0,      "orbit_lvl0")      \
    X (orbitLvl1,      "orbit_lvl1")      \
    X (orbitLvl2,      "orbit_lvl2")      \
    X (orbitLvl3,      "orbit_lvl3")      \
    X (orbitLvl4,      "orbit_lvl4")      \
    X (orbitLvl5,      "orbit_lvl5")      \
    X (orbitLvl6,      "orbit_lvl6")      \
    X (orbitLvl7,      "orbit_lvl7")      \
    X (orbitLvl8,      "orbit_lvl8")      \
    X (constOn,        "const_on")        \
    X (constBlend,     "const_blend")     \
    X (constIntensity, "const_intensity") \
    X (constHold,      "const_hold")      \
    X (revMode,        "rev_mode")        \
    X (bendRange,      "bend_range")      \
    X (ceilingOn,      "ceiling_on")      \
    X (mtx1Src,        "mtx1_src")        \
    X (mtx2Src,        "mtx2_src")        \
    X (mtx3Src,        "mtx3_src")        \
    X (mtx4Src,        "mtx4_src")        \
    X (mtx5Src,        "mtx5_src")        \
    X (mtx6Src,        "mtx6_src")        \
    X (mtx7Src,        "mtx7_src")        \
    X (mtx8Src,        "mtx8_src")        \
    X (mtx1Depth,      "mtx1_depth")      \
    X (mtx2Depth,      "mtx2_depth")      \
    X (mtx3Depth,      "mtx3_depth")      \
    X (mtx4Depth,      "mtx4_depth")      \
    X (mtx5Depth,      "mtx5_depth")      \
    X (mtx6Depth,      "mtx6_depth")      \
    X (mtx7Depth,      "mtx7_depth")      \
    X (mtx8Depth,      "mtx8_depth")      \
    X (mtx1Dest,       "mtx1_dest")       \
    X (mtx2Dest,       "mtx2_dest")       \
    X (mtx3Dest,       "mtx3_dest")       \
    X (mtx4Dest,       "mtx4_dest")       \
    X (mtx5Dest,       "mtx5_dest")       \
    X (mtx6Dest,       "mtx6_dest")       \
    X (mtx7Dest,       "mtx7_dest")       \
    X (mtx8Dest,       "mtx8_dest")       \
    X (lfo1Rate,       "lfo1_rate")       \
    X (lfo2Rate,       "lfo2_rate")       \
    X (lfo1Sync,       "lfo1_sync")       \
    X (lfo2Sync,       "lfo2_sync")       \
    X (mpePressAmp,    "mpe_press_amp")   \
    X (mpePressCut,    "mpe_press_cut")   \
    X (mpeTimbCut,     "mpe_timb_cut")    \
    X (dlySync,        "dly_sync")        \
    X (pulseSync,      "pulse_sync")      \
    X (rainMode,       "rain_mode")       \
    X (rainColor,      "rain_color")      \
    X (rainTrack,      "rain_track")      \
    X (rainDrive,      "rain_drive")      \
    X (dlyOn,          "dly_on")          \
    X (dlyTimeL,       "dly_time_l")      \
    X (dlyTimeR,       "dly_time_r")      \
    X (dlyFeedback,    "dly_feedback")    \
    X (dlyTone,        "dly_tone")        \
    X (dlyMix,         "dly_mix")         \
    X (dlyCross,       "dly_cross")       \
    X (dlyWow,         "dly_wow")         \
    X (revTone,        "rev_tone")        \
    X (revOn,          "rev_on")          \
    X (revSize,        "rev_size")        \
    X (revPredelay,    "rev_predelay")    \
    X (revMix,         "rev_mix")         \
    X (synthTrim,      "synth_trim")      \
    X (astroInfluence, "astro_influence") \
    X (masterGain,     "master_gain")

// The cached value handles the audio thread reads: one atomic plain value per
// slot, resolved once when the processor is built. The slot order groups what
// the render path reads together; it is not the host's parameter order.
// "astro_live" has no slot: the processor follows it through a listener.
class RawParameterTable
{
public:
    // Slots are numbered by their position in the list, from osc1Wave = 0 to masterGain = 147. The
    // enum is unscoped, so a slot converts to int and can be offset: orbitLvl0 + 3 is orbitLvl3,
    // and osc1Octave + 1 is osc2Octave. Such sums hold only while the run stays contiguous, so an
    // entry inserted inside a numbered run would shift what they reach.
    enum Slot : int
    {
       // Keeps the name of each pair and drops the ID. The comma after each name lets slotCount
       // follow as the last enumerator, one past the final slot.
       #define MERIDANE_RAW_PARAMETER_SLOT_NAME(name, id) name,
        MERIDANE_RAW_PARAMETER_SLOTS (MERIDANE_RAW_PARAMETER_SLOT_NAME)
       #undef MERIDANE_RAW_PARAMETER_SLOT_NAME
        slotCount
    };

    // Follows the list by itself and sizes both the handle array and the ID table, so neither can
    // be shorter than the enum.
    static constexpr int numSlots = slotCount;
    // Adding or removing a list entry stops the build until this number is changed too. Only the
    // count is checked: a mistyped ID passes here, gets a null handle in bind and then reads as 0.
    static_assert (numSlots == 148, "every plain parameter but astro_live has a slot");

    // The parameter ID of a slot, or an empty string outside 0..147.
    static juce::String slotParameterId (int slot);

    // Looks every slot's handle up in the parameter tree; an unknown ID leaves
    // a null handle.
    void bind (juce::AudioProcessorValueTreeState& tree);

    // Gives the pointer itself, for code that keeps it and loads it directly. It is null before
    // bind and for an unknown ID, so test it before use. The slot is not range-checked, unlike in
    // slotParameterId, and must lie in 0..147. Use it for reading only, since a store would bypass
    // the parameter object and its notifications.
    std::atomic<float>* handle (int slot) const noexcept { return handles[(size_t) slot]; }

    // One atomic load; 0 for a slot without a handle.
    float get (int slot) const noexcept
    {
        // The index is unchecked here as well; a negative slot would turn into a huge index
        // through the cast.
        auto* h = handles[(size_t) slot];
        // Relaxed order is enough because each value stands on its own. Nothing is promised
        // between slots: when two parameters change together, two calls may return one new and one
        // old value. Code that needs the same value throughout a block should load it once and
        // keep the copy.
        return h != nullptr ? h->load (std::memory_order_relaxed) : 0.0f;
    }

private:
    // The empty braces set each pointer to null, which is what makes get return 0 before bind. The
    // pointers themselves are not atomic, so calling bind while another thread reads would be a
    // data race. A copy of the table points at the same atomics and sees the same values.
    std::array<std::atomic<float>*, numSlots> handles {};
};
