/*
 * Makes white noise, shapes it with resonators, a low-pass or both, and adds the result to the
 * buffer through a shared output low-pass. setParameters works out ramp targets and resonator
 * coefficients from the stored rate, so prepare has to come first; render then moves the ramps on
 * and draws the noise. The output filter's state also tells render when the tail has died away and
 * work can be skipped.
 */
#include "engine/RainLayer.h"

#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
} // namespace

float RainLayer::OnePole::of (float f, double rate) noexcept
{
    // The rate is not compared, so prepare has to replace both poles when it changes. The initial
    // -1 matches no real cut-off and forces the first calculation; 4000 Hz at 48000 Hz gives about
    // 0.41.
    if (f != hz)
    {
        hz = f;
        k = (float) (1.0 - std::exp (-twoPi * f / rate));
    }
    return k;
}

void RainLayer::prepare (double sampleRate) noexcept
{
    fs = sampleRate;
    levelRamp.reset ((int) std::floor (8.0 * fs));
    levelRamp.setCurrentAndTargetValue (levelRamp.getTargetValue());
    outputCutoff.reset ((int) std::floor (0.1 * fs));
    outputCutoff.setCurrentAndTargetValue (4000.0f);
    noiseCutoff.reset ((int) std::floor (0.5 * fs));
    noiseCutoff.setCurrentAndTargetValue (1500.0f);

    for (auto& r : resonators)
        r = RainResonator {};
    outL = outR = noiseL = noiseR = 0.0f;
    outputPole = OnePole {};
    noisePole = OnePole {};
    lastLevel = -1.0f;
}

void RainLayer::setParameters (float intensity, float level, float cutoff, int newMode, float colour, float newTrack, float drive) noexcept
{
    const float rainAmount = juce::jlimit (0.0f, 1.0f, intensity);
    levelRamp.setTargetValue (rainAmount);
    gain = juce::jlimit (0.0f, 2.0f, level);
    outputCutoff.setTargetValue (juce::jlimit (300.0f, 12000.0f, cutoff * 1.4f));
    mode = newMode;
    base = 300.0f * std::exp2 (juce::jlimit (0.0f, 1.0f, colour) * 4.7f);
    track = juce::jlimit (0.0f, 1.0f, newTrack);
    // Drive bends the loudness curve: 0 gives an exponent of 0.35, 0.5 gives 1 and 1 gives 2.83,
    // which keeps light rain much quieter than full rain.
    power = std::exp2 ((juce::jlimit (0.0f, 1.0f, drive) - 0.5f) * 3.0f);
    // Gain and power may have changed while the level stands still; a value no level can take
    // makes render work out the shaped level afresh.
    lastLevel = -1.0f;

    // The resonators sit two octaves either side of 110 Hz with the colour
    // and ring longer as the rain grows.
    const double f0 = 110.0 * std::exp2 (juce::jlimit (-1.0, 1.0, 0.5 * std::log2 (juce::jmax ((double) base, 1.0) / 1500.0)));
    // The pole radius has to stay below 1 for the ringing to die away. It runs from 0.99955 to
    // 0.99985 whatever the sample rate, so the ring lasts a set number of samples, not seconds.
    const double r = 0.99955 + 0.0003 * rainAmount;
    static constexpr double multipliers[4] = { 4.0 * 0.997, 6.0 * 1.003, 11.0 * 0.997, 16.0 * 1.003 };
    static constexpr float pans[4][2] = { { 0.85f, 0.5f }, { 0.5f, 0.85f }, { 0.85f, 0.5f }, { 0.5f, 0.85f } };
    for (int k = 0; k < 4; ++k)
    {
        // f0 lies between 55 and 220 Hz, which puts the four tones between about 219 and 3531 Hz;
        // the ceiling keeps them below half of a low sample rate.
        const double f = juce::jmin (juce::jmax (f0 * multipliers[k], 60.0), 0.4 * fs);
        auto& res = resonators[k];
        res.a1 = (float) (2.0 * r * std::cos (twoPi * f / fs));
        res.a2 = (float) (r * r);
        res.b = (float) ((1.0 - r) * 2.2);
        res.gainL = pans[k][0];
        res.gainR = pans[k][1];
    }
}

void RainLayer::render (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int nc = juce::jmin (2, buffer.getNumChannels());

    // Nothing falls and the tail has died away (in "Off" the tail is all
    // that is left): the ramps move on, nothing else does.
    const bool tailGone = std::abs (outL) + std::abs (outR) < 0.00001f;
    // A level still gliding does not count as dry, since rain starting from zero is below the
    // threshold at first.
    const bool dry = ! levelRamp.isSmoothing() && (levelRamp.getCurrentValue() < 0.0001f || mode == off);
    if (nc == 0 || (dry && tailGone))
    {
        if (mode == off && tailGone)
            outL = outR = 0.0f;
        levelRamp.skip (n);
        outputCutoff.skip (n);
        return;
    }

    float* left = buffer.getWritePointer (0);
    float* right = nc > 1 ? buffer.getWritePointer (1) : nullptr;
    const bool ringing = mode == resonant || mode == both;
    const bool noisy = mode == noise || mode == both;

    for (int i = 0; i < n; ++i)
    {
        const float lvl = levelRamp.getNextValue();
        const float cut = outputCutoff.getNextValue();
        if (lvl < 0.0001f && std::abs (outL) + std::abs (outR) < 0.00001f)
            continue;

        if (lvl != lastLevel)
        {
            lastLevel = lvl;
            // The power is costly, so it is taken only when the level moves. Level 0.5 at full
            // drive and gain 1 gives about 0.14.
            lastShaped = std::pow (juce::jmax (lvl, 0.0f), power) * gain;
        }
        const float g = lastShaped;
        float sumL = 0.0f, sumR = 0.0f;

        if (ringing && lvl > 0.0001f)
        {
            const float e = random.nextFloat() * 2.0f - 1.0f;
            // The strike follows the level in a straight line, without the drive's curve: level 1
            // at gain 1 gives 0.5, and gain beyond 1.5 adds nothing.
            const float k3 = (lvl * 0.95f + 0.05f) * juce::jmin (gain, 1.5f) * 0.5f;
            for (auto& res : resonators)
            {
                const float y = res.process (e);
                sumL += y * res.gainL * k3;
                sumR += y * res.gainR * k3;
            }
        }

        if (noisy && lvl > 0.0001f)
        {
            // The noise bed darkens by up to 2.5 octaves x track as the rain grows.
            noiseCutoff.setTargetValue (juce::jlimit (120.0f, 9000.0f, base * std::exp2 (-2.5f * track * lvl)));
            // With a base of 1500 Hz, track 0.6 and full rain the target is about 530 Hz.
            const float k = noisePole.of (noiseCutoff.getNextValue(), fs);
            noiseL += ((random.nextFloat() * 2.0f - 1.0f) - noiseL) * k;
            noiseR += ((random.nextFloat() * 2.0f - 1.0f) - noiseR) * k;
            sumL += g * 0.22f * noiseL;
            sumR += g * 0.22f * noiseR;
        }

        const float k2 = outputPole.of (cut, fs);
        outL += (sumL - outL) * k2;
        outR += (sumR - outR) * k2;

        // The floor of 0.4 keeps the resonators audible when the shaped level is small. In the
        // mode with both sounds it scales the noise bed too, on top of the bed's own g.
        const float outputGain = ringing ? juce::jmax (g, 0.4f) : 1.0f;
        if (right != nullptr)
        {
            left[i] += outL * outputGain;
            right[i] += outR * outputGain;
        }
        else
        {
            left[i] += (outL + outR) * outputGain;
        }
    }
}
