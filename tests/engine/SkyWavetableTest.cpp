#include "engine/SkyWavetable.h"

#include "tests/support/SignalProbe.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
    constexpr int tableSize = SkyWavetable::tableSize;
    const int bandLimit[3] = { 16, 8, 4 };

    SkyPartials silentPartials()
    {
        SkyPartials p;
        for (auto& partial : p)
            partial.level = 0.0f;
        return p;
    }

    SkyPartials onePartial (int harmonic, float level, float phase = 0.0f, float pan = 0.0f)
    {
        auto p = silentPartials();
        p[0] = { harmonic, level, phase, pan };
        return p;
    }

    double peakOf (const float* table)
    {
        double peak = 0.0;
        for (int i = 0; i < tableSize; ++i)
            peak = std::max (peak, (double) std::abs (table[i]));
        return peak;
    }

    // Reads one channel and band at the table's own sample points, where the
    // cubic interpolation returns the stored values.
    std::vector<float> readCycle (const SkyWavetable& table, int channel, int band)
    {
        std::vector<float> out (tableSize);
        for (int i = 0; i < tableSize; ++i)
            out[(size_t) i] = table.read (channel, band, (float) i / (float) tableSize);
        return out;
    }

    // Lets the fade to the latest build run to its end.
    void settle (SkyWavetable& table)
    {
        table.advanceCrossfade (48000, 48000.0);
    }
}

TEST (SkyWavetable, DefaultTableHoldsEachHarmonicInTheBandsItFits)
{
    auto table = std::make_unique<SkyWavetable>();
    const std::set<int> harmonics { 11, 16, 14, 12, 10, 6, 4, 2, 1 };

    for (int band = 0; band < 3; ++band)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            const float* t = table->latestTable (channel, band);
            for (int k = 1; k <= tableSize / 2; ++k)
            {
                const double amplitude = SignalProbe::harmonicAmplitude (t, tableSize, k);
                const bool expected = harmonics.count (k) != 0 && k <= bandLimit[band];
                if (expected)
                {
                    EXPECT_GT (amplitude, 1.0e-3) << "band " << band << " harmonic " << k;
                }
                else
                {
                    EXPECT_LT (amplitude, 1.0e-5) << "band " << band << " harmonic " << k;
                }
            }
        }
    }

    // Levels 1/h with the centre pan's equal-power gain, one divisor for all bands.
    const float* band0 = table->latestTable (0, 0);
    const float* band2 = table->latestTable (0, 2);
    const double h1 = SignalProbe::harmonicAmplitude (band0, tableSize, 1);
    EXPECT_NEAR (SignalProbe::harmonicAmplitude (band0, tableSize, 16) * 16.0, h1, 1.0e-5);
    EXPECT_NEAR (SignalProbe::harmonicAmplitude (band2, tableSize, 4) * 4.0, h1, 1.0e-5);
    EXPECT_NEAR (SignalProbe::harmonicAmplitude (band2, tableSize, 1), h1, 1.0e-6);

    EXPECT_NEAR (peakOf (table->latestTable (0, 0)), 1.0, 1.0e-6);
    EXPECT_NEAR (peakOf (table->latestTable (1, 0)), 1.0, 1.0e-6);
    EXPECT_LT (peakOf (table->latestTable (0, 2)), 1.0);
}

TEST (SkyWavetable, BuildCases)
{
    struct Case
    {
        const char* what;
        SkyPartials partials;
        double leftPeak, rightPeak;   // band 0 after the build
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto withBroken = onePartial (3, 0.5f);
    withBroken[1] = { 5, nan, 0.0f, 0.0f };
    withBroken[2] = { 7, 1.0f, std::numeric_limits<float>::infinity(), 0.0f };
    withBroken[3] = { 9, 1.0f, 0.0f, nan };   // a broken pan counts as the centre

    const double centre = 1.0;
    const Case cases[] {
        { "all levels 0: silent, nothing normalised", silentPartials(), 0.0, 0.0 },
        { "pan -1 writes the left tables only", onePartial (3, 0.7f, 0.0f, -1.0f), 1.0, 0.0 },
        { "pan +1 writes the right tables only", onePartial (3, 0.7f, 0.0f, 1.0f), 0.0, 1.0 },
        { "a pan beyond the ends is limited", onePartial (3, 0.7f, 0.0f, -7.0f), 1.0, 0.0 },
        { "a harmonic above 16 goes into no band", onePartial (17, 1.0f), 0.0, 0.0 },
        { "partials that are not numbers are left out", withBroken, centre, centre },
    };

    for (const auto& c : cases)
    {
        auto table = std::make_unique<SkyWavetable>();
        table->build (c.partials);
        EXPECT_NEAR (peakOf (table->latestTable (0, 0)), c.leftPeak, 1.0e-6) << c.what;
        EXPECT_NEAR (peakOf (table->latestTable (1, 0)), c.rightPeak, 1.0e-6) << c.what;

        // What the voices play once the fade is over is that table.
        settle (*table);
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto played = readCycle (*table, channel, 0);
            const float* built = table->latestTable (channel, 0);
            for (int i = 0; i < tableSize; ++i)
                ASSERT_FLOAT_EQ (played[(size_t) i], built[i]) << c.what;
        }
    }
}

TEST (SkyWavetable, HigherBandsShareTheBandZeroDivisor)
{
    auto table = std::make_unique<SkyWavetable>();
    auto partials = onePartial (16, 1.0f);
    partials[1] = { 1, 0.25f, 0.0f, 0.0f };
    table->build (partials);

    const float* band0 = table->latestTable (0, 0);
    const float* band2 = table->latestTable (0, 2);
    const double scale = SignalProbe::harmonicAmplitude (band0, tableSize, 16);   // 1 / peak x centre gain
    EXPECT_NEAR (SignalProbe::harmonicAmplitude (band2, tableSize, 1), 0.25 * scale, 1.0e-6);
    EXPECT_LT (SignalProbe::harmonicAmplitude (band2, tableSize, 16), 1.0e-6);
    EXPECT_LT (peakOf (band2), 0.3);
}

TEST (SkyWavetable, ReadInterpolatesBetweenTableSamples)
{
    auto table = std::make_unique<SkyWavetable>();
    table->build (onePartial (1, 1.0f));
    settle (*table);

    // One sine cycle, peak 1 after normalisation.
    for (double phase = 0.0; phase < 1.0; phase += 0.0123)
        EXPECT_NEAR (table->read (0, 0, (float) phase), std::sin (2.0 * SignalProbe::pi * phase), 2.0e-6) << phase;

    // Channels and bands outside their ranges read the nearest one.
    EXPECT_FLOAT_EQ (table->read (-3, 9, 0.2f), table->read (0, 2, 0.2f));
    EXPECT_FLOAT_EQ (table->read (5, -1, 0.2f), table->read (1, 0, 0.2f));
}

TEST (SkyWavetable, TheFirstSkyPlaysWholeAndANewOneFadesInOverFiftyMilliseconds)
{
    // A new table plays the default sky at its full level from the first
    // read: there was nothing before it to fade from.
    auto table = std::make_unique<SkyWavetable>();
    const float* built = table->latestTable (0, 0);
    const int peakIndex = (int) (std::max_element (built, built + tableSize, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - built);
    const float phase = (float) peakIndex / (float) tableSize;
    const float full = built[peakIndex];

    EXPECT_EQ (table->getCrossfade(), 1.0f);
    EXPECT_FLOAT_EQ (table->read (0, 0, phase), full);

    // A sky built afterwards fades in from it: halfway after 1200 samples at
    // 48 kHz, whole after 2400.
    const auto a = onePartial (1, 1.0f);
    table->build (a);
    table->advanceCrossfade (1200, 48000.0);
    EXPECT_NEAR (table->getCrossfade(), 0.5f, 1.0e-6);

    int blocks = 0;
    while (table->getCrossfade() < 1.0f && blocks < 1000)
    {
        table->advanceCrossfade (64, 48000.0);
        ++blocks;
    }
    EXPECT_EQ (blocks, 19);   // 1200 more samples in blocks of 64
    EXPECT_NEAR (table->read (0, 0, 0.25f), 1.0f, 1.0e-6);

    // One built while no block is rendered (a sky that arrives before the
    // preparation) plays whole once the fade is finished.
    const auto b = onePartial (1, 1.0f, (float) SignalProbe::pi);
    table->build (b);
    table->finishCrossfade();
    EXPECT_EQ (table->getCrossfade(), 1.0f);
    EXPECT_NEAR (table->read (0, 0, 0.25f), -1.0f, 1.0e-6);
}

TEST (SkyWavetable, ASecondBuildWithinTheFadeFadesFromTheTableFadingIn)
{
    auto table = std::make_unique<SkyWavetable>();
    settle (*table);

    const auto a = onePartial (1, 1.0f);                            // sin
    const auto b = onePartial (1, 1.0f, (float) SignalProbe::pi);   // -sin
    table->build (a);
    table->advanceCrossfade (1200, 48000.0);   // default and A at 0.5 each

    table->build (b);
    table->advanceCrossfade (1, 48000.0);
    // The default table is gone: A alone but for the one sample of fade to B.
    const float x = 1.0f / 2400.0f;
    EXPECT_NEAR (table->getCrossfade(), x, 1.0e-7);
    EXPECT_NEAR (table->read (0, 0, 0.25f), 1.0f - 2.0f * x, 1.0e-5);

    table->advanceCrossfade (2399, 48000.0);
    EXPECT_FLOAT_EQ (table->getCrossfade(), 1.0f);
    EXPECT_NEAR (table->read (0, 0, 0.25f), -1.0f, 1.0e-6);
}

TEST (SkyWavetable, AStereoReadGivesBothChannelsAsTwoReadsDo)
{
    auto table = std::make_unique<SkyWavetable>();
    settle (*table);
    table->build (onePartial (3, 1.0f, 0.4f, -0.6f));

    // Settled and in the middle of the fade to the new sky, every band.
    for (int samples : { 600, 48000 })
    {
        table->advanceCrossfade (samples, 48000.0);
        for (int band = -1; band <= 3; ++band)
        {
            for (float phase : { 0.0f, 0.0013f, 0.37f, 0.5f, 0.99999f })
            {
                float left = 0.0f, right = 0.0f;
                table->readStereo (band, phase, left, right);
                EXPECT_EQ (left, table->read (0, band, phase)) << band << " " << phase;
                EXPECT_EQ (right, table->read (1, band, phase)) << band << " " << phase;
            }
        }
    }
}

TEST (SkyWavetable, ABurstOfBuildsFadesFromWhatWasPlayingToTheLast)
{
    auto table = std::make_unique<SkyWavetable>();
    table->build (onePartial (1, 1.0f));
    settle (*table);   // plays sin

    // Three skies between two blocks, as a factory preset delivers them.
    table->build (onePartial (2, 1.0f));
    table->build (onePartial (3, 1.0f));
    table->build (onePartial (1, 1.0f, (float) SignalProbe::pi));

    table->advanceCrossfade (1200, 48000.0);
    std::vector<float> cycle = readCycle (*table, 0, 0);
    EXPECT_NEAR (SignalProbe::harmonicAmplitude (cycle.data(), tableSize, 2), 0.0, 1.0e-6);
    EXPECT_NEAR (SignalProbe::harmonicAmplitude (cycle.data(), tableSize, 3), 0.0, 1.0e-6);
    // Half of sin and half of -sin.
    EXPECT_NEAR (SignalProbe::harmonicAmplitude (cycle.data(), tableSize, 1), 0.0, 1.0e-6);

    table->advanceCrossfade (1200, 48000.0);
    EXPECT_NEAR (table->read (0, 0, 0.25f), -1.0f, 1.0e-6);
}

TEST (SkyWavetable, ReadingAndFadingAllocateNothing)
{
    auto table = std::make_unique<SkyWavetable>();
    const auto partials = onePartial (5, 1.0f);

    ScopedAllocationCount heap;
    float sum = 0.0f;
    for (int block = 0; block < 100; ++block)
    {
        if (block % 10 == 0)
            table->build (partials);
        table->advanceCrossfade (64, 44100.0);
        for (int i = 0; i < 64; ++i)
            sum += table->read (i & 1, i % 3, (float) i / 64.0f);
    }
    EXPECT_EQ (heap.allocations(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}

// The message thread builds while the audio thread fades and reads. Two skies
// take turns: A is one sine cycle, B two cycles. Whatever the audio thread
// reads must be a blend wA x A + wB x B with wA + wB = 1 (A with A and B with
// B blend to themselves); a table read while it is cleared, filled or
// normalised breaks that (its level starts at 0.5 and is scaled up last). The
// crossfade must only ever move on by one block's step, or restart at that
// step after a new sky; and once the builds stop, the last one plays alone.
TEST (SkyWavetable, BuildsWhileTheAudioThreadReadsNeverTearATableOrLoseARestart)
{
    auto table = std::make_unique<SkyWavetable>();
    const auto a = onePartial (1, 0.5f);
    const auto b = onePartial (2, 0.5f);
    table->build (a);
    settle (*table);

    constexpr int builds = 3000;
    constexpr int blockSize = 64;
    constexpr double sampleRate = 48000.0;
    const float step = (float) (blockSize / (sampleRate * 0.05));

    std::atomic<bool> building { true };
    std::atomic<int> torn { 0 }, badFades { 0 }, restarts { 0 };

    std::thread audio ([&]
    {
        const double s = std::sqrt (0.5);
        float lastFade = table->getCrossfade();
        bool finalRound = false;

        for (;;)
        {
            const bool done = ! building.load();
            table->advanceCrossfade (blockSize, sampleRate);

            const float fade = table->getCrossfade();
            const float moved = std::min (1.0f, lastFade + step);
            if (std::abs (fade - moved) > 1.0e-6f)
            {
                if (std::abs (fade - step) < 1.0e-6f)
                    restarts.fetch_add (1);
                else
                    badFades.fetch_add (1);
            }
            lastFade = fade;

            // At 1/8 and 3/8 of a cycle: A gives s and s, B gives 1 and -1.
            for (int channel = 0; channel < 2; ++channel)
            {
                const double r1 = table->read (channel, 0, 0.125f);
                const double r2 = table->read (channel, 0, 0.375f);
                const double wA = (r1 + r2) / (2.0 * s);
                const double wB = (r1 - r2) / 2.0;
                if (std::abs (wA + wB - 1.0) > 1.0e-4 || wA < -1.0e-4 || wB < -1.0e-4)
                    torn.fetch_add (1);
            }

            if (finalRound && fade >= 1.0f)
                break;
            finalRound = finalRound || done;
        }
    });

    for (int i = 0; i < builds; ++i)
        table->build (i % 2 == 0 ? b : a);
    building.store (false);
    audio.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (badFades.load(), 0);
    EXPECT_GT (restarts.load(), 0);

    // The last build (A) plays alone.
    EXPECT_NEAR (table->read (0, 0, 0.125f), std::sqrt (0.5), 1.0e-5);
    EXPECT_NEAR (table->read (0, 0, 0.375f), std::sqrt (0.5), 1.0e-5);
}

TEST (CubicTableRead, NeighboursWrapAroundTheTableEnds)
{
    // Every entry but the four neighbours is poison, so a read that touches
    // any other entry is not a number.
    struct Case { float phase; int neighbours[4]; };
    const Case cases[] {
        { 0.999f, { 510, 511, 0, 1 } },
        { 0.0f, { 511, 0, 1, 2 } },
        { 0.5f + 0.3f / 512.0f, { 255, 256, 257, 258 } },
    };
    for (const auto& c : cases)
    {
        std::vector<float> table (512, std::numeric_limits<float>::quiet_NaN());
        const float y[4] = { 0.3f, -0.2f, 0.9f, 0.4f };
        for (int k = 0; k < 4; ++k)
            table[(size_t) c.neighbours[k]] = y[k];

        const float x = c.phase * 512.0f;
        const float t = x - std::floor (x);
        // Catmull-Rom through y[1] and y[2].
        const float expected = 0.5f * ((2.0f * y[1]) + (-y[0] + y[2]) * t + (2.0f * y[0] - 5.0f * y[1] + 4.0f * y[2] - y[3]) * t * t
                                       + (-y[0] + 3.0f * y[1] - 3.0f * y[2] + y[3]) * t * t * t);
        EXPECT_NEAR (cubicTableRead (table.data(), c.phase), expected, 1.0e-5f) << c.phase;
    }
}

TEST (CubicTableRead, APhaseThatIsNoNumberOrFarOutReadsTheFirstEntry)
{
    // Only entry 0 and its neighbours hold numbers: a read anywhere else is
    // not a number, and a read outside the table is caught by the sanitizer.
    std::vector<float> table (512, std::numeric_limits<float>::quiet_NaN());
    table[511] = 0.3f;
    table[0] = -0.2f;
    table[1] = 0.9f;
    table[2] = 0.4f;

    const float inf = std::numeric_limits<float>::infinity();
    for (const float phase : { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.0e30f, -1.0e30f })
        EXPECT_EQ (cubicTableRead (table.data(), phase), -0.2f) << phase;
}
