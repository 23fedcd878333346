// Draws taken in pairs give the voice's noise exactly the sequence the
// generator gives one draw at a time, and leave the generator where those
// draws would have.
#include "engine/RandomDraws.h"

#include <gtest/gtest.h>

#include <vector>

TEST (RandomDraws, PairsAreTheDrawsOneAtATimeAndTheGeneratorGoesOnFromThem)
{
    for (juce::int64 seed : { (juce::int64) 0, (juce::int64) 0xC0FFEE, (juce::int64) 0xFFFFFFFFFFFF, (juce::int64) 0x1EEF * 15 ^ 0xC0FFEE })
        for (int count : { 0, 1, 7, 32 })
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
