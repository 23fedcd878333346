/*
 * Synthesises a decaying, downward-gliding sine and mixes it into a buffer. The start call turns
 * magnitude into pitch, level and per-sample factors, which render then applies sample by sample.
 * Those factors hold for one sample rate, so both calls need the same one.
 */
#include "engine/ThumpVoice.h"

#include <cmath>

float ThumpVoice::strengthOf (float magnitude) noexcept
{
    return juce::jlimit (0.0f, 1.0f, (magnitude - 2.0f) / 6.0f);
}

void ThumpVoice::start (float magnitude, float quakeLevel, double sampleRate) noexcept
{
    const float q = strengthOf (magnitude);
    freq = 105.0f - 55.0f * q;
    amp = (0.55f * q + 0.22f) * juce::jlimit (0.0f, 2.0f, quakeLevel);
    // Each factor is e^(-1/(rate x T)), a fall to 1/e in T seconds: magnitude 5 gives q = 0.5 and
    // T = 2.85 s.
    ampCoef = (float) std::exp (-1.0 / (sampleRate * (4.5 * q + 0.6)));
    freqCoef = (float) std::exp (-1.0 / (sampleRate * (0.25 * q + 0.12)));
    phase = 0.0f;
    env = 0.0f;
    active = true;
}

void ThumpVoice::render (juce::AudioBuffer<float>& buffer, double sampleRate, float attackCoefficient) noexcept
{
    if (! active)
        return;

    const int n = buffer.getNumSamples();
    const int nc = juce::jmin (2, buffer.getNumChannels());
    if (nc > 0 && n > 0)
    {
        float* left = buffer.getWritePointer (0);
        float* right = nc > 1 ? buffer.getWritePointer (1) : nullptr;
        const float inverseRate = (float) (1.0 / sampleRate);
        constexpr float twoPi = juce::MathConstants<float>::twoPi;

        for (int i = 0; i < n; ++i)
        {
            // Only the distance above 26 Hz shrinks, so the pitch approaches 26 without crossing
            // it.
            freq = (freq - 26.0f) * freqCoef + 26.0f;
            amp *= ampCoef;
            phase += freq * inverseRate;
            if (phase >= 1.0f)
                phase -= 1.0f;
            env += (1.0f - env) * attackCoefficient;

            const float out = std::sin (twoPi * phase) * amp * env;
            left[i] += out;
            if (right != nullptr)
                right[i] += out;
        }
    }

    // Tested on amp without env, so a slow attack cannot end the thump early.
    if (amp < 0.0001f)
        active = false;
}
