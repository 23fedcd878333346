#pragma once

#include "engine/RandomDrawsWide.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// Draws from a juce::Random without a call for each draw: the same 48-bit
// linear congruential sequence and the same floats as its nextFloat, with
// the seed taken over at the start and handed back at the end, so that the
// generator goes on exactly as if it had made the draws itself.
class RandomDraws
{
public:
    explicit RandomDraws (juce::Random& generator) noexcept
        : source (generator), seed ((uint64_t) generator.getSeed())
    {
    }

    ~RandomDraws() { source.setSeed ((juce::int64) seed); }

    RandomDraws (const RandomDraws&) = delete;
    RandomDraws& operator= (const RandomDraws&) = delete;

    // As juce::Random::nextFloat: 0 <= u < 1.
    float nextFloat() noexcept
    {
        seed = (seed * multiplier + increment) & mask;
        return floatOf (seed);
    }

    // 2u - 1.
    float nextBipolar() noexcept { return 2.0f * nextFloat() - 1.0f; }

    // For each i below count, left[i] += nextBipolar() * gain, then
    // right[i] += nextBipolar() * gain, exactly as those calls in turn; the
    // draws for the left and for the right come from two steps of the
    // sequence at once, so that each waits for one multiplication instead of
    // two; where the processor has the lanes (RandomDrawsWide), whole
    // groups of four pairs go eight draws at a time.
    void addBipolarPairs (float* left, float* right, int count, float gain) noexcept
    {
        if (count >= 4 && RandomDrawsWide::available())
        {
            const int whole = count & ~3;
            RandomDrawsWide::addBipolarPairs (seed, left, right, whole, gain);
            left += whole;
            right += whole;
            count -= whole;
        }

        constexpr uint64_t twoSteps = (multiplier * multiplier) & mask;
        constexpr uint64_t twoStepsIncrement = (multiplier * increment + increment) & mask;
        uint64_t forLeft = (seed * multiplier + increment) & mask;
        uint64_t forRight = seed;
        for (int i = 0; i < count; ++i)
        {
            forRight = (forRight * twoSteps + twoStepsIncrement) & mask;
            left[i] += (2.0f * floatOf (forLeft) - 1.0f) * gain;
            right[i] += (2.0f * floatOf (forRight) - 1.0f) * gain;
            forLeft = (forLeft * twoSteps + twoStepsIncrement) & mask;
        }
        seed = forRight;
    }

private:
    static constexpr uint64_t multiplier = 0x5deece66dULL, increment = 11, mask = 0xffffffffffffULL;

    static float floatOf (uint64_t state) noexcept
    {
        const float result = (float) (uint32_t) (state >> 16) / 4294967296.0f;
        return result == 1.0f ? 1.0f - 1.1920929e-7f : result;
    }

    juce::Random& source;
    uint64_t seed;
};
