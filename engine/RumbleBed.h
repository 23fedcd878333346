#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The low rumble bed under the quake signals: two channels of red noise
// through a low-pass whose corner follows the brightness (28 Hz to about
// 138 Hz), levelled by an envelope follower so that the bed keeps an even
// loudness, and swelled by slow random gusts. Level and brightness glide over
// 3 s. It also keeps the attack coefficient the quake thumps share.
//
// Audio thread only; prepare sets coefficients and allocates nothing.
class RumbleBed
{
public:
    RumbleBed() = default;

    // Stores the rate, snaps both ramps (3 s) to their targets, clears the
    // noise, filter and follower states and the gusts, and sets the two
    // coefficients for the rate.
    void prepare (double sampleRate) noexcept;

    // The block's targets, each 0..1.
    void setTargets (float level, float brightness) noexcept;

    // Adds the next n samples into the buffer's first two channels (a
    // one-channel buffer gets both sides summed). Below a level of 0.001 a
    // sample adds nothing and the gusts stand still.
    void render (juce::AudioBuffer<float>& buffer) noexcept;

    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    Ramp level, brightness;
    float noiseL = 0.0f, noiseR = 0.0f;
    float lowL = 0.0f, lowR = 0.0f;
    float followL = 0.0f, followR = 0.0f;
    float lastL = 0.0f, lastR = 0.0f;
    float followerCoefficient = 0.0f;
    float thumpAttackCoefficient = 0.0f;
    float gust = 0.0f, gustTarget = 0.5f;
    int32_t gustCountdown = 0;
    double fs = 48000.0;

    // The bed's own noise source, seeded randomly.
    juce::Random random;

private:
    // The low-pass coefficient of the last brightness seen.
    float lowPassOf (float brightnessValue) noexcept;
    float coefficientBrightness = -1.0f, coefficient = 0.0f;
};
