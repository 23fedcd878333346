/*
 * Adds a slowly swelling rumble to a buffer, sample by sample: white noise is smoothed twice,
 * divided by its own followed loudness, then scaled by level and gust. prepare must run before
 * render, since it sets the ramp lengths and the coefficients that depend on the rate. setTargets
 * only moves the ramps' goals; render advances them and has lowPassOf turn the current brightness
 * into the filter coefficient.
 */
#include "engine/RumbleBed.h"

#include <cmath>

void RumbleBed::prepare (double sampleRate) noexcept
{
    fs = sampleRate;
    const int steps = (int) std::floor (3.0 * fs);
    level.reset (steps);
    brightness.reset (steps);
    level.setCurrentAndTargetValue (level.getTargetValue());
    brightness.setCurrentAndTargetValue (brightness.getTargetValue());

    noiseL = noiseR = lowL = lowR = followL = followR = lastL = lastR = 0.0f;
    followerCoefficient = (float) (1.0 - std::exp (-1.0 / (0.03 * fs)));
    thumpAttackCoefficient = (float) (1.0 - std::exp (-1.0 / (0.008 * fs)));
    gust = 0.0f;
    gustTarget = 0.5f;
    gustCountdown = 0;
    // No brightness in 0..1 equals -1, so the next lowPassOf works the coefficient out afresh for
    // the new rate.
    coefficientBrightness = -1.0f;
}

void RumbleBed::setTargets (float newLevel, float newBrightness) noexcept
{
    level.setTargetValue (newLevel);
    brightness.setTargetValue (newBrightness);
}

float RumbleBed::lowPassOf (float b) noexcept
{
    if (b != coefficientBrightness)
    {
        coefficientBrightness = b;
        coefficient = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * 28.0 * std::exp2 (2.3 * b) / fs));
    }
    return coefficient;
}

void RumbleBed::render (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int nc = juce::jmin (2, buffer.getNumChannels());

    // Silent at rest: the ramps move on, nothing else does.
    if (nc == 0 || (! level.isSmoothing() && level.getCurrentValue() < 0.001f))
    {
        level.skip (n);
        brightness.skip (n);
        return;
    }

    float* left = buffer.getWritePointer (0);
    float* right = nc > 1 ? buffer.getWritePointer (1) : nullptr;
    const float gustStep = (float) (3.0 / fs);

    for (int i = 0; i < n; ++i)
    {
        // Both ramps step before the level test, so silent samples still count towards the 3 s.
        const float lvl = level.getNextValue();
        const float bright = brightness.getNextValue();
        if (lvl < 0.001f)
            continue;

        // From the zero left by prepare, the first audible sample draws a target at once; each
        // target then holds for 1.2 to 3.7 s.
        if (--gustCountdown <= 0)
        {
            gustTarget = random.nextFloat();
            gustCountdown = (int32_t) ((random.nextDouble() * 2.5 + 1.2) * fs);
        }
        gust += (gustTarget - gust) * gustStep;

        const float coef = lowPassOf (bright);
        noiseL += ((random.nextFloat() * 2.0f - 1.0f) - noiseL) * 0.04f;
        lowL += (noiseL - lowL) * coef;
        noiseR += ((random.nextFloat() * 2.0f - 1.0f) - noiseR) * 0.04f;
        lowR += (noiseR - lowR) * coef;

        const float a = (gust * 0.45f + 0.55f) * lvl * 0.3f;
        followL += (std::abs (lowL) - followL) * followerCoefficient;
        followR += (std::abs (lowR) - followR) * followerCoefficient;
        // Dividing by 2.5 times the mean magnitude evens out the bed: lowL 0.03 over followL 0.02
        // gives 0.03 / 0.05 = 0.6. The 0.0001 floor prevents a division by zero while the follower
        // is still empty.
        lastL = juce::jlimit (-1.0f, 1.0f, lowL / juce::jmax (followL * 2.5f, 0.0001f)) * a;
        lastR = juce::jlimit (-1.0f, 1.0f, lowR / juce::jmax (followR * 2.5f, 0.0001f)) * a;

        if (right != nullptr)
        {
            left[i] += lastL;
            right[i] += lastR;
        }
        else
        {
            left[i] += lastL + lastR;
        }
    }
}
