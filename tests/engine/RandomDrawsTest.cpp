// Draws taken in pairs give the voice's noise exactly the sequence the
// generator gives one draw at a time, and leave the generator where those
// draws would have.
#include "engine/RandomDraws.h"

#include <gtest/gtest.h>

#include <vector>

TEST (RandomDraws, PairsAreTheDrawsOneAtATimeAndTheGeneratorGoesOnFromThem)
{
    // Among the seeds, one whose first draws are the largest the generator
    // makes (its float rounds up to 1 and is taken down below it) and one
    // whose first is 0: the states before them found by running the
    // generator backwards (its multiplier is odd, so it has an inverse).
    constexpr uint64_t multiplier = 0x5deece66dULL, mask = 0xffffffffffffULL;
    uint64_t inverse = multiplier;
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - multiplier * inverse;
    const auto before = [&] (uint64_t state) { return (juce::int64) (((state - 11) * inverse) & mask); };
    ASSERT_EQ ((((uint64_t) before (mask) * multiplier + 11) & mask), mask);

    for (juce::int64 seed : { (juce::int64) 0, (juce::int64) 0xC0FFEE, (juce::int64) 0xFFFFFFFFFFFF, (juce::int64) 0x1EEF * 15 ^ 0xC0FFEE,
                              before (mask), before (0), before (mask - 0x7fffff) })
        for (int count : { 0, 1, 3, 4, 5, 7, 8, 13, 31, 32 })
        {
            juce::Random one (seed), paired (seed);
            std::vector<float> expectedL ((size_t) count, 0.25f), expectedR ((size_t) count, -0.5f);
            std::vector<float> left = expectedL, right = expectedR;
            {
                RandomDraws draws (one);
                for (size_t i = 0; i < (size_t) count; ++i)
                {
                    expectedL[i] += draws.nextBipolar() * 0.063f;
                    expectedR[i] += draws.nextBipolar() * 0.063f;
                }
            }
            {
                RandomDraws draws (paired);
                draws.addBipolarPairs (left.data(), right.data(), count, 0.063f);
            }
            for (size_t i = 0; i < (size_t) count; ++i)
            {
                EXPECT_EQ (left[i], expectedL[i]) << seed << ", draw " << i;
                EXPECT_EQ (right[i], expectedR[i]) << seed << ", draw " << i;
            }
            EXPECT_EQ (paired.getSeed(), one.getSeed()) << seed << ", " << count << " pairs";
            EXPECT_EQ (paired.nextFloat(), one.nextFloat());
        }
}
