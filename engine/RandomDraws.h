#pragma once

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
        seed = (seed * 0x5deece66dULL + 11) & 0xffffffffffffULL;
        const float result = (float) (uint32_t) (seed >> 16) / 4294967296.0f;
        return result == 1.0f ? 1.0f - 1.1920929e-7f : result;
    }

    // 2u - 1.
    float nextBipolar() noexcept { return 2.0f * nextFloat() - 1.0f; }

private:
    juce::Random& source;
    uint64_t seed;
};
