#pragma once

#include <cstdint>
#include <vector>

// One preset of the built-in bank: a whole sound, an optional drum pattern and
// the sky moment and place it recalls. Each field feeds the parameter named
// beside it (a float holds the plain value; an int a choice index, a count or
// a switch). The member initialisers are the values every preset starts from
// before its own are written. The texts are static and live for the process.
struct FactoryPreset
{
    static constexpr int numBodies = 9;

    const char* name = "";
    const char* category = "";

    int osc1Wave = 0;                   // osc1_wave (Saw)
    int osc2Wave = 0;                   // osc2_wave (Saw)
    int osc1Octave = 0;                 // osc1_octave
    int osc2Octave = 0;                 // osc2_octave
    float osc2Fine = 6.0f;              // osc2_fine
    float osc1Level = 0.8f;             // osc1_level
    float osc2Level = 0.5f;             // osc2_level
    float pulseWidth = 0.5f;            // osc1_pw and osc2_pw
    float filterDrive = 0.0f;           // filt_drive
    float ring = 0.0f;                  // osc_ring
    float noise = 0.0f;                 // osc_noise
    float sub = 0.0f;                   // osc_sub
    float pitchEnvAmount = 0.0f;        // pitch_env_amt
    int filterType = 0;                 // filt_type
    float cutoff = 1400.0f;             // filt_cutoff
    float resonance = 0.9f;             // filt_reso
    float filterEnvAmount = 0.35f;      // filt_env_amt
    float ampAttack = 0.005f;           // aenv_attack
    float ampDecay = 0.15f;             // aenv_decay
    float ampSustain = 0.8f;            // aenv_sustain
    float ampRelease = 0.25f;           // aenv_release
    float filterAttack = 0.01f;         // fenv_attack
    float filterDecay = 0.25f;          // fenv_decay
    float filterSustain = 0.4f;         // fenv_sustain
    float filterRelease = 0.3f;         // fenv_release
    float driftRate = 0.4f;             // drift_rate
    float driftPitch = 6.0f;            // drift_pitch
    float driftCutoff = 0.3f;           // drift_cutoff
    int voiceMode = 0;                  // voice_mode (Poly)
    float glideTime = 0.05f;            // glide_time
    int chordMode = 0;                  // chord_mode (Off)
    float chordStrum = 0.0f;            // chord_strum
    int unisonVoices = 3;               // uni_voices
    float unisonDetune = 12.0f;         // uni_detune
    float unisonSpread = 0.7f;          // uni_spread
    int engineMode = 0;                 // engine_mode (Synth)
    float drumTone = 6000.0f;           // drum_tone
    float drumDecay = 1.0f;             // drum_decay
    float drumTune = 0.0f;              // drum_tune
    float drumLevel = 0.9f;             // drum_level
    float kickPitch = 44.0f;            // drum_kick_pitch
    float kickPunch = 0.6f;             // drum_kick_punch
    float kickClick = 0.3f;             // drum_kick_click
    float snareBody = 185.0f;           // drum_snare_body
    float snareSnap = 0.65f;            // drum_snare_snap
    float hatTone = 6500.0f;            // drum_hat_tone
    float drumDrive = 0.35f;            // drum_drive
    float drumCrush = 0.0f;             // drum_crush
    float drumWobble = 0.25f;           // drum_wobble
    const char* pattern = nullptr;      // the sequencer pattern, or none
    int seqOn = 0;                      // seq_on
    float swing = 0.0f;                 // seq_swing
    float tempo = 96.0f;                // seq_bpm
    float rootNote = 36.0f;             // seq_root
    int delayOn = 1;                    // dly_on
    float delayTimeL = 0.35f;           // dly_time_l
    float delayTimeR = 0.5f;            // dly_time_r
    float delayFeedback = 0.35f;        // dly_feedback
    float delayTone = 4000.0f;          // dly_tone
    float delayMix = 0.22f;             // dly_mix
    int reverbOn = 1;                   // rev_on
    float reverbSize = 0.5f;            // rev_size
    float reverbMix = 0.2f;             // rev_mix
    float skyAmount = 0.5f;             // astro_influence
    float trim = 0.0f;                  // synth_trim
    int orbitTonic = 9;                 // orbit_tonic (Brightest)
    int orbitFold = 0;                  // orbit_fold
    float orbitFrame = 1.0f;            // orbit_frame
    float orbitLaw = 2.0f;              // orbit_law
    float orbitSoften = 0.25f;          // orbit_soften
    float orbitEccentricity = 1.0f;     // orbit_ecc
    float orbitSky = 1.0f;              // orbit_sky
    float orbitWidth = 1.0f;            // orbit_width
    float orbitLevels[numBodies] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };    // orbit_lvl0..8, Sun first

    int64_t momentMs = 0;               // the sky moment, UTC ms; 0 follows the present
    double latitude = 51.4779;          // degrees north
    double longitude = 0.0;             // degrees east
    const char* placeName = "Greenwich, GB";
};

// The bank, built on the first call (which any thread may make; concurrent
// first calls wait for one build) and never changed after. The loaders take
// a preset by its index here, from 0.
const std::vector<FactoryPreset>& getFactoryPresets();

// The preset at an index of the bank, or null outside it.
const FactoryPreset* getFactoryPreset (int index);

// The index of the first preset with exactly this name, or -1.
int findFactoryPreset (const char* name);

// Appends a preset with the starting values and the given name and category;
// the reference is good until the next append.
FactoryPreset& addFactoryPreset (std::vector<FactoryPreset>& bank, const char* name, const char* category);

// The voice of the orbit presets: osc 1 Orbit at 0.85, osc 2 Sine at 0, one
// unison voice, and the nine body levels (Sun first).
void setOrbitVoice (FactoryPreset& preset, const float (&levels)[FactoryPreset::numBodies]);

// Milliseconds since 1970-01-01 00:00 UTC of a date and time of the proleptic
// Gregorian calendar, month 1..12, with astronomical years (0 is 1 BC).
int64_t civilToUtcMs (int year, int month, int day, int hour, int minute);
