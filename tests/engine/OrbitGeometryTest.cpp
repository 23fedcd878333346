#include "engine/OrbitBody.h"
#include "engine/OrbitGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    float orbitsPerYear (int body) { return orbitBodies[body].orbitsPerYear; }
}

TEST (OrbitGeometry, TheDistanceLawIsPiecewiseLinearInItsExponent)
{
    struct Case { float x, law, expected; };
    const Case cases[] {
        { 2.0f, 0.0f, 1.0f },   { 2.0f, 1.0f, 2.0f },   { 2.0f, 2.0f, 4.0f },    { 2.0f, 3.0f, 8.0f },
        { 2.0f, 4.0f, 16.0f },  { 2.0f, 2.5f, 6.0f },   { 2.0f, 3.75f, 14.0f },  { 0.5f, 3.25f, 0.125f - 0.0625f * 0.25f },
        { 3.0f, 0.5f, 2.0f },   { 2.0f, 5.0f, 16.0f },  { 2.0f, -1.0f, 1.0f },   { 2.0f, std::nanf (""), 1.0f },
        { 0.0f, 0.0f, 1.0f },   { 0.0f, 2.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (interpolateCurve4 (c.x, c.law), c.expected) << "x " << c.x << ", law " << c.law;
}

TEST (OrbitGeometry, TheTonicCompletesOneApparentOrbitPerCycleOfTheNote)
{
    struct Case { int tonic, picked; float frame; bool fold; int body; double expected; };
    const double note = 440.0;
    const Case cases[] {
        // The year is one cycle of the note in every frame.
        { 0, 0, 0.0f, false, 4, note }, { 0, 0, 1.0f, false, 8, note }, { 0, 0, 0.53f, false, 0, note },
        // Any other tonic: its rate in the frame, at least 0.05.
        { 3, 0, 0.0f, false, 0, note / 1.625538 }, { 3, 0, 1.0f, false, 5, note / 0.625538 },
        { 4, 0, 0.53f, false, 2, note / 0.05 }, { 8, 0, 0.0f, false, 1, note / 0.05 },
        { 1, 0, 0.25f, false, 6, note / 13.11875 },
        // "Brightest" follows the picked body; tonics out of range are held.
        { 9, 2, 1.0f, false, 0, note / 3.152125 }, { 12, 0, 0.0f, false, 0, note / 0.05 }, { -3, 5, 0.0f, false, 3, note },
        // Fold: each body's clock moves by the power of two that brings its
        // apparent rate nearest the tonic's; one that barely moves keeps it.
        { 0, 0, 0.0f, true, 2, note / 4.0 }, { 0, 0, 0.0f, true, 5, note * 16.0 }, { 0, 0, 0.0f, true, 8, note },
        { 0, 0, 0.0f, true, 1, note / 16.0 }, { 0, 0, 1.0f, true, 0, note }, { 3, 0, 0.53f, true, 4, note / 1.095538 },
        { 3, 0, 0.0f, true, 3, note / 1.625538 }, { 3, 0, 0.0f, true, 0, note / 1.625538 * 2.0 },
    };

    for (const auto& c : cases)
    {
        OrbitSettings s;
        s.tonic = c.tonic;
        s.frame = c.frame;
        s.fold = c.fold;
        float rates[10];
        relativeClockRates (rates, (float) note, s, c.picked);
        EXPECT_NEAR (rates[c.body], c.expected, c.expected * 1.0e-6)
            << "tonic " << c.tonic << ", frame " << c.frame << ", fold " << c.fold << ", body " << c.body;
        EXPECT_EQ (rates[9], (float) (c.tonic == 9 ? c.picked : std::clamp (c.tonic, 0, 8)));

        // Without fold every body shares the one clock.
        if (! c.fold)
        {
            for (int b = 0; b < 9; ++b)
                EXPECT_EQ (rates[b], rates[0]);
        }
    }
}

TEST (OrbitGeometry, FoldKeepsEveryMovingBodyWithinHalfAnOctaveOfTheNote)
{
    for (int tonic = 0; tonic < 9; ++tonic)
    {
        for (float frame : { 0.0f, 0.3f, 0.53f, 1.0f })
        {
            OrbitSettings s;
            s.tonic = tonic;
            s.frame = frame;
            s.fold = true;
            float rates[10];
            relativeClockRates (rates, 300.0f, s, 0);
            for (int b = 0; b < 9; ++b)
            {
                const double q = std::abs ((b == 0 ? 1.0f : orbitsPerYear (b)) - frame);
                if (q > 0.02)
                {
                    EXPECT_LE (std::abs (std::log2 (q * rates[b] / 300.0)), 0.5 + 1.0e-6)
                        << "tonic " << tonic << ", frame " << frame << ", body " << b;
                }
            }
        }
    }
}

TEST (OrbitGeometry, TheBrightestBodyIsTheOneThatShinesMostAndMovesInTheFrame)
{
    struct Case { float frame; int body; float brightness, elevation, level; int expected; };
    const Case cases[] {
        { 0.0f, -1, 1, 1, 1, 0 },        // all equal: the Sun, first
        { 1.0f, -1, 1, 1, 1, 1 },        // the Sun stands still with the year: the Moon
        { 0.0f, 3, 4, 1, 1, 3 },         // Venus brightest
        { 0.0f, 3, 4, 0, 1, 0 },         // ... but set: 4 x 0.25 = 1 ties with the Sun
        { 0.0f, 3, 4, 0.1f, 1, 3 },      // just risen
        { 0.0f, 3, 4, 1, 0, 0 },         // silent
        { 0.53f, 4, 4, 1, 1, 0 },        // Mars stands still at frame 0.53
        { 0.6f, 4, 4, 1, 1, 4 },
        { 1.0f, 8, 1.0001f, 1, 1, 8 },   // the last body wins when strictly brighter
        { 0.0f, 8, 4, 1, 1, 0 },         // Neptune barely moves in a fixed frame
    };
    for (const auto& c : cases)
    {
        OrbitSettings s;
        s.frame = c.frame;
        SkyModRecord sky;
        if (c.body >= 0)
        {
            sky.brightnessGain[c.body] = c.brightness;
            sky.elevation[c.body] = c.elevation;
            s.levels[c.body] = c.level;
        }
        EXPECT_EQ (pickReferenceBody (s, sky), c.expected) << "frame " << c.frame << ", body " << c.body;
    }

    // In a frame turning with the year the Sun is never picked, whatever the
    // sky and the levels (all silent included).
    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int round = 0; round < 500; ++round)
    {
        OrbitSettings s;
        s.frame = round % 2 == 0 ? 1.0f : 0.96f;
        SkyModRecord sky;
        for (int b = 0; b < 9; ++b)
        {
            s.levels[b] = round % 10 == 0 ? 0.0f : unit (random);
            sky.brightnessGain[b] = 0.25f + 3.75f * unit (random);
            sky.elevation[b] = unit (random);
        }
        s.levels[0] = 1.0f;
        sky.brightnessGain[0] = 4.0f;
        ASSERT_NE (pickReferenceBody (s, sky), 0) << round;
    }
}

TEST (OrbitGeometry, TheViewsFigureTurnsWithTheFrame)
{
    const float phases[9] { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f };
    OrbitSettings s;
    s.eccentricity = 0.0f;
    s.law = 0.0f;
    s.soften = 0.0f;

    // Circles, no law: in a frame fixed to the stars the Sun goes round once
    // a year; in the frame turning with the year it stands still.
    s.frame = 0.0f;
    double x0, y0, x, y;
    relativeBodyPosition (0, 0.0, s, phases, x0, y0);
    relativeBodyPosition (0, 0.25, s, phases, x, y);
    EXPECT_NEAR (x0 * x + y0 * y, 0.0, 1.0e-4) << "a quarter turn in a quarter year";
    EXPECT_NEAR (std::hypot (x, y), 1.0, 1.0e-4);
    s.frame = 1.0f;
    relativeBodyPosition (0, 0.0, s, phases, x0, y0);
    for (double t : { 0.1, 0.37, 2.5 })
    {
        relativeBodyPosition (0, t, s, phases, x, y);
        EXPECT_NEAR (x, x0, 1.0e-4) << t;
        EXPECT_NEAR (y, y0, 1.0e-4) << t;
    }

    // Seen from the Earth a planet's figure repeats after its synodic period
    // in the turning frame, with the law and softening applied.
    s.law = 2.0f;
    s.soften = 0.5f;
    for (int b : { 2, 3, 4, 5 })
    {
        const double synodic = 1.0 / std::abs (orbitsPerYear (b) - 1.0);
        for (double t : { 0.0, 0.21 })
        {
            relativeBodyPosition (b, t, s, phases, x0, y0);
            relativeBodyPosition (b, t + synodic, s, phases, x, y);
            EXPECT_NEAR (x, x0, 2.0e-3 * std::hypot (x0, y0)) << b;
            EXPECT_NEAR (y, y0, 2.0e-3 * std::hypot (x0, y0)) << b;
        }
    }

    // Law 0 without softening: the plain difference of the two circles,
    // scaled to the outer orbit.
    s.law = 0.0f;
    s.soften = 0.0f;
    s.frame = 0.0f;
    const double a = orbitBodies[5].semiMajorAxis;
    relativeBodyPosition (5, 0.0, s, phases, x, y);
    double ex, ey, jx, jy;
    interpolateOrbitPosition (0, phases[0], 0.0f, ex, ey);
    interpolateOrbitPosition (5, phases[5], 0.0f, jx, jy);
    EXPECT_NEAR (x, (a * jx - ex) / a, 1.0e-6);
    EXPECT_NEAR (y, (a * jy - ey) / a, 1.0e-6);
}
