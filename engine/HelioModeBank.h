#pragma once

#include <juce_core/juce_core.h>

// The "Helio" wave: 36 two-pole resonators tuned like the Sun's acoustic
// (p-mode) oscillations, scaled so that the 3090 microhertz peak of the solar
// spectrum lands on the played note. Low-passed noise keeps the modes ringing
// while the note lasts (level); note starts and solar flares add bursts
// (energy) that die away with a 45 ms time constant. The lower modes ring
// longer; the azimuthal order spreads the modes across the stereo field.
//
// One bank per synth voice, serving both of its oscillators. The voice writes
// level, energy and lastFlareCount directly. Audio thread only; nothing
// allocates.
struct HelioModeBank
{
    static constexpr int numModes = 36;

    // Per mode: the constants set up once...
    float relFreq[numModes] {};      // mode frequency / 3090 microhertz
    float modeGain[numModes] {};
    float decayQ[numModes] {};       // quality factor, 400..6000
    float brightness[numModes] {};   // 0..1, how much a strong sun lifts the mode
    float panL[numModes] {};
    float panR[numModes] {};
    // ...the coefficients for the current note...
    float rotCos[numModes] {};       // per-sample rotation
    float rotSin[numModes] {};
    float decay[numModes] {};        // per-sample radius, below 1
    float inGain[numModes] {};       // excitation gain
    // ...and the resonator state.
    float stateRe[numModes] {};
    float stateIm[numModes] {};

    juce::Random random;
    float sampleRate = 44100.0f;
    float noiseState = 0.0f;         // the low-passed noise
    float noiseSmoothing = 0.12f;
    float level = 0.0f;              // sustained excitation
    float energy = 0.0f;             // decaying excitation
    float energyDecay = 0.999f;      // per sample
    float lastFreq = -1.0f;
    float lastAmount = -1.0f;
    int32_t lastFlareCount = 0;
};

// Everything a voice's preparation does to its bank: the generator seeded, the
// sample rate, the mode constants, the 45 ms energy decay, the noise smoothing
// of 0.12 and a reset.
void prepareModalBank (HelioModeBank& bank, double sampleRate, juce::int64 seed) noexcept;

// Fills the per-mode constants: radial orders 17..22, degrees 0..2 and their
// azimuthal orders, between 0.80 and 1.065 times the played pitch.
void setupModalBank (HelioModeBank& bank) noexcept;

// Silences the resonators and the excitation and forces the next update.
void resetModalBank (HelioModeBank& bank) noexcept;

// Tunes the modes to a note (Hz) and a sun amount (0..1: a stronger sun widens
// the spread slightly and lifts the bright upper modes). Does nothing while
// both stay within 0.001 of the last call; control rate.
void updateModalModes (HelioModeBank& bank, float noteHz, float amount) noexcept;

// A run of stereo samples of the bank (written to left and right). The modes
// ring in float lanes, four at a time, each exactly as on its own; the lanes'
// pan sums are added up at the end of each sample, so only the order of those
// additions differs from mode after mode.
void renderModalBank (HelioModeBank& bank, int numSamples, float* left, float* right) noexcept;

// One stereo sample of the bank.
void renderModalBank (HelioModeBank& bank, float& left, float& right) noexcept;
