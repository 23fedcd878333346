#include "engine/DcBlocker.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// A test signal with a steady offset that changes after a second, so that
// the filter's states carry something from block to block.
float sampleAt (int channel, int64_t index, double fs)
{
    const double t = (double) index / fs;
    const double offset = index < (int64_t) fs ? 0.4 : -0.25;
    return (float) (offset + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * (channel == 0 ? 110.0 : 173.0) * t)
                    + 0.05 * std::sin (2.0 * juce::MathConstants<double>::pi * 9.0 * t));
}

bool sameBits (float a, float b)
{
    uint32_t x, y;
    std::memcpy (&x, &a, 4);
    std::memcpy (&y, &b, 4);
    return x == y;
}
} // namespace

// Both sides of a stereo buffer come out as each side does alone in a buffer
// of one channel, to the bit, whatever the blocks.
TEST (DcBlocker, BothSidesTogetherAreEachSideAlone)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        DcBlocker stereo, leftAlone, rightAlone;
        stereo.prepare (fs);
        leftAlone.prepare (fs);
        rightAlone.prepare (fs);

        juce::AudioBuffer<float> both (2, 600), left (1, 600), right (1, 600);
        const int sizes[] { 1, 7, 32, 64, 100, 512, 3 };
        int64_t done = 0;
        int mismatches = 0;
        for (int b = 0; done < (int64_t) (2.5 * fs); ++b)
        {
            const int n = sizes[b % 7];
            const int start = b % 3;       // a region that starts inside the buffer
            for (int i = 0; i < n; ++i)
            {
                both.setSample (0, start + i, sampleAt (0, done + i, fs));
                both.setSample (1, start + i, sampleAt (1, done + i, fs));
                left.setSample (0, start + i, sampleAt (0, done + i, fs));
                right.setSample (0, start + i, sampleAt (1, done + i, fs));
            }
            {
                const ScopedAllocationCount heap;
                stereo.process (both, start, n);
                leftAlone.process (left, start, n);
                rightAlone.process (right, start, n);
                EXPECT_EQ (heap.allocations(), 0);
            }
            for (int i = 0; i < n; ++i)
            {
                mismatches += sameBits (both.getSample (0, start + i), left.getSample (0, start + i)) ? 0 : 1;
                mismatches += sameBits (both.getSample (1, start + i), right.getSample (0, start + i)) ? 0 : 1;
            }
            done += n;
        }
        EXPECT_EQ (mismatches, 0) << fs << " Hz";
    }
}
