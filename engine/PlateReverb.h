#pragma once

#include "engine/CircularLine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>

// The figure-of-eight plate: predelay, an input bandwidth low-pass, four input
// diffusers and a tank of two cross-coupled halves (a modulated all-pass, a
// delay, a damping low-pass, a second all-pass and a second delay in each),
// read by seven signed taps per output channel. The lengths are those of the
// classic plate at its reference rate of 29761 Hz, scaled to the sample rate.
//
// Audio thread only; prepare allocates, nothing else does.
class PlateReverb
{
public:
    PlateReverb() = default;

    static constexpr double referenceRate = 29761.0;

    // Sizes every line for the rate and clears the sound.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Decay 0.45..0.97 with size, damping 0.75..0.05 with tone, mix 0..1,
    // predelay 0.001..0.2 s.
    void setParameters (float size, float mix, float predelay, float tone) noexcept;

    // In place; a mono buffer (or a plate prepared for one channel) feeds the
    // left channel as both inputs and writes only the left.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Silences the tank, the diffusers and the predelay; settings, smoother
    // positions and write positions stay.
    void reset() noexcept;

    // How long the plate rings at this size until it is 60 dB below its
    // input (the predelay not counted): the input diffusers' ring, then the
    // tank's. Each trip around the tank loses the decay factor four times;
    // a trip takes longest at the frequencies where its all-passes hold the
    // sound longest, D (1 + c) / (1 - c) each, and those decay slowest.
    static double ringSeconds (float size) noexcept;

    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // A length at the reference rate scaled to the sample rate.
    int scaled (int referenceLength) const noexcept;

    int32_t tankTaps[4] {};         // D1..D4: scaled length - 1
    int32_t outputTaps[14] {};      // seven left, then seven right
    double sampleRate = 44100.0;
    float rateRatio = 1.48f;        // sample rate / reference rate
    CircularLine predelayLine;
    float bandwidthState = 0.0f;
    CircularLine inputAllPasses[4];
    CircularLine allPassA, allPassA2, allPassB, allPassB2;
    CircularLine tankDelays[4];     // D1, D2, D3, D4
    float dampA = 0.0f, dampB = 0.0f;
    float feedA = 0.0f, feedB = 0.0f;
    float lfoPhaseA = 0.0f, lfoPhaseB = 0.0f;   // cycles
    Ramp decay, damping, mix, predelaySamples;
    int32_t channels = 2;
};
