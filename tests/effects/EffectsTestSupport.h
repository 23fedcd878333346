#pragma once

// Helpers for the effect tests: prepared units, impulses and noise, and
// measures of what comes out (peaks, subnormals, reverberation time).
#include "engine/FxUnit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace EffectsTest
{
inline juce::dsp::ProcessSpec specOf (double rate, int blockSize = 512, int channels = 2)
{
    return { rate, (juce::uint32) blockSize, (juce::uint32) channels };
}

// Settings with both sections off and every mix at 0; tests switch on what
// they measure.
inline FxSettings quietSettings()
{
    FxSettings s;
    s.delayOn = false;
    s.reverbOn = false;
    s.delayMix = 0.0f;
    s.reverbMix = 0.0f;
    s.delayWow = 0.0f;
    return s;
}

inline FxSettings delayOnly (float timeL, float timeR, float feedback, float mix, float cross = 0.0f)
{
    auto s = quietSettings();
    s.delayOn = true;
    s.delayTimeL = timeL;
    s.delayTimeR = timeR;
    s.delayFeedback = feedback;
    s.delayMix = mix;
    s.delayCross = cross;
    s.delayTone = 30000.0f;
    return s;
}

inline FxSettings reverbOnly (int mode, float size, float mix = 1.0f, float tone = 0.5f)
{
    auto s = quietSettings();
    s.reverbOn = true;
    s.reverbMode = mode;
    s.reverbSize = size;
    s.reverbMix = mix;
    s.reverbTone = tone;
    return s;
}

// Both sections on, every delay and reverb field and the three sky values at
// one value, the tone in Hz scaled from it.
inline FxSettings allAt (float value, int mode)
{
    FxSettings s;
    s.delayOn = s.reverbOn = true;
    s.reverbMode = mode;
    s.delayTimeL = s.delayTimeR = s.delayFeedback = s.delayMix = s.delayCross = s.delayWow = value;
    s.delayTone = value * 30000.0f;
    s.reverbSize = s.reverbMix = s.reverbPredelay = s.reverbTone = value;
    s.skySunHeight = s.skyActivity = s.skyTwilight = value;
    return s;
}

// Renders a whole signal through a processing function in blocks of at most
// blockSize, in place.
template <typename Process>
void inBlocks (juce::AudioBuffer<float>& signal, int blockSize, Process&& process)
{
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, signal.getNumSamples() - start);
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
        process (view);
    }
}

// A unit prepared at the rate with the settings in place and every ramp
// settled.
inline void settle (FxUnit& unit, double rate, const FxSettings& s, int channels = 2)
{
    unit.prepare (specOf (rate, 512, channels));
    unit.setParameters (s);
    juce::AudioBuffer<float> silence (channels, (int) (0.4 * rate));
    silence.clear();
    inBlocks (silence, 512, [&] (auto& view) { unit.process (view); });
    unit.reset();
}

inline juce::AudioBuffer<float> impulse (int channels, int length, int channelWithImpulse = -1)
{
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    for (int c = 0; c < channels; ++c)
        if (channelWithImpulse < 0 || c == channelWithImpulse)
            b.setSample (c, 0, 1.0f);
    return b;
}

inline juce::AudioBuffer<float> noise (int channels, int length, float amplitude, int64_t seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

inline bool isSubnormal (float x) noexcept { return std::fpclassify (x) == FP_SUBNORMAL; }

struct SampleCheck
{
    bool allFinite = true;
    int subnormals = 0;
    float peak = 0.0f;
};

inline void check (const juce::AudioBuffer<float>& b, SampleCheck& into)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float x = b.getSample (c, i);
            into.allFinite = into.allFinite && std::isfinite (x);
            into.subnormals += isSubnormal (x) ? 1 : 0;
            into.peak = std::max (into.peak, std::abs (x));
        }
}

// The index of the largest magnitude in [from, to) of a channel.
inline int peakIndex (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, best)))
            best = i;
    return best;
}

inline double energy (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return sum;
}

// Schroeder's backward-integrated energy of both channels, in dB relative to
// the total.
inline std::vector<double> energyDecayCurve (const juce::AudioBuffer<float>& b)
{
    std::vector<double> curve ((size_t) b.getNumSamples());
    double tail = 0.0;
    for (int i = b.getNumSamples() - 1; i >= 0; --i)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            tail += (double) b.getSample (c, i) * b.getSample (c, i);
        curve[(size_t) i] = tail;
    }
    const double total = juce::jmax (curve[0], 1.0e-30);
    for (auto& e : curve)
        e = 10.0 * std::log10 (juce::jmax (e / total, 1.0e-30));
    return curve;
}

// Reverberation time in seconds from the curve's fall from -5 to -25 dB,
// extrapolated to 60 dB; 0 when the curve never falls that far.
inline double reverberationTime (const std::vector<double>& curve, double rate)
{
    int at5 = -1, at25 = -1;
    for (size_t i = 0; i < curve.size(); ++i)
    {
        if (at5 < 0 && curve[i] <= -5.0)
            at5 = (int) i;
        if (at25 < 0 && curve[i] <= -25.0)
        {
            at25 = (int) i;
            break;
        }
    }
    if (at5 < 0 || at25 < 0)
        return 0.0;
    return 3.0 * (at25 - at5) / rate;
}
} // namespace EffectsTest
