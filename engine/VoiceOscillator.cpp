#include "engine/VoiceOscillator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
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
    curvatureGain = OscillatorCurvature::gainOf (increment);
    dpwScale = 0.5 * (double) curvatureGain;
    stepTolerance = toleranceOf (increment);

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

float VoiceOscillator::toleranceOf (float increment) noexcept
{
    // Steps and increments are floats, so comparing a step's distance from
    // the increment with the largest float not above 0.1 % of it decides
    // exactly as the comparison with the exact limit does.
    const double limitOfStep = 1.0e-3 * (double) increment;
    float tolerance = (float) limitOfStep;
    if ((double) tolerance > limitOfStep && tolerance > 0.0f)
    {
        uint32_t bits;
        std::memcpy (&bits, &tolerance, sizeof (bits));
        --bits;
        std::memcpy (&tolerance, &bits, sizeof (bits));
    }
    return tolerance;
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
    warmup = 0;
    previousPhase = phase;
    stepBefore = increment;
}

void VoiceOscillator::edgesFor (float width) noexcept
{
    // 1 - width is exact in double; its float and the rest of it together
    // hold it exactly (the rest needs only the few bits below the float's).
    const double edge = 1.0 - (double) width;
    edgeHigh = (float) edge;
    edgeLow = (float) (edge - (double) edgeHigh);
    widthOffset = (float) (2.0 * (double) width - 1.0);
    edgeWidth = width;
}
