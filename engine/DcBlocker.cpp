#include "engine/DcBlocker.h"

#include <cmath>

void DcBlocker::prepare (double sampleRate) noexcept
{
    const double fs = sampleRate > 0.0 ? sampleRate : 44100.0;
    const double corner = cornerHz;

    // The bilinear transform of the analogue Butterworth high-pass.
    const double k = std::tan (juce::MathConstants<double>::pi * corner / fs);
    const double q = juce::MathConstants<double>::sqrt2 * 0.5;
    const double norm = 1.0 / (1.0 + k / q + k * k);
    b0 = norm;
    b1 = -2.0 * norm;
    b2 = norm;
    a1 = 2.0 * (k * k - 1.0) * norm;
    a2 = (1.0 - k / q + k * k) * norm;
    reset();
}

void DcBlocker::reset() noexcept
{
    for (auto& s : state)
        s[0] = s[1] = 0.0;
}

void DcBlocker::process (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    // One sample through the section, its two states moved on.
    const auto next = [this] (float x, double& s1, double& s2) noexcept
    {
        const double in = x;
        const double out = b0 * in + s1;
        s1 = b1 * in - a1 * out + s2;
        s2 = b2 * in - a2 * out;
        return (float) out;
    };

    const int channels = juce::jmin (2, buffer.getNumChannels());
    if (channels == 2 && buffer.getReadPointer (0) != buffer.getReadPointer (1))
    {
        // Both sides in one pass: each sample's sums are the same, and the
        // two chains of products, each waiting on its own last sample, run
        // side by side.
        float* x = buffer.getWritePointer (0, start);
        float* y = buffer.getWritePointer (1, start);
        double s1 = state[0][0], s2 = state[0][1];
        double t1 = state[1][0], t2 = state[1][1];
        for (int i = 0; i < n; ++i)
        {
            x[i] = next (x[i], s1, s2);
            y[i] = next (y[i], t1, t2);
        }
        state[0][0] = s1;
        state[0][1] = s2;
        state[1][0] = t1;
        state[1][1] = t2;
        return;
    }

    for (int c = 0; c < channels; ++c)
    {
        float* x = buffer.getWritePointer (c, start);
        double s1 = state[c][0], s2 = state[c][1];
        for (int i = 0; i < n; ++i)
            x[i] = next (x[i], s1, s2);
        state[c][0] = s1;
        state[c][1] = s2;
    }
}

RingStage DcBlocker::ringStage() noexcept
{
    // The Butterworth pair's poles fall at the corner's angular frequency
    // over the square root of 2.
    const double fall = std::log (1000.0) / (juce::MathConstants<double>::twoPi * cornerHz / juce::MathConstants<double>::sqrt2);
    RingStage stage;
    stage.addWet (std::pow (cornerHz / 20.0, 2.0), 0.0, fall);
    return stage;
}
