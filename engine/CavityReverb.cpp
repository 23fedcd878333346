#include "engine/CavityReverb.h"

#include "engine/EqualPowerMix.h"
#include "engine/HeldInRange.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

void zeroed (std::vector<float>& line, int length)
{
    line.assign ((size_t) length, 0.0f);
}

void clear (std::vector<float>& line) noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
}

int wrapped (int index, int length) noexcept
{
    return index < 0 ? index + length : index;
}
} // namespace

void CavityReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    const int length = lineLength();
    for (int i = 0; i < numLines; ++i)
    {
        zeroed (lines[i], length);
        lineWrite[i] = 0;
        lowpassState[i] = dcState[i] = 0.0f;
    }

    dcCoef = (float) (1.0 - std::exp (-twoPi * 70.0 / sampleRate));
    echoCoef = (float) (1.0 - std::exp (-twoPi * 1100.0 / sampleRate));

    zeroed (echoLine, echoLength());
    echoWrite = 0;
    echoState = 0.0f;
    zeroed (diffuser1, (int) (0.0053 * sampleRate) + 4);
    zeroed (diffuser2, (int) (0.0079 * sampleRate) + 4);
    diffuser1Write = diffuser2Write = 0;

    // Delays and the echo tap are held in samples: once set, they are aimed
    // again at the new rate, so that none reads past the resized lines.
    if (delaysSet)
        aimDelays (size, true);

    mix.reset ((int) std::floor (0.05 * sampleRate));
    for (int i = 0; i < numLines; ++i)
    {
        lineDelay[i].reset ((int) std::floor (0.25 * sampleRate));
        lineDamping[i].reset ((int) std::floor (0.35 * sampleRate));
        lineDamping[i].setCurrentAndTargetValue (0.3f);
    }
    feedback.reset ((int) std::floor (0.35 * sampleRate));

    reset();
}

void CavityReverb::aimDelays (float s, bool jump) noexcept
{
    const int longestDelay = lineLength() - 4;
    const float base = 24.0f + 52.0f * s;   // ms
    for (int i = 0; i < numLines; ++i)
    {
        float d = base * lineFactors[i] * 0.001f * (float) sampleRate;
        d = d < 32.0f ? 32.0f : juce::jmin (d, (float) longestDelay);
        targetDelay[i] = d;
        if (jump)
            lineDelay[i].setCurrentAndTargetValue (d);
        else
            lineDelay[i].setTargetValue (d);
    }

    // Decimal factors are not exact in binary: a tap meant to fall on a whole
    // sample (0.65 x 48000 = 31200) must not come out one short.
    const int tap = (int) ((0.35 + 0.3 * (double) s) * sampleRate + 1.0e-6);
    echoTap = tap < 256 ? 256 : juce::jmin (tap, echoLength() - 4);
}

void CavityReverb::setParameters (float sizeAmount, float mixAmount, float toneAmount, float shape1, float shape2, float shape3) noexcept
{
    const float s = heldInRange (sizeAmount, 0.0f, 1.0f);
    shape1 = heldInRange (shape1, 0.0f, 1.0f);
    shape2 = heldInRange (shape2, 0.0f, 1.0f);
    shape3 = heldInRange (shape3, 0.0f, 1.0f);

    tone = heldInRange (toneAmount, 0.0f, 1.0f);
    mix.setTargetValue (heldInRange (mixAmount, 0.0f, 1.0f));

    size = s;
    aimDelays (s, ! delaysSet);
    delaysSet = true;

    decaySeconds = 1.2f + 6.5f * s;

    const float toneFactor = std::exp2 ((tone - 0.5f) * 1.6f);
    const float baseCutoff = (6800.0f - 3900.0f * shape1 - 2000.0f * shape2) * toneFactor;
    for (int i = 0; i < numLines; ++i)
    {
        const float spread = i < 4 ? 1.0f + 0.4f * shape3 : 1.0f - 0.4f * shape3;
        const float fc = juce::jlimit (500.0f, 9000.0f, baseCutoff * spread);
        lineDamping[i].setTargetValue ((float) (1.0 - std::exp (-twoPi * fc / sampleRate)));
    }

    const float t = (targetDelay[3] + targetDelay[4]) * 0.5f / (float) sampleRate;
    const float rt = juce::jmax (decaySeconds * (1.0f - 0.4f * shape2) * (1.0f - 0.15f * shape1), 0.3f);
    feedback.setTargetValue (juce::jlimit (0.2f, 0.93f, std::pow (10.0f, -3.0f * t / rt)));
}

double CavityReverb::ringSeconds (float sizeAmount, float shape1, float shape2) noexcept
{
    // The delays and the feedback as setParameters works them out, in
    // seconds.
    const double s = heldInRange (sizeAmount, 0.0f, 1.0f);
    const double sun = heldInRange (shape1, 0.0f, 1.0f), activity = heldInRange (shape2, 0.0f, 1.0f);
    const double base = (24.0 + 52.0 * s) * 0.001;
    const double t = base * (lineFactors[3] + lineFactors[4]) * 0.5;
    const double rt = juce::jmax ((1.2 + 6.5 * s) * (1.0 - 0.4 * activity) * (1.0 - 0.15 * sun), 0.3);
    const double g = juce::jlimit (0.2, 0.93, std::pow (10.0, -3.0 * t / rt));

    // A line's low-pass holds the sound a few samples more on each trip.
    const double lines = 3.0 * (base * lineFactors[numLines - 1] + 0.001) / -std::log10 (g);
    const double echo = 3.0 * (0.35 + 0.3 * s) / -std::log10 (0.25);
    return lines + echo;
}

void CavityReverb::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || echoLine.empty())
        return;

    float* const left = buffer.getWritePointer (0);
    float* const right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    const int length = (int) lines[0].size();
    const float longestDelay = (float) (length - 2);
    const int echoSize = (int) echoLine.size();
    const int diffuser1Size = (int) diffuser1.size();
    const int diffuser2Size = (int) diffuser2.size();
    EqualPowerMix gains (mix);

    for (int i = 0; i < n; ++i)
    {
        const float inL = left[i];
        const float inR = right != nullptr ? right[i] : inL;

        // Two diffusers, each as long as its buffer.
        const float a = diffuser1[(size_t) diffuser1Write];
        const float v = (inL + inR) * 0.5f - 0.68f * a;
        diffuser1[(size_t) diffuser1Write] = v;
        if (++diffuser1Write >= diffuser1Size)
            diffuser1Write = 0;
        const float b = diffuser2[(size_t) diffuser2Write];
        const float w = (0.68f * v + a) - 0.62f * b;
        diffuser2[(size_t) diffuser2Write] = w;
        if (++diffuser2Write >= diffuser2Size)
            diffuser2Write = 0;
        const float diffused = 0.62f * w + b;

        const float g = feedback.getNextValue();

        float y[numLines];
        float sum = 0.0f;
        for (int k = 0; k < numLines; ++k)
        {
            const float d = heldInRange (lineDelay[k].getNextValue(), 0.0f, longestDelay);
            const int whole = (int) d;
            const float f = d - (float) whole;
            const int r0 = wrapped (lineWrite[k] - whole, length);
            const int r1 = wrapped (r0 - 1, length);
            const float x = (1.0f - f) * lines[k][(size_t) r0] + f * lines[k][(size_t) r1];
            lowpassState[k] += (x - lowpassState[k]) * lineDamping[k].getNextValue();
            dcState[k] += (lowpassState[k] - dcState[k]) * dcCoef;
            y[k] = lowpassState[k] - dcState[k];
            sum += y[k];
        }

        // Householder mix, fed with alternating signs.
        const float inj = 0.35f * diffused;
        const float mean = 0.25f * sum;
        for (int k = 0; k < numLines; ++k)
        {
            lines[k][(size_t) lineWrite[k]] = (y[k] - mean) * g + ((k & 1) == 0 ? inj : -inj);
            if (++lineWrite[k] >= length)
                lineWrite[k] = 0;
        }

        const float e = echoLine[(size_t) wrapped (echoWrite - echoTap, echoSize)];
        echoState += echoCoef * ((0.25f * e + 0.12f * sum) - echoState);
        echoLine[(size_t) echoWrite] = echoState;
        if (++echoWrite >= echoSize)
            echoWrite = 0;

        gains.next();
        left[i] = gains.dry * inL + gains.wet * (0.58f * (y[0] + y[2] + y[4] + y[6]) + 0.21f * e);
        if (right != nullptr)
            right[i] = gains.dry * inR + gains.wet * (0.58f * (y[1] + y[3] + y[5] + y[7]) + 0.21f * e);
    }
}

void CavityReverb::reset() noexcept
{
    for (auto& line : lines)
        clear (line);
    clear (echoLine);
    clear (diffuser1);
    clear (diffuser2);
    echoState = 0.0f;
    std::fill (std::begin (lowpassState), std::end (lowpassState), 0.0f);
    std::fill (std::begin (dcState), std::end (dcState), 0.0f);
}
