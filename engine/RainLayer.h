#pragma once

#include "engine/RainResonator.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Rain: four tuned resonators struck by white noise ("Resonant"), a filtered
// noise bed that darkens as the rain grows ("Noise"), both ("Both"), or
// nothing new ("Off", the tail dies away). The intensity glides over 8 s;
// an output low-pass follows the synth's cutoff.
//
// Audio thread only; nothing here allocates.
class RainLayer
{
public:
    enum Mode : int { resonant = 0, noise = 1, both = 2, off = 3 };

    RainLayer() = default;

    // Stores the rate; the level ramp (8 s) snaps to its target, the output
    // cut-off ramp (0.1 s) starts at 4000 Hz and the noise cut-off ramp
    // (0.5 s) at 1500 Hz; the resonators and filters start from silence.
    void prepare (double sampleRate) noexcept;

    // The block's targets and coefficients: intensity 0..1, level 0..2, the
    // synth's cutoff in Hz, the mode, colour, tracking and drive 0..1.
    void setParameters (float intensity, float level, float cutoff, int mode, float colour, float track, float drive) noexcept;

    // Adds the next n samples into the buffer's first two channels (a
    // one-channel buffer gets both sides summed).
    void render (juce::AudioBuffer<float>& buffer) noexcept;

    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    RainResonator resonators[4];
    juce::Random random;
    Ramp levelRamp, outputCutoff, noiseCutoff;
    float gain = 1.0f;
    float base = 1500.0f;       // Hz
    float track = 0.6f;
    float power = 1.0f;
    int32_t mode = noise;
    float outL = 0.0f, outR = 0.0f;     // output low-pass states
    float noiseL = 0.0f, noiseR = 0.0f;
    double fs = 48000.0;

private:
    // One-pole coefficient 1 - exp(-2 pi f / fs), recomputed only when f moves.
    struct OnePole
    {
        float hz = -1.0f, k = 0.0f;
        float of (float f, double rate) noexcept;
    };
    OnePole outputPole, noisePole;

    float lastLevel = -1.0f, lastShaped = 0.0f;
};
