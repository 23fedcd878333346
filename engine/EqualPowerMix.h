#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// The dry and wet gains of a mix ramp by the equal-power law (cos and sin of
// mix x pi/2), one sample at a time. While the ramp rests they are the same
// for the whole block and are worked out once.
class EqualPowerMix
{
public:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    explicit EqualPowerMix (Ramp& mixRamp) noexcept
        : ramp (mixRamp), gliding (mixRamp.isSmoothing())
    {
        if (! gliding)
            set (ramp.getTargetValue());
    }

    // Advances the ramp by one sample.
    void next() noexcept
    {
        if (gliding)
            set (ramp.getNextValue());
    }

    float dry = 1.0f, wet = 0.0f;

private:
    void set (float m) noexcept
    {
        dry = std::cos (m * juce::MathConstants<float>::halfPi);
        wet = std::sin (m * juce::MathConstants<float>::halfPi);
    }

    Ramp& ramp;
    const bool gliding;
};
