#include "engine/SkyPartial.h"

#include "world/AstroState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    const float weights[9] = { 1.0f, 0.9f, 0.4f, 0.55f, 0.45f, 0.5f, 0.45f, 0.3f, 0.35f };
    const int harmonics[9] = { 11, 16, 14, 12, 10, 6, 4, 2, 1 };

    // Every body high in the sky (altitude factor 1), in a succedent house
    // (factor 1), without aspects: only weight and harmonic set the levels.
    // Neptune (weight 0.35, harmonic 1) is the loudest of them.
    AstroState plainSky (float sunspots = 120.0f)
    {
        AstroState s;
        s.sunspotNumber = sunspots;
        for (int i = 0; i < 9; ++i)
        {
            s.altitudeDeg[i] = 40.0;
            s.house[i] = 2;
            s.eclLongDeg[i] = 0.0;
        }
        s.ascendantDeg = 0.0;
        return s;
    }

    // The spectral roll-off d recovered from the Sun's level against Neptune's.
    double rollOff (const SkyPartials& p)
    {
        const double ratio = (double) p[0].level / (double) p[8].level;   // (1.0 / 11^d) / 0.35
        return std::log (1.0 / (0.35 * ratio)) / std::log (11.0);
    }
}

TEST (SkyPartials, HarmonicsFollowTheBodies)
{
    const auto p = skyToPartials (plainSky());
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (p[(size_t) i].harmonic, harmonics[i]);
        EXPECT_EQ (bodyHarmonic (i), harmonics[i]);
    }
    EXPECT_EQ (bodyHarmonic (-4), 11);
    EXPECT_EQ (bodyHarmonic (12), 1);
}

TEST (SkyPartials, SunspotsFlattenTheSpectrum)
{
    struct Case { float sunspots; double d; };
    const Case cases[] {
        { 0.0f, 1.1 },
        { 120.0f, 0.812 },
        { std::numeric_limits<float>::quiet_NaN(), 0.812 },
        { std::numeric_limits<float>::infinity(), 0.812 },
        { 250.0f, 0.5 },
        { 900.0f, 0.5 },
        { -50.0f, 1.1 },
    };
    for (const auto& c : cases)
    {
        const auto p = skyToPartials (plainSky (c.sunspots));
        EXPECT_NEAR (rollOff (p), c.d, 1.0e-4) << c.sunspots;
        EXPECT_FLOAT_EQ (p[8].level, 1.0f) << c.sunspots;
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR (p[(size_t) i].level, weights[i] / std::pow (harmonics[i], c.d) / 0.35, 1.0e-4) << c.sunspots << " body " << i;
    }
}

TEST (SkyPartials, HouseAltitudeAndAspectFactors)
{
    const auto reference = skyToPartials (plainSky());
    const double sunAlone = reference[0].level;

    struct Case
    {
        const char* what;
        int house;
        double altitude;
        float aspectStrength;
        double factor;   // the Sun's level against the plain sky's
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] {
        { "house 1", 1, 40.0, 0.0f, 1.18 },
        { "house 4", 4, 40.0, 0.0f, 1.18 },
        { "house 10", 10, 40.0, 0.0f, 1.18 },
        { "house 5", 5, 40.0, 0.0f, 1.0 },
        { "house 11", 11, 40.0, 0.0f, 1.0 },
        { "house 3", 3, 40.0, 0.0f, 0.82 },
        { "house 12", 12, 40.0, 0.0f, 0.82 },
        { "unset house", 0, 40.0, 0.0f, 0.82 },
        { "house from damaged data", std::numeric_limits<int32_t>::min(), 40.0, 0.0f, 1.18 },
        { "altitude 32", 2, 32.0, 0.0f, 1.0 },
        { "altitude 12", 2, 12.0, 0.0f, 0.575 },
        { "altitude -8", 2, -8.0, 0.0f, 0.15 },
        { "altitude -30", 2, -30.0, 0.0f, 0.15 },
        { "altitude not a number", 2, nan, 0.0f, 0.15 },
        { "one aspect of 0.5", 2, 40.0, 0.5f, 1.45 },
    };

    for (const auto& c : cases)
    {
        auto s = plainSky();
        s.house[0] = c.house;
        s.altitudeDeg[0] = c.altitude;
        if (c.aspectStrength > 0.0f)
            s.aspects.add ({ 0, 2, 0, c.aspectStrength });
        const auto p = skyToPartials (s);
        // Neptune stays the loudest, so the other levels are not renormalised.
        ASSERT_FLOAT_EQ (p[8].level, 1.0f) << c.what;
        EXPECT_NEAR (p[0].level / sunAlone, c.factor, 1.0e-5) << c.what;
    }

    // Aspect strengths add up per body, both ends of each aspect, up to 2.5.
    auto s = plainSky();
    for (int k = 0; k < 5; ++k)
        s.aspects.add ({ 1, 2, 2, 0.9f });   // 4.5 for the Moon and Mercury
    s.aspects.add ({ 0, 1, 0, 0.3f });
    const auto p = skyToPartials (s);
    EXPECT_NEAR (p[2].level / reference[2].level, 1.0 + 2.5 * 0.9, 1.0e-4);
    EXPECT_NEAR (p[1].level / reference[1].level, 1.0 + 2.5 * 0.9, 1.0e-4);
    EXPECT_NEAR (p[0].level / reference[0].level, 1.0 + 0.3 * 0.9, 1.0e-4);
}

TEST (SkyPartials, AllBodiesBelowTheHorizonStillNormaliseToOne)
{
    auto s = plainSky();
    for (auto& altitude : s.altitudeDeg)
        altitude = -30.0;
    const auto low = skyToPartials (s);
    const auto high = skyToPartials (plainSky());
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR (low[(size_t) i].level, high[(size_t) i].level, 1.0e-6);
    EXPECT_FLOAT_EQ (low[8].level, 1.0f);
}

TEST (SkyPartials, PhaseFromLongitudeAndPanAgainstTheAscendant)
{
    auto s = plainSky();
    s.ascendantDeg = 30.0;
    s.eclLongDeg[0] = 90.0;
    s.eclLongDeg[3] = 120.0;
    s.eclLongDeg[4] = 300.0;
    s.retrograde[4] = true;
    const auto p = skyToPartials (s);

    EXPECT_NEAR (p[0].phase, pi / 2.0, 1.0e-6);
    EXPECT_NEAR (p[0].pan, std::sin (60.0 * pi / 180.0), 1.0e-6);
    EXPECT_NEAR (p[3].pan, 1.0, 1.0e-6);
    EXPECT_NEAR (p[4].phase, 300.0 * pi / 180.0 + pi, 1.0e-5);   // half a turn further while retrograde
    EXPECT_NEAR (p[4].pan, std::sin (270.0 * pi / 180.0), 1.0e-6);
    EXPECT_NEAR (p[1].pan, std::sin (-30.0 * pi / 180.0), 1.0e-6);
}

// A stored sky (state blob, sky-preset file) may hold anything: bodies that do
// not exist, strengths and angles that are not numbers. The partials stay
// finite and nothing is written outside the nine bodies.
TEST (SkyPartials, DamagedSkiesGiveFinitePartials)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto s = plainSky();
    s.aspects.add ({ 9, 1, 0, 1.0f });
    s.aspects.add ({ -1, 3, 0, 1.0f });
    s.aspects.add ({ 2, 1 << 30, 0, 1.0f });
    s.aspects.add ({ 4, 5, 0, std::numeric_limits<float>::quiet_NaN() });
    s.aspects.add ({ 6, 7, 0, std::numeric_limits<float>::max() });
    s.aspects.add ({ 6, 7, 0, std::numeric_limits<float>::max() });   // an infinite sum
    s.eclLongDeg[1] = nan;
    s.eclLongDeg[2] = 1.0e300;
    s.altitudeDeg[3] = inf;
    s.ascendantDeg = nan;
    s.sunspotNumber = -std::numeric_limits<float>::infinity();

    const auto p = skyToPartials (s);
    float peak = 0.0f;
    for (const auto& partial : p)
    {
        EXPECT_TRUE (std::isfinite (partial.level));
        EXPECT_TRUE (std::isfinite (partial.phase));
        EXPECT_TRUE (std::isfinite (partial.pan));
        peak = std::max (peak, partial.level);
    }
    EXPECT_FLOAT_EQ (peak, 1.0f);

    // The aspects naming a missing body were left out: the Moon has none.
    const auto plain = skyToPartials (plainSky (-std::numeric_limits<float>::infinity()));
    EXPECT_NEAR (p[1].level / p[8].level, plain[1].level / plain[8].level, 1.0e-6);
}
