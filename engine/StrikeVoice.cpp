#include "engine/StrikeVoice.h"

#include "engine/StrikeBank.h"

#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// The speed of sound, km/s.
constexpr double soundSpeed = 0.343;
} // namespace

void StrikeVoice::resize (int newLength)
{
    if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != newLength)
        buffer.setSize (2, newLength);
    buffer.clear();
    position = 0;
    length = 0;
    active = false;
}

void StrikeVoice::synthesize (StrikeBank& bank, float d, float strength, float bearing, float level) noexcept
{
    auto& random = bank.random;
    const double fs = bank.sampleRate;
    const auto u = [&random] { return random.nextFloat(); };
    // A rough bell curve from three draws.
    const auto g = [&u]
    {
        const float a = u(), b = u(), c = u();
        return 1.6f * (a + b + c - 1.5f);
    };

    // Where the channel starts: the bearing and distance on the ground,
    // under a cloud 2.5 to 4.5 km high.
    const float b = bearing * 0.0174533f;
    const float x0 = std::cos (b) * d, y0 = std::sin (b) * d;
    const float cloud = 2.5f + 2.0f * u();
    const float step = (5.0f * u() + 2.0f) / 900.0f;
    const float theta = (float) twoPi * u();
    const float cosTheta = std::cos (theta), sinTheta = std::sin (theta);

    auto* points = bank.points.data();
    int count = 0;

    // The spread inside the cloud.
    float x = x0, y = y0, z = cloud;
    for (int i = 0; i < 900; ++i)
    {
        x += 0.02f * g() + cosTheta * step;
        y += 0.02f * g() + sinTheta * step;
        z += 0.012f * g();
        points[count++] = { x, y, z, 0.031111112f };
    }

    // The descent to the ground, louder towards the bottom, with a rare
    // branch that grows sideways and down from where the descent is.
    x = x0;
    y = y0;
    z = cloud;
    for (int i = 0; i < 1400 && count < StrikeBank::maxPoints; ++i)
    {
        x += 0.016f * g();
        y += 0.016f * g();
        z = juce::jmax (0.0f, z - (0.6f + 0.8f * u()) * cloud / 1400.0f);
        points[count++] = { x, y, z, ((1.0f - z / cloud) * 1.6f + 1.0f) * 0.10714286f };

        if (u() < 0.004f && z > 0.5f)
        {
            const float phi = (float) twoPi * u();
            const float cosPhi = std::cos (phi), sinPhi = std::sin (phi);
            float xb = x, yb = y, zb = z;
            for (int k = 0; k < 140 && count < StrikeBank::maxPoints; ++k)
            {
                xb += 0.0035f * cosPhi + 0.006f * g();
                yb += 0.0035f * sinPhi + 0.006f * g();
                zb -= (u() + 0.5f) * 0.004f;
                points[count++] = { xb, yb, juce::jmax (zb, 0.0f), 0.1f };
            }
        }
    }

    // The span of travel times from the nearest to the farthest point, plus
    // the echoes and a tail.
    const auto distanceOf = [] (const StrikeBank::Point& p) { return std::sqrt (p.x * p.x + p.y * p.y + p.z * p.z); };
    double nearest = 1.0e9, farthest = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double r = distanceOf (points[i]);
        nearest = juce::jmin (nearest, r);
        farthest = juce::jmax (farthest, r);
    }
    const int frames = juce::jmin (bank.bufferLength, (int) (((farthest - nearest) / soundSpeed + 0.83 + 2.0) * fs));
    if (frames <= 0 || buffer.getNumChannels() < 2 || buffer.getNumSamples() < frames)
    {
        length = position = 0;
        active = false;
        return;
    }

    float* const channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
    for (auto* channel : channels)
        juce::FloatVectorOperations::clear (channel, frames);

    // Every point's N-shaped pulse, timed from the nearest point so that a
    // distant strike starts at once, only darker and quieter.
    for (int i = 0; i < count; ++i)
    {
        const auto& p = points[i];
        const double base = juce::jmax ((double) distanceOf (p), 0.35);
        const double jitter = u();
        const double s = std::sin (std::atan2 ((double) p.y, (double) p.x));
        const float gainL = (float) std::sqrt ((1.0 - s) / 2.0);
        const float gainR = (float) std::sqrt ((1.0 + s) / 2.0);
        const int pulse = juce::jmax (12, (int) ((base * 0.00045 + 0.0012) * fs));
        const int start = (int) ((base * 0.004 * jitter + (base - nearest) / soundSpeed) * fs);
        const float amp = (float) (strength * level * p.weight * 2.4 / std::pow (base, 1.1));

        const int end = juce::jmin (pulse, frames - start);
        for (int l = 0; l < end; ++l)
        {
            const float e = l < 3 ? (float) (l + 1) / 4.0f : (l > pulse - 4 ? (float) (pulse - l) / 4.0f : 1.0f);
            const float v = (1.0f - 2.0f * (float) l / (float) pulse) * amp * e;
            channels[0][start + l] += v * gainL;
            channels[1][start + l] += v * gainR;
        }
    }

    // Two ground echoes, each a single repeat.
    const int echoDelays[2] = { (int) (0.83 * fs), (int) (0.31 * fs) };
    const float echoGains[2] = { 0.18f, 0.33f };
    for (auto* channel : channels)
        for (int e = 0; e < 2; ++e)
            for (int l = frames - 1; l >= echoDelays[e]; --l)
                channel[l] += echoGains[e] * channel[l - echoDelays[e]];

    // The air takes away the highs as the sound travels: the corner falls
    // from 9 kHz with the distance covered since the nearest point.
    float stateL = 0.0f, stateR = 0.0f;
    for (int l = 0; l < frames; ++l)
    {
        const double fc = 9000.0 / ((l / fs * soundSpeed + nearest) / 1.8 + 1.0);
        const float k = (float) (1.0 - std::exp (-twoPi * juce::jmax (fc, 70.0) / fs));
        stateL += (channels[0][l] - stateL) * k;
        stateR += (channels[1][l] - stateR) * k;
        channels[0][l] = stateL;
        channels[1][l] = stateR;
    }

    float peak = 0.0f;
    for (auto* channel : channels)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (channel, frames);
        peak = juce::jmax (peak, range.getEnd(), -range.getStart());
    }
    if (peak > 0.6f)
        for (auto* channel : channels)
        {
            // The clip only catches the rounding of the product.
            juce::FloatVectorOperations::multiply (channel, 0.6f / peak, frames);
            juce::FloatVectorOperations::clip (channel, channel, -0.6f, 0.6f, frames);
        }

    length = frames;
    position = 0;
    active = true;
}

void StrikeVoice::play (juce::AudioBuffer<float>& out) noexcept
{
    if (! active)
        return;

    const int m = juce::jmin (length - position, out.getNumSamples());
    const int nc = juce::jmin (2, out.getNumChannels());
    if (m > 0 && nc > 0)
    {
        const float* left = buffer.getReadPointer (0, position);
        const float* right = buffer.getReadPointer (1, position);
        juce::FloatVectorOperations::add (out.getWritePointer (0), left, m);
        juce::FloatVectorOperations::add (out.getWritePointer (nc - 1), right, m);
    }

    position += juce::jmax (m, 0);
    if (position >= length)
        active = false;
}
