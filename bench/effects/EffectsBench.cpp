// Times the effects on stereo noise in blocks of 512 at 48 kHz and prints the
// cost of one block: the delay, the plate and the cavity on their own, a unit
// with the delay and each reverb, and the three units of the instrument
// (master, recording layer, loop layers) together.
#include "engine/FxUnit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> noiseBlock (int64_t seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

// Smallest, median and largest time of one block, then mean and 99th
// percentile, in microseconds, over the given number of blocks after a second
// of warming up.
template <typename Process>
void measure (const char* name, int blocks, Process&& process)
{
    const auto source = noiseBlock (1);
    juce::AudioBuffer<float> b (2, blockSize);
    for (int k = 0; k < (int) (sampleRate / blockSize); ++k)
    {
        b.makeCopyOf (source, true);
        process (b);
    }

    std::vector<double> times ((size_t) blocks);
    for (auto& t : times)
    {
        b.makeCopyOf (source, true);
        const auto start = Clock::now();
        process (b);
        t = std::chrono::duration<double, std::micro> (Clock::now() - start).count();
    }
    auto sorted = times;
    std::sort (sorted.begin(), sorted.end());
    const double mean = std::accumulate (times.begin(), times.end(), 0.0) / blocks;
    const double p99 = sorted[(size_t) std::min (blocks - 1, (int) (0.99 * blocks))];
    std::printf ("  %-34s min %7.2f us   median %7.2f us   max %7.2f us   mean %7.2f us   p99 %7.2f us   (%.1f%% of the block)\n",
                 name, sorted.front(), sorted[sorted.size() / 2], sorted.back(), mean, p99, 100.0 * mean * 1.0e-6 / (blockSize / sampleRate));
}

FxSettings defaults (bool delayOn, bool reverbOn, int mode)
{
    FxSettings s;
    s.delayOn = delayOn;
    s.reverbOn = reverbOn;
    s.reverbMode = mode;
    return s;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedNoDenormals noDenormals;
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 30.0;
    const int blocks = (int) (seconds * sampleRate / blockSize);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 2 };

    std::printf ("effects: %d stereo blocks of %d at %.0f Hz (budget %.1f us), default settings\n",
                 blocks, blockSize, sampleRate, 1.0e6 * blockSize / sampleRate);

    {
        StereoDelay delay;
        delay.prepare (spec);
        delay.setParameters (FxSettings {});
        measure ("stereo delay", blocks, [&] (auto& b) { delay.process (b); });
    }
    {
        PlateReverb plate;
        plate.prepare (spec);
        plate.setParameters (0.5f, 0.2f, 0.02f, 0.5f);
        measure ("plate reverb", blocks, [&] (auto& b) { plate.process (b); });
    }
    {
        CavityReverb cavity;
        cavity.prepare (spec);
        cavity.setParameters (0.5f, 0.2f, 0.5f, 0.5f, 0.0f, 0.0f);
        measure ("cavity reverb", blocks, [&] (auto& b) { cavity.process (b); });
    }
    for (int mode : { 0, 1 })
    {
        FxUnit unit;
        unit.prepare (spec);
        unit.setParameters (defaults (true, true, mode));
        measure (mode == 0 ? "unit: delay + plate" : "unit: delay + cavity", blocks, [&] (auto& b)
        {
            unit.setParameters (defaults (true, true, mode));
            unit.process (b);
        });
    }
    for (int mode : { 0, 1 })
    {
        FxUnit units[3];
        const juce::AudioBuffer<float> sources[2] { noiseBlock (2), noiseBlock (3) };
        juce::AudioBuffer<float> others[2] { sources[0], sources[1] };
        for (auto& u : units)
        {
            u.prepare (spec);
            u.setParameters (defaults (true, true, mode));
        }
        measure (mode == 0 ? "three units, delay + plate" : "three units, delay + cavity", blocks, [&] (auto& b)
        {
            for (auto& u : units)
                u.setParameters (defaults (true, true, mode));
            // (The two fresh copies take well under a microsecond.)
            for (int k = 0; k < 2; ++k)
                others[k].makeCopyOf (sources[k], true);
            units[0].process (b);
            units[1].process (others[0]);
            units[2].process (others[1]);
        });
    }
    return 0;
}
