#include "SkyFixtures.h"

#include "world/AstroState.h"
#include "world/PlanetPositions.h"
#include "world/SkyDerivations.h"
#include "world/SkyModRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Nine longitudes no two of which form an aspect.
const double aspectFree[9] { 0, 223, 16, 27, 53, 306, 278, 81, 333 };

const double aspectWeight[9] { 1.0, 1.0, 0.7, 0.7, 0.7, 0.4, 0.4, 0.4, 0.4 };

// A finished sky whose natural longitudes are given, with latitudes 0.
AstroState skyWith (const double (&longitudes)[9], std::int64_t ms = utcMs (2024, 6, 1, 12))
{
    AstroState s;
    s.skyTimeUtcMs = ms;
    for (int b = 0; b < 9; ++b)
    {
        s.naturalLongDeg[b] = longitudes[b];
        s.eclLatDeg[b] = 0.0;
    }
    finishSky (dayNumber (ms), s);
    return s;
}

const AstroState::Aspect* findAspect (const AstroState& s, int a, int b)
{
    for (const auto& x : s.aspects)
        if (x.a == a && x.b == b)
            return &x;
    return nullptr;
}
}

TEST (ComputeSky, ShownPositionsAreNaturalPlusOffsets)
{
    AstroState s;
    s.skyTimeUtcMs = utcMs (2010, 10, 10, 10, 10);
    computeSky (s);
    for (int b = 0; b < 9; ++b)
        EXPECT_EQ (s.eclLongDeg[b], s.naturalLongDeg[b]) << b;

    const float phase = s.moonPhase;
    s.bodyOffsetDeg[1] = 30.0;
    s.bodyOffsetDeg[6] = -170.0;
    finishSky (dayNumber (s.skyTimeUtcMs), s);
    EXPECT_NEAR (s.eclLongDeg[1], wrapDegrees360 (s.naturalLongDeg[1] + 30.0), 1e-12);
    EXPECT_NEAR (s.eclLongDeg[6], wrapDegrees360 (s.naturalLongDeg[6] - 170.0), 1e-12);
    const double grown = s.moonPhase - phase - 30.0 / 360.0;
    EXPECT_NEAR (grown - std::round (grown), 0.0, 1e-6);
}

TEST (ComputeSky, RetrogradeFlagsOfKnownLoops)
{
    struct Case { int body; std::int64_t ms; bool retrograde; };
    const Case cases[] {
        { 4, utcMs (2003, 8, 28), true },    // Mars at its 2003 opposition
        { 4, utcMs (2003, 6, 1), false },
        { 5, utcMs (2020, 7, 14), true },    // Jupiter opposite the Sun
        { 5, utcMs (2020, 12, 21), false },  // the great conjunction, both direct
        { 6, utcMs (2020, 12, 21), false },
        { 2, utcMs (2021, 2, 10), true },    // Mercury's February 2021 loop
        { 3, utcMs (2020, 5, 25), true },    // Venus before its inferior conjunction
        { 3, utcMs (2020, 9, 1), false },
    };
    for (const auto& c : cases)
    {
        AstroState s;
        s.skyTimeUtcMs = c.ms;
        computeSky (s);
        EXPECT_EQ (s.retrograde[c.body], c.retrograde) << "body " << c.body << " at " << c.ms;
    }
}

TEST (ComputeSky, SunAndMoonRetrogradeFlagsAreLeftAlone)
{
    AstroState s;
    s.skyTimeUtcMs = utcMs (2021, 2, 10);
    s.retrograde[0] = true;
    computeSky (s);
    EXPECT_TRUE (s.retrograde[0]);
    EXPECT_FALSE (s.retrograde[1]);
}

TEST (ComputeSky, AltitudesOfTheSun)
{
    // Noon and midnight at Greenwich near the June solstice: the Sun culminates
    // at 90 - 51.48 + 23.44 degrees and is 15 degrees below the horizon at midnight.
    AstroState noon;
    noon.skyTimeUtcMs = utcMs (2021, 6, 21, 12, 2);
    computeSky (noon);
    EXPECT_NEAR (noon.altitudeDeg[0], 90.0 - 51.4779 + 23.44, 0.1);

    AstroState midnight;
    midnight.skyTimeUtcMs = utcMs (2021, 6, 21, 0, 2);
    computeSky (midnight);
    EXPECT_NEAR (midnight.altitudeDeg[0], -(90.0 - 51.4779 - 23.44), 0.1);
}

TEST (Aspects, OrbsAndStrengths)
{
    struct Case { int a, b; double separation; int type; double strength; };
    const double none = -1.0;
    const Case cases[] {
        { 0, 1, 0.0, 0, 1.0 },
        { 2, 8, 90.0, 2, std::sqrt (0.7 * 0.4) },
        { 0, 3, 64.0, -1, none },             // the sextile orb is strict
        { 0, 3, 63.9, 1, (1.0 - 3.9 / 4.0) * std::sqrt (0.7) },
        { 4, 5, -120.0, 3, std::sqrt (0.7 * 0.4) },
        { 1, 6, 175.0, 4, (1.0 - 5.0 / 8.0) * std::sqrt (0.4) },
        { 2, 3, 7.99, 0, (1.0 - 7.99 / 8.0) * 0.7 },
        { 2, 3, 8.0, -1, none },
        { 5, 7, 96.0, -1, none },
        { 5, 7, 95.0, 2, (1.0 - 5.0 / 6.0) * 0.4 },
        { 6, 8, 359.0, 0, (1.0 - 1.0 / 8.0) * 0.4 },
    };
    for (const auto& c : cases)
    {
        double lon[9];
        for (int i = 0; i < 9; ++i)
            lon[i] = aspectFree[i];
        // Move body b to the wanted separation from a, away from the others.
        lon[c.a] = 200.0;
        lon[c.b] = wrapDegrees360 (200.0 + c.separation);
        const auto s = skyWith (lon);
        const auto* found = findAspect (s, c.a, c.b);
        if (c.type < 0)
        {
            EXPECT_EQ (found, nullptr) << c.a << "-" << c.b << " at " << c.separation;
            continue;
        }
        ASSERT_NE (found, nullptr) << c.a << "-" << c.b << " at " << c.separation;
        EXPECT_EQ (found->t, c.type);
        EXPECT_NEAR (found->s, c.strength, 1e-6);
    }
}

TEST (Aspects, NoAspectsMeanNoHarmonyOrTension)
{
    const auto s = skyWith (aspectFree);
    EXPECT_TRUE (s.aspects.isEmpty());
    EXPECT_EQ (s.harmonyIndex, 0.0f);
    EXPECT_EQ (s.tensionIndex, 0.0f);
}

TEST (Aspects, SortedStrongestFirstAndSummedByKind)
{
    // Sun-Moon trine (exact), Mercury-Venus square (2 degrees off), Mars on the
    // Sun (conjunction, counted in neither index).
    double lon[9];
    for (int i = 0; i < 9; ++i)
        lon[i] = aspectFree[i];
    lon[0] = 100.0;
    lon[1] = 220.0;
    lon[4] = 101.0;
    lon[2] = 300.0;
    lon[3] = 32.0;
    const auto s = skyWith (lon);

    for (int i = 1; i < s.aspects.size(); ++i)
        EXPECT_GE (s.aspects[i - 1].s, s.aspects[i].s);

    // Each strength worked out again from the two longitudes, so that the
    // sums below rest on the rule and not on what the list holds.
    const double angle[5] { 0.0, 60.0, 90.0, 120.0, 180.0 };
    const double orb[5] { 8.0, 4.0, 6.0, 6.0, 8.0 };
    double harmony = 0.0, tension = 0.0;
    for (const auto& x : s.aspects)
    {
        EXPECT_LT (x.a, x.b);
        ASSERT_GE (x.t, 0);
        ASSERT_LT (x.t, 5);
        const double apart = std::abs (wrapDegrees180 (lon[x.b] - lon[x.a]));
        const double strength = (1.0 - std::abs (apart - angle[x.t]) / orb[x.t]) * std::sqrt (aspectWeight[x.a] * aspectWeight[x.b]);
        EXPECT_NEAR (x.s, strength, 1e-6) << x.a << "-" << x.b;
        if (x.t == 1 || x.t == 3) harmony += strength;
        if (x.t == 2 || x.t == 4) tension += strength;
    }
    ASSERT_NE (findAspect (s, 0, 1), nullptr);
    EXPECT_EQ (findAspect (s, 0, 1)->t, 3);
    ASSERT_NE (findAspect (s, 2, 3), nullptr);
    EXPECT_EQ (findAspect (s, 2, 3)->t, 2);
    ASSERT_NE (findAspect (s, 0, 4), nullptr);
    EXPECT_EQ (findAspect (s, 0, 4)->t, 0);
    EXPECT_NEAR (s.harmonyIndex, std::tanh (0.7 * harmony), 1e-6);
    EXPECT_NEAR (s.tensionIndex, std::tanh (0.7 * tension), 1e-6);
    EXPECT_GT (s.harmonyIndex, 0.0f);
    EXPECT_GT (s.tensionIndex, 0.0f);
}

TEST (Houses, CountedFromTheAscendant)
{
    AstroState s = skyWith (aspectFree);
    const double asc = s.ascendantDeg;

    struct Case { int body; double pastAscendant; int house; };
    const Case cases[] {
        { 0, 0.0, 1 }, { 1, 30.0, 2 }, { 2, 359.99, 12 }, { 3, 29.999, 1 },
        { 4, 185.0, 7 }, { 5, -1e-13, 1 }, { 6, -1e-6, 12 }, { 7, 330.0, 12 },
    };
    for (const auto& c : cases)
        s.naturalLongDeg[c.body] = wrapDegrees360 (asc + c.pastAscendant);
    finishSky (dayNumber (s.skyTimeUtcMs), s);
    ASSERT_EQ (s.ascendantDeg, asc);

    for (const auto& c : cases)
    {
        // A hair before the ascendant may round either way, but never out of 1..12.
        if (std::abs (c.pastAscendant) < 1e-9)
            EXPECT_TRUE (s.house[c.body] == 1 || s.house[c.body] == 12) << c.body;
        else
            EXPECT_EQ (s.house[c.body], c.house) << c.body;
    }
}

TEST (Houses, AlwaysOneToTwelve)
{
    for (std::int64_t ms = utcMs (1950, 1, 1); ms < utcMs (2050, 1, 1); ms += 37 * msPerDay + 3600000 * 7)
    {
        AstroState s;
        s.skyTimeUtcMs = ms;
        s.latitude = (double) (ms % 170) - 85.0;
        computeSky (s);
        for (int b = 0; b < 9; ++b)
        {
            EXPECT_GE (s.house[b], 1);
            EXPECT_LE (s.house[b], 12);
        }
        EXPECT_GE (s.ascendantDeg, 0.0);
        EXPECT_LT (s.ascendantDeg, 360.0);
    }
}

TEST (Ascendant, MatchesAnIndependentHouseCalculation)
{
    // Reference from the Swiss Ephemeris (tools/make_ephemeris_reference.py),
    // observers inside the polar circles. The sky model's sidereal angle is
    // the Sun's mean longitude plus 180 degrees (a second or so of time off)
    // and its obliquity and equinox are mean, not true.
    const auto rows = readNumberTable ("ascendant_reference.csv");
    ASSERT_GE (rows.size(), 200u);
    for (const auto& row : rows)
    {
        AstroState s;
        s.skyTimeUtcMs = (std::int64_t) row[0];
        s.latitude = row[1];
        s.longitude = row[2];
        computeSky (s);
        EXPECT_LT (std::abs (wrapDegrees180 (s.ascendantDeg - row[3])), 0.05)
            << "at " << (std::int64_t) row[0] << " lat " << row[1] << " lon " << row[2];
    }
}

TEST (Tide, ExtremesAndRange)
{
    // At the north pole a body's altitude is its declination: the celestial
    // pole (ecliptic longitude 90, latitude 90 - obliquity) is at the zenith,
    // the equinox point on the horizon; from the south pole the same point is
    // at the nadir.
    const std::int64_t ms = utcMs (2024, 6, 1, 12);
    const double d = dayNumber (ms);
    const double poleLatitude = 90.0 - (23.4393 - 3.563e-7 * d);

    struct Case { double observer, bodyLong, bodyLat, tide; };
    const Case cases[] {
        { 90.0, 90.0, poleLatitude, 1.0 },   // both at the zenith
        { -90.0, 90.0, poleLatitude, 1.0 },  // both at the nadir
        { 90.0, 0.0, 0.0, 0.0 },             // both on the horizon
    };
    for (const auto& c : cases)
    {
        AstroState s;
        s.skyTimeUtcMs = ms;
        s.latitude = c.observer;
        for (const int b : { 0, 1 })
        {
            s.naturalLongDeg[b] = c.bodyLong;
            s.eclLatDeg[b] = c.bodyLat;
        }
        finishSky (d, s);
        EXPECT_NEAR (s.tide, c.tide, 1e-5) << c.observer << " " << c.bodyLong;
    }

    for (std::int64_t t = utcMs (2000, 1, 1); t < utcMs (2001, 1, 1); t += 7 * 3600000 + 123457)
    {
        AstroState s;
        s.skyTimeUtcMs = t;
        s.latitude = -60.0 + (double) (t % 120);
        computeSky (s);
        EXPECT_GE (s.tide, 0.0f);
        EXPECT_LE (s.tide, 1.0f);
    }
}

TEST (ComputeSky, FieldOfTheObserver)
{
    AstroState s;
    s.skyTimeUtcMs = 31557600000LL * 54; // 2024.0 in the engine's years
    computeSky (s);
    EXPECT_NEAR (s.fieldIntensity, 47.9f, 0.05f);
    EXPECT_NEAR (s.fieldDeclination, 1.4f, 0.05f);
}

TEST (ComputeSky, CorruptOffsetsStayHarmless)
{
    // Offsets come back from stored snapshots; a non-finite one must not
    // produce aspects or house numbers outside 1..12.
    AstroState s;
    s.skyTimeUtcMs = utcMs (2024, 1, 1);
    s.bodyOffsetDeg[3] = std::numeric_limits<double>::infinity();
    s.bodyOffsetDeg[4] = std::numeric_limits<double>::quiet_NaN();
    s.bodyOffsetDeg[5] = 1e300;
    computeSky (s);
    for (int b = 0; b < 9; ++b)
    {
        EXPECT_GE (s.house[b], 1) << b;
        EXPECT_LE (s.house[b], 12) << b;
    }
    for (const auto& x : s.aspects)
    {
        EXPECT_NE (x.a, 3);
        EXPECT_NE (x.b, 3);
        EXPECT_NE (x.a, 4);
        EXPECT_NE (x.b, 4);
        EXPECT_TRUE (std::isfinite (x.s));
    }
}

TEST (BodyLongitudeAt, EqualsTheFullComputationAndClampsTheIndex)
{
    for (const auto ms : { utcMs (1900, 5, 5, 5), utcMs (2000, 1, 1), utcMs (2099, 12, 31, 23, 59) })
    {
        AstroState s;
        computePlanetPositions (dayNumber (ms), s);
        for (int b = 0; b < 9; ++b)
            EXPECT_EQ (bodyLongitudeAt (b, ms), s.eclLongDeg[b]) << b;
        EXPECT_EQ (bodyLongitudeAt (-3, ms), s.eclLongDeg[0]);
        EXPECT_EQ (bodyLongitudeAt (42, ms), s.eclLongDeg[8]);
    }
}

TEST (FindTimeOfLongitude, TargetAtTheStartReturnsTheStart)
{
    const auto start = utcMs (2024, 4, 8, 18, 17);
    for (int b = 0; b < 9; ++b)
    {
        bool found = false;
        EXPECT_EQ (findTimeOfLongitude (b, bodyLongitudeAt (b, start), start, found), start) << b;
        EXPECT_TRUE (found);
    }
}

TEST (FindTimeOfLongitude, ReachesTargetsAheadAndBehind)
{
    struct Case { int body; double shift; double nearDays; };
    const Case cases[] {
        { 0, 90.0, 100.0 },
        { 1, -170.0, 15.0 },
        { 1, 45.0, 5.0 },
        { 2, 120.0, 400.0 },
        { 3, -60.0, 400.0 },
        { 4, 30.0, 400.0 },
        { 5, 10.0, 800.0 },
        { 6, -5.0, 800.0 },
        { 7, 2.0, 1000.0 },
        { 8, 1.0, 1000.0 },
    };
    const auto start = utcMs (2022, 2, 2, 2, 2);
    for (const auto& c : cases)
    {
        const double target = wrapDegrees360 (bodyLongitudeAt (c.body, start) + c.shift);
        bool found = false;
        const auto t = findTimeOfLongitude (c.body, target, start, found);
        EXPECT_TRUE (found) << c.body;
        EXPECT_LT (std::abs (wrapDegrees180 (bodyLongitudeAt (c.body, t) - target)), 0.1) << c.body;
        EXPECT_LT (std::abs ((double) (t - start)), c.nearDays * msPerDay) << c.body;
    }
}

TEST (FindTimeOfLongitude, UnreachableTargetReportsNotFound)
{
    const auto start = utcMs (2022, 2, 2);
    bool found = true;
    EXPECT_EQ (findTimeOfLongitude (4, std::numeric_limits<double>::quiet_NaN(), start, found), start);
    EXPECT_FALSE (found);
}

TEST (FindTimeOfLongitude, MomentsAtTheEndsOfTheRangeStayThere)
{
    // A restored sky may carry any moment: the search neither steps nor
    // scans past the ends of the range, and what it reports holds there.
    constexpr auto last = std::numeric_limits<std::int64_t>::max();
    constexpr auto first = std::numeric_limits<std::int64_t>::min();

    for (const auto start : { last, last - 21600000, first, first + 1 })
        for (int body : { 0, 1, 8 })
        {
            bool found = false;
            const auto t = findTimeOfLongitude (body, 10.0, start, found);
            const double miss = std::abs (std::remainder (10.0 - bodyLongitudeAt (body, t), 360.0));
            EXPECT_EQ (found, miss < 1.0) << start << " " << body;
        }
}

TEST (FindTimeOfLongitude, CountsThePositionsItComputes)
{
    const auto start = utcMs (2024, 3, 20, 14, 5);
    bool found = false;
    int evaluations = -1;

    // Already there: one position.
    findTimeOfLongitude (0, bodyLongitudeAt (0, start), start, found, &evaluations);
    EXPECT_TRUE (found);
    EXPECT_EQ (evaluations, 1);

    // Mercury's loops defeat the stepping here: 24 steps, then four scans of
    // 81 moments and two of one-minute steps (10 and 5 moments).
    findTimeOfLongitude (2, bodyLongitudeAt (2, start) + 138.0, start, found, &evaluations);
    EXPECT_FALSE (found);
    EXPECT_EQ (evaluations, 24 + 4 * 81 + 10 + 5);

    findTimeOfLongitude (2, std::numeric_limits<double>::quiet_NaN(), start, found, &evaluations);
    EXPECT_EQ (evaluations, 0);
}

TEST (SunPosition, DeclinationAndSubsolarLongitude)
{
    // Expected values from a full ephemeris (PyEphem: apparent place and
    // sidereal time); the model's mean sidereal angle is about a second of
    // time off.
    struct Case { std::int64_t ms; double declination, subsolar; };
    const Case cases[] {
        { utcMs (2021, 6, 21, 3, 32), 23.4374, 127.4444 },    // June solstice
        { utcMs (2021, 12, 21, 15, 59), -23.4375, -60.1907 }, // December solstice
        { utcMs (2000, 1, 1, 12), -23.0324, 0.8214 },         // the Sun crosses Greenwich at 12:03
        { utcMs (2024, 3, 20, 3, 6), 0.0, 135.3548 },         // March equinox
    };
    for (const auto& c : cases)
    {
        double declination = 0.0, subsolar = 0.0;
        sunDeclinationAndHourAngle (c.ms, declination, subsolar);
        EXPECT_NEAR (declination, c.declination, 0.02) << c.ms;
        EXPECT_NEAR (subsolar, c.subsolar, 0.05) << c.ms;
        EXPECT_GT (subsolar, -180.0);
        EXPECT_LE (subsolar, 180.0);
    }
}

TEST (BodyBrightness, RangesAndTheSun)
{
    const double weight[9] { 1.0, 0.9, 0.5, 0.8, 0.6, 0.7, 0.6, 0.35, 0.3 };
    for (std::int64_t ms = utcMs (1950, 1, 1); ms < utcMs (2050, 1, 1); ms += 91 * msPerDay + 5 * 3600000)
    {
        AstroState s;
        s.skyTimeUtcMs = ms;
        s.bodyOffsetDeg[2] = -179.9;
        s.bodyOffsetDeg[8] = 180.0;
        computeSky (s);
        SkyModRecord rec;
        double details[18];
        computeBodyBrightness (rec, s, details);

        EXPECT_FLOAT_EQ (rec.brightnessGain[0], 1.0f);
        EXPECT_EQ (details[0], -26.7);
        for (int b = 0; b < 9; ++b)
        {
            EXPECT_GE (rec.orbitPhase[b], 0.0f);
            EXPECT_LT (rec.orbitPhase[b], 1.0f);
            EXPECT_GE (rec.brightnessGain[b], 0.25f * (float) weight[b] * 0.9999f);
            EXPECT_LE (rec.brightnessGain[b], 4.0f * (float) weight[b] * 1.0001f);
            EXPECT_GE (rec.elevation[b], 0.0f);
            EXPECT_LE (rec.elevation[b], 1.0f);
            EXPECT_TRUE (std::isfinite (details[b]));
            EXPECT_GT (details[9 + b], 0.0);
        }
        EXPECT_NEAR (rec.frameRotation, -s.ascendantDeg * 0.017453292519943295, 1e-5);
    }
}

TEST (BodyBrightness, MagnitudesAndDistancesOfKnownNights)
{
    // Mars at its closest in 2003, Venus near greatest brilliancy in 2020,
    // Jupiter at the 2022 opposition, the Sun near perihelion and aphelion
    // and a full Moon; expected values from PyEphem.
    struct Case { std::int64_t ms; int body; double magnitude, magTol, distance, distTol; };
    const Case cases[] {
        { utcMs (2003, 8, 27, 10), 4, -2.96, 0.2, 0.3727, 0.002 },
        { utcMs (2020, 4, 28), 3, -4.45, 0.2, 0.4501, 0.002 },
        { utcMs (2022, 9, 26), 5, -2.79, 0.2, 3.9526, 0.02 },
        { utcMs (2024, 1, 3), 0, -26.7, 0.0, 0.9833, 0.0002 },
        { utcMs (2024, 7, 5), 0, -26.7, 0.0, 1.0167, 0.0002 },
        { utcMs (2024, 4, 23, 23, 49), 1, -12.55, 0.3, 0.00267, 0.00003 },
    };
    for (const auto& c : cases)
    {
        AstroState s;
        s.skyTimeUtcMs = c.ms;
        computeSky (s);
        SkyModRecord rec;
        double details[18];
        computeBodyBrightness (rec, s, details);
        EXPECT_NEAR (details[c.body], c.magnitude, c.magTol) << c.body << " at " << c.ms;
        EXPECT_NEAR (details[9 + c.body], c.distance, c.distTol) << c.body << " at " << c.ms;
    }
}

TEST (BodyBrightness, OffsetsTurnPhasesAndAscendantTurnsTheFrame)
{
    AstroState s;
    s.skyTimeUtcMs = utcMs (2015, 5, 5, 5);
    computeSky (s);
    SkyModRecord plain;
    computeBodyBrightness (plain, s, nullptr);

    s.bodyOffsetDeg[4] = 90.0;
    SkyModRecord turned;
    computeBodyBrightness (turned, s, nullptr);
    const double moved = turned.orbitPhase[4] - plain.orbitPhase[4] - 0.25;
    EXPECT_NEAR (moved - std::round (moved), 0.0, 1e-6);
    EXPECT_EQ (turned.brightnessGain[4], plain.brightnessGain[4]); // magnitudes use natural positions

    SkyModRecord defaults;
    EXPECT_EQ (defaults.orbitPhase[0], 0.0f);
    EXPECT_EQ (defaults.brightnessGain[8], 1.0f);
    EXPECT_EQ (defaults.elevation[4], 1.0f);
    EXPECT_EQ (defaults.frameRotation, 0.0f);
}

TEST (Phases, StayBelowOneJustBeforeAFullTurn)
{
    // A Moon a millionth of a degree behind the Sun is a new moon: its phase
    // rounds to 1.0 as a float, which must read as 0.
    AstroState s;
    s.skyTimeUtcMs = utcMs (2024, 1, 11, 11, 57);
    for (int b = 0; b < 9; ++b)
        s.naturalLongDeg[b] = aspectFree[b];
    s.naturalLongDeg[0] = 100.0;
    s.naturalLongDeg[1] = 100.0 - 1e-6;
    finishSky (dayNumber (s.skyTimeUtcMs), s);
    EXPECT_GE (s.moonPhase, 0.0f);
    EXPECT_LT (s.moonPhase, 1.0f);

    SkyModRecord rec;
    s.bodyOffsetDeg[7] = -1e-7;
    computeBodyBrightness (rec, s, nullptr);
    for (int b = 0; b < 9; ++b)
        EXPECT_LT (rec.orbitPhase[b], 1.0f) << b;
}
