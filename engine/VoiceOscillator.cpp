#include "engine/VoiceOscillator.h"

#include <algorithm>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The highest harmonic of each sky wavetable band.
    constexpr float bandHarmonics[] = { 16.0f, 8.0f, 4.0f };
}

void VoiceOscillator::prepare (float newSampleRate, const SkyWavetable* table) noexcept
{
    wavetable = table;
    sampleRate = newSampleRate;
    phase = 0.0f;
    setFrequency (frequency);
    resetHistory();
}

void VoiceOscillator::setFrequency (float hz) noexcept
{
    const float limit = 0.45f * sampleRate;
    const float f = hz >= 8.0f ? std::min (hz, limit) : 8.0f;

    frequency = f;
    increment = f / sampleRate;

    const double s = std::sin (pi * (double) f / (double) sampleRate);
    dpwScale = pi * pi / (24.0 * s * s);

    band = 2;
    for (int i = 0; i < 3; ++i)
    {
        if (bandHarmonics[i] * f < limit)
        {
            band = i;
            break;
        }
    }
}

void VoiceOscillator::setWave (int32_t newWave) noexcept
{
    if (newWave != wave)
    {
        wave = newWave;
        warmup = 0;
    }
}

void VoiceOscillator::resetHistory() noexcept
{
    z1a = z2a = z1b = z2b = 0.0;
    warmup = 0;
    previousPhase = phase;
    stepBefore = increment;
    historyWidth = pulseWidth;
}
