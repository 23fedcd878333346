#pragma once

#include "engine/HelioModeBank.h"
#include "engine/OrbitOscillator.h"
#include "engine/UnisonGroup.h"
#include "engine/VoiceEnvelope.h"
#include "engine/VoiceFilter.h"
#include "engine/VoiceLanes.h"
#include "engine/VoiceOscillator.h"
#include "engine/VoiceSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

class SkyWavetable;
class MtsClient;

// One voice of a voice bank: one note in stereo. Two oscillator groups of up
// to seven detuned, panned unison oscillators each, a square sub an octave
// below the first, white noise and a ring-modulation crossfade between the
// groups; the Helio resonators and the Orbit wave when chosen; a pulse
// modulator; a saturating drive into a state-variable filter of one or two
// stages; an amplitude envelope and a filter envelope that also bends the
// pitch; slow random drift of pitch and cutoff; glide in mono mode;
// microtuning from a connected tuning master; and the key's own bend,
// pressure and timbre.
//
// Control values (frequencies, gains, filter coefficients) are worked out
// every 32 samples on a grid that runs across calls and blocks; audio is
// computed per sample. The bank reads and writes the public fields directly.
// Audio thread only; nothing allocates.
struct SynthVoice
{
    static constexpr int maxUnison = 7;
    static constexpr int controlPeriod = 32;

    // The key's expression, written by the bank.
    int32_t channel = 1;        // MIDI channel of the key, 1..16
    float noteBend = 0.0f;      // semitones
    float pressure = 0.0f;      // 0..1
    float timbre = 0.5f;        // 0..1

    // Osc 1's unison oscillators and osc 2's, slot k in lane k (the voice
    // plays the first maxUnison).
    UnisonGroup unisonA, unisonB;
    VoiceOscillator subOsc;

    HelioModeBank helioBank;    // serves both oscillators
    bool helioOnA = false, helioOnB = false;
    OrbitOscillator orbitOsc;
    bool orbitOnA = false, orbitOnB = false;

    float unisonGainL[maxUnison] {};
    float unisonGainR[maxUnison] {};
    float unisonRatio[maxUnison] {};

    // The count, detune and width the unison ratios and gains were worked
    // out for (a count of 0: not yet).
    int32_t unisonCountUsed = 0;
    float unisonDetuneUsed = 0.0f, unisonSpreadUsed = 0.0f;

    // Drift: A moves the pitch, B the cutoff. Each holds a random target for
    // driftTicks control ticks and glides towards it.
    juce::Random driftSeedA, driftSeedB;
    float driftValueA = 0.0f, driftValueB = 0.0f;
    float driftTargetA = 0.0f, driftTargetB = 0.0f;
    int32_t driftCountdownA = 0, driftCountdownB = 0;
    int32_t driftTicks = 100;
    float driftCoef = 0.05f;
    int32_t driftCoefTicks = 0;     // the ticks driftCoef was worked out for (0: none yet)
    float controlRate = 1378.0f;    // control updates per second

    juce::Random noiseSeed;         // noise and unison start phases
    const MtsClient* mtsClient = nullptr;

    VoiceFilter filter;

    // The previous driven input per channel.
    float prevInL = 0.0f, prevInR = 0.0f;
    // e^-2|x| of each of the two, where the drive worked it out (else negative).
    float prevPowers[2] { -1.0f, -1.0f };
    float driveGain = 1.0f, driveComp = 1.0f;
    float driveUsed = -1.0f;        // the drive setting the two were worked out for

    VoiceEnvelope ampEnv, filterEnv;

    double sampleRate = 44100.0;

    int32_t note = -1;
    float velocity = 0.0f;
    uint32_t age = 0;               // the bank's note stamp
    bool active = false;
    bool releasing = false;
    float ampLevel = 0.0f;          // after the last rendered sample

    float currentPitch = 60.0f, targetPitch = 60.0f;   // note numbers

    float pulsePhase1 = 0.0f, pulsePhase2 = 0.0f;      // cycles
    float pulseGain = 1.0f;
    float tonePhase = 0.0f;

    float declickRamp = 1.0f, declickCoef = 0.0f;
    float lastOutL = 0.0f, lastOutR = 0.0f, tailL = 0.0f, tailR = 0.0f;
    float tailDecay = 0.995f;

    float glideCoef = 1.0f;
    float filterEnvOut = 0.0f;
    float levelA = 0.0f, levelB = 0.0f, levelSub = 0.0f;
    int32_t controlCountdown = 0;

    // Whether this note has taken the flare count yet: a flare that came
    // while the voice was silent does not strike it later.
    bool flareCountTaken = false;

    // Whether the levels start at their settings on the next control update:
    // a note on a silent voice has nothing to glide from, so its first
    // sample already has the level it is played at.
    bool levelsStartAtSettings = true;

    // The amplitude and filter values a control update leaves. They are
    // worked out every 32 samples; in between, each ramps linearly from the
    // point before to the last, so that a fast attack or a moving pulse
    // rises smoothly instead of in steps.
    struct ControlPoint
    {
        float levelA = 0.0f, levelB = 0.0f, levelSub = 0.0f, pulseGain = 1.0f, g = 0.1f, k = 1.4f, h = 1.0f;
    };
    ControlPoint controlPoint() const noexcept { return { levelA, levelB, levelSub, pulseGain, filter.g, filter.k, filter.h }; }
    ControlPoint rampFrom, rampTo;      // the point before the last, and the last

    SynthVoice() noexcept;

    // Rates, generators (seeded from the voice index, so that every voice's
    // drift, noise and resonator sequences are reproducible), the tables and
    // all states. A voice that was sounding is stopped. Waves, levels and the
    // envelope settings stay.
    void prepare (double newSampleRate, const SkyWavetable* wavetable, int voiceIndex, const MtsClient* client) noexcept;

    // Starts a note (velocity 0..1) with the bank's age stamp. A sounding
    // voice (retrigger or steal) fades the new note in over about 2 ms while
    // its last output dies away over about 4 ms; the envelopes continue from
    // their levels. Never glides.
    void startNote (int newNote, float newVelocity, uint32_t newAge) noexcept;

    // Legato: the note and the pitch to glide to change, nothing else.
    void setNote (int newNote) noexcept;

    // With tail-off the envelopes release; without, the voice falls silent at
    // once.
    void stopNote (bool allowTailOff) noexcept;

    // Works out the control values for the next 32 samples.
    void controlUpdate (const VoiceSettings& settings) noexcept;

    // Adds the voice's output to numSamples of the buffer from startSample on
    // (channels 0 and 1; a one-channel buffer gets the mean of both). An
    // inactive voice returns at once.
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, const VoiceSettings& settings) noexcept;

    // The same for count voices at once (a bank's), the sounding ones four
    // at a time through VoiceLanes: each voice's output as its own render
    // gives it, added in the order of the array.
    static void renderTogether (SynthVoice* const* voices, int count, juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                const VoiceSettings& settings) noexcept;

    // A stretch of up to VoiceLanes::maxRun samples up to the filter: the
    // control updates, envelopes, oscillators, noise, Helio, Orbit, tone and
    // drive, into the voice's lane of the group with the gain and the
    // filter's settings of every sample, and how many samples sounded (a
    // note that ends in the stretch leaves the voice idle).
    void renderSource (int numSamples, const VoiceSettings& settings, VoiceLanes::Group& group, int lane) noexcept;

    // One sample of a channel through the drive (tanh with anti-aliasing
    // from its antiderivative, see VoiceDrive; prevIn is the channel's last
    // driven input), scaled so that 0.7 comes out at 0.7 at any drive.
    float drive (float input, float& prevIn) const noexcept;
};
