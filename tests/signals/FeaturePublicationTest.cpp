/*
 * Checks how AstroEngine hands a sky vector, its glide time and a version number from publishers
 * to a reader. A snapshot goes in through publishFeatures, comes back through readFeatures, and is
 * compared with what toFeatureVector gives for the same snapshot directly. The single-threaded
 * tests treat a refused read as a failure; the concurrent one allows refusals and tries again.
 * There the glide time doubles as a tag that tells which snapshot a vector came from.
 */
#include "world/AstroEngine.h"
#include "world/AstroState.h"
#include "world/SkyDerivations.h"
#include "world/SkyFeatures.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
    using Vector = std::array<float, numSkySignals>;

    Vector featuresOf (const AstroState& s)
    {
        float out[numSkySignals];
        toFeatureVector (s, out);
        Vector v;
        std::copy (std::begin (out), std::end (out), v.begin());
        return v;
    }

    Vector published (const AstroEngine& engine, int32_t& glide, int32_t& version)
    {
        float out[numSkySignals];
        EXPECT_TRUE (engine.readFeatures (out, glide, version));
        Vector v;
        std::copy (std::begin (out), std::end (out), v.begin());
        return v;
    }

    // Snapshot k moves every one of the 22 signals to a value of its own, so a
    // vector that mixes two snapshots matches none of them.
    AstroState distinctSnapshot (int k)
    {
        // k runs from 0 to 63, so f ends at 0.984 and the values stay short of the row ends: Bz
        // stops at -19.2 nT, and its row reaches 1 at -20. Rows held at an end would be equal for
        // neighbouring snapshots.
        const float f = (float) k / 64.0f;   // 0 .. <1
        AstroState s;
        s.solarWindSpeed = 260.0f + 500.0f * f;
        s.solarWindDensity = 0.5f + 19.0f * f;
        s.bz = -0.5f - 19.0f * f;
        s.kp = 0.1f + 8.5f * f;
        s.sunspotNumber = 2.0f + 240.0f * f;
        s.f107 = 66.0f + 180.0f * f;
        // The X-ray row is logarithmic, so even steps in k need even factors of flux: 1.1e-8 at k
        // = 0, about 7.6e-5 at k = 63.
        s.xrayFluxLong = 1.1e-8f * std::pow (10.0f, 3.9f * f);
        s.cloudCover = 1.0f + 98.0f * f;
        s.moonPhase = 0.01f + 0.98f * f;
        s.harmonyIndex = 0.02f + 0.97f * f;
        s.tensionIndex = 0.03f + 0.96f * f;
        s.altitudeDeg[0] = -29.0 + 73.0 * f;
        s.altitudeDeg[1] = -28.0 + 72.0 * f;
        s.seismicity = 0.04f + 0.95f * f;
        s.tide = 0.05f + 0.94f * f;
        s.fieldIntensity = 26.0f + 38.0f * f;
        s.fieldDeclination = -24.0f + 48.0f * f;
        s.rainHere = 0.06f + 0.93f * f;
        // The rain row takes the heavier of imagery and forecast, so a zero forecast leaves
        // rainHere to move it.
        s.precipitation = 0.0f;
        s.cape = 10.0f + 2150.0f * f;
        s.windSpeed10m = 0.2f + 17.5f * f;
        s.quakeRumble = 0.07f + 0.92f * f;
        s.quakeRumbleBright = 0.08f + 0.91f * f;
        return s;
    }
}

TEST (FeaturePublication, ConstructionPublishesTheModeledFirstSky)
{
    AstroEngine engine;

    AstroState expected;
    // The clock is read after the engine was built, so the two skies lie a moment apart, which the
    // tolerance below absorbs. The time must be set before the weather, because the modeled
    // sunspot number depends on it.
    expected.skyTimeUtcMs = juce::Time::currentTimeMillis();
    computeSky (expected);
    applyModeledWeather (expected);
    const auto want = featuresOf (expected);

    int32_t glide = 0, version = 0;
    const auto got = published (engine, glide, version);

    EXPECT_EQ (engine.getFeatureVersion(), 1);
    EXPECT_EQ (version, 1);
    EXPECT_EQ (glide, 50);

    for (int i = 0; i < numSkySignals; ++i)
        EXPECT_NEAR (got[(size_t) i], want[(size_t) i], 1.0e-4f) << getSkySignalName (i);
}

TEST (FeaturePublication, EachPublicationCarriesItsValuesGlideAndANewVersion)
{
    AstroEngine engine;
    const auto before = engine.getFeatureVersion();

    const int glides[] = { 5000, 30, 20, 50 };
    for (int n = 0; n < 4; ++n)
    {
        const auto s = distinctSnapshot (n * 13);
        engine.publishFeatures (s, glides[n]);

        int32_t glide = 0, version = 0;
        const auto got = published (engine, glide, version);

        // Construction was version 1, so the four rounds give 2, 3, 4 and 5.
        EXPECT_EQ (version, before + n + 1);
        EXPECT_EQ (glide, glides[n]);
        EXPECT_EQ (got, featuresOf (s));
    }
}

// Two publishers (as the world-data thread and the message thread) and one
// reader (as the audio thread, which never waits): every vector the reader
// accepts is one that was published, whole, with its own glide time.
TEST (FeaturePublication, ConcurrentPublishersNeverHandTheReaderAMixedVector)
{
    AstroEngine engine;

    constexpr int numSnapshots = 64;
    std::vector<AstroState> snapshots;
    std::vector<Vector> vectors;

    for (int k = 0; k < numSnapshots; ++k)
    {
        snapshots.push_back (distinctSnapshot (k));
        vectors.push_back (featuresOf (snapshots.back()));
    }

    for (int k = 1; k < numSnapshots; ++k)
        for (int i = 0; i < numSkySignals; ++i)
            ASSERT_NE (vectors[(size_t) k][(size_t) i], vectors[(size_t) k - 1][(size_t) i]) << "row " << i;

    constexpr int publicationsEach = 20000;
    const int32_t start = engine.getFeatureVersion();
    std::atomic<int> running { 2 };

    auto publisher = [&] (int parity)
    {
        for (int n = 0; n < publicationsEach; ++n)
        {
            // 64 is even, so one publisher sends even k and the other odd: n = 33 with parity 1
            // gives 67 % 64 = 3.
            const int k = (2 * n + parity) % numSnapshots;
            engine.publishFeatures (snapshots[(size_t) k], 1000 + k);
        }

        running.fetch_sub (1);
    };

    int accepted = 0, mixed = 0, wrong = 0, backwards = 0;
    int32_t lastVersion = start;

    std::thread a (publisher, 0), b (publisher, 1);

    for (;;)
    {
        // Loaded before the versions are read: once it is true, no later publication can slip in
        // between the last check and the break.
        const bool publishersDone = running.load() == 0;
        const auto version = engine.getFeatureVersion();

        if (version != lastVersion)
        {
            float values[numSkySignals];
            int32_t glide = 0, readVersion = 0;

            if (engine.readFeatures (values, glide, readVersion))
            {
                ++accepted;
                if (readVersion - lastVersion < 0)
                    ++backwards;
                lastVersion = readVersion;

                // Undoes the 1000 + k of the publisher, so 1037 means snapshot 37. The range test
                // has to come before the comparison, which indexes with k.
                const int k = glide - 1000;
                if (k < 0 || k >= numSnapshots
                     || ! std::equal (std::begin (values), std::end (values), vectors[(size_t) k].begin()))
                    ++wrong;
            }
            else
            {
                // Counts refused reads. lastVersion stays put, so the next pass tries again.
                ++mixed;
            }
        }

        if (publishersDone && lastVersion == engine.getFeatureVersion())
            break;
    }

    a.join();
    b.join();

    EXPECT_EQ (wrong, 0);
    EXPECT_EQ (backwards, 0);
    EXPECT_GT (accepted, 0);
    // Each publication must get its own version: 1 + 2 * 20000 = 40001.
    EXPECT_EQ (lastVersion, start + 2 * publicationsEach);
    RecordProperty ("accepted", accepted);
    RecordProperty ("refused_in_progress", mixed);
}
