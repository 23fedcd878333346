#pragma once

#include "engine/CircularLine.h"
#include "engine/FxSettings.h"
#include "engine/RingStage.h"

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
    // predelay 0.001..0.2 s. The first settings after prepare or reset are
    // taken at once; later ones glide.
    void setParameters (float size, float mix, float predelay, float tone) noexcept;

    // In place; a mono buffer (or a plate prepared for one channel) feeds the
    // left channel as both inputs and writes only the left.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Silences the tank, the diffusers and the predelay; settings, smoother
    // positions and write positions stay until the next settings, which are
    // taken at once.
    void reset() noexcept;

    // The seconds the tank takes to fall 60 dB at this size, where it falls
    // slowest. A trip around the tank loses the decay factor four times (and
    // the damping's share, none at low frequencies); it takes the tank's
    // delays and its all-passes' lengths, which the all-passes hold on
    // average over the frequencies, and up to a quarter more where their
    // phases meet.
    static double decaySeconds (float size) noexcept;

    // The energy the plate's wet output holds of a sound held into it, once
    // the tank is full: each half-trip keeps the decay factor to the fourth
    // of the energy, so the tank sums 1 / (1 - decay^4) of its input; the
    // rest is the taps' share, somewhat more for low tones than for noise.
    static double wetEnergyGain (float size) noexcept;

    // What the plate does with a held sound once it stops (see RingStage):
    // the dry share, and the wet share after the predelay, falling as the
    // tank does.
    static RingStage ringStage (const FxSettings& settings) noexcept;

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

private:
    bool nextSettingsAtOnce = true;
};
