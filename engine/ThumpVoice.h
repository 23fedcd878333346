#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// One earthquake thump: a sine that glides down towards 26 Hz under an
// exponential decay, eased in by a short attack. A stronger quake starts
// lower, louder and longer.
//
// Audio thread only; nothing here allocates.
struct ThumpVoice
{
    // Starts the thump of a quake of this magnitude: magnitude 2 or less
    // gives 105 Hz at 0.22 x the level decaying over 0.6 s, magnitude 8 or
    // more 50 Hz at 0.77 x the level over 5.1 s. The level is the raw
    // "quake_level", limited to 0..2.
    void start (float magnitude, float quakeLevel, double sampleRate) noexcept;

    // Adds the next n samples into the buffer's first two channels (a
    // one-channel buffer gets it once); the attack coefficient is the rumble
    // bed's. A voice that has decayed below 0.0001 becomes inactive after
    // the block.
    void render (juce::AudioBuffer<float>& buffer, double sampleRate, float attackCoefficient) noexcept;

    // The quake's strength 0..1 from its magnitude, (magnitude - 2) / 6.
    static float strengthOf (float magnitude) noexcept;

    bool active = false;
    float phase = 0.0f;     // cycles
    float freq = 0.0f;      // Hz
    float amp = 0.0f;
    float env = 0.0f;       // attack envelope 0..1
    float ampCoef = 0.0f;   // per-sample factors
    float freqCoef = 0.0f;
};
