/*
 * Tests the chain from a UTC moment to body positions: dayNumber turns milliseconds into a day
 * count, the element functions and solveKepler work from there, and computePlanetPositions writes
 * longitudes, latitudes and the Moon's phase into an AstroState. The early tests take each step
 * alone with hand-checked values; the later ones run the chain over wide date ranges and against a
 * reference table. Longitudes and phases are circular, so their errors are wrapped before they are
 * compared.
 */
#include "SkyFixtures.h"

#include "world/AstroState.h"
#include "world/PlanetPositions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Indexed by body number, the order of the AstroState arrays. planetElements counts from Mercury
// instead, so its index is two lower.
const char* const bodyNames[9] { "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune" };

// True days since 2000 January 0.0 of a moment, from the calendar.
double trueDayNumber (std::int64_t ms)
{
    // 31 December 1999 at midnight is day 0.0, so 1 January 2000 at 18:00 gives 1.75. The cast
    // comes before the division to keep the fraction of the day.
    return (double) (ms - utcMs (1999, 12, 31)) / (double) msPerDay;
}
}

TEST (DayNumber, KnownMoments)
{
    struct Case { std::int64_t ms; double expected; };
    // 1970 began 10957 days before 1 January 2000, which is day 1, hence -10956. The plain 0 is
    // that same moment and ties utcMs to the Unix epoch.
    const Case cases[] {
        { utcMs (2000, 1, 1), 1.0 },
        { utcMs (1999, 12, 31, 12), 0.5 },
        { utcMs (1970, 1, 1), -10956.0 },
        { utcMs (2000, 1, 1, 18), 1.75 },
        { 0, -10956.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (dayNumber (c.ms), c.expected) << c.ms;
}

TEST (DayNumber, LastMillisecondBelongsToTheEarlierDay)
{
    // Midnights on both sides of 1970 matter because earlier moments are negative: truncating
    // toward zero instead of rounding down would put -1 ms in the wrong day.
    for (const auto midnight : { utcMs (2000, 1, 2), utcMs (1970, 1, 1), utcMs (1969, 12, 31), utcMs (1901, 6, 1) })
    {
        const double before = dayNumber (midnight - 1);
        const double at = dayNumber (midnight);
        EXPECT_EQ (std::floor (before), at - 1.0) << midnight;
        // One millisecond is about 1.16e-8 of a day, so the fraction should be near 0.99999999.
        EXPECT_GT (before - std::floor (before), 0.9999999) << midnight;
        EXPECT_LT (before, at) << midnight;
    }
}

TEST (DayNumber, FollowsTheCalendarOnlyBetween1900And2100)
{
    // The count inserts a leap day every fourth year with no century rule.
    struct Case { std::int64_t ms; double aheadOfCalendar; };
    // The count agrees with the calendar around 2000 and gains or loses a day at each century year
    // that has no 29 February. Between year 1 and 2000 there are 15 of these, and 15 more from
    // 2100 to 3900.
    const Case cases[] {
        { utcMs (1900, 2, 28), -1.0 },
        { utcMs (1900, 3, 1), 0.0 },
        { utcMs (1950, 7, 14, 6), 0.0 },
        { utcMs (2100, 2, 28), 0.0 },
        { utcMs (2100, 3, 1), 1.0 },
        { utcMs (1, 1, 1), -15.0 },
        { utcMs (4000, 12, 31), 15.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (dayNumber (c.ms) - trueDayNumber (c.ms), c.aheadOfCalendar) << c.ms;

    // One calendar day apart, but the count also passes a 29 February that 2100 does not have.
    EXPECT_DOUBLE_EQ (dayNumber (utcMs (2100, 3, 1)) - dayNumber (utcMs (2100, 2, 28)), 2.0);
}

TEST (Kepler, CircularOrbitReturnsTheMeanAnomaly)
{
    // 721.25 must come back as it is: the solver does not reduce its input to one turn.
    for (const double M : { 0.0, 37.5, 180.0, 359.0, 721.25 })
        EXPECT_EQ (solveKepler (M, 0.0), M);
}

TEST (Kepler, SolvesTheEquationForEveryEccentricityOfTheTable)
{
    for (const double e : { 0.0549, 0.016709, 0.205635, 0.093405, 0.3 })
    {
        for (double M = 0.0; M < 360.0; M += 7.3)
        {
            const double E = solveKepler (M, e);
            // Kepler's equation E - e sin E = M in degrees: the first factor turns the sine term
            // into degrees, the second turns E into radians for std::sin.
            const double residual = E - e * 57.29577951308232 * std::sin (E * 0.017453292519943295) - M;
            EXPECT_LT (std::abs (residual), 1e-6) << "e " << e << " M " << M;
        }
    }
}

TEST (Elements, OutOfRangePlanetIndexGivesNeptune)
{
    const double d = 1234.5;
    const auto neptune = planetElements (6, d);
    for (const int index : { 7, -1, 100 })
    {
        const auto el = planetElements (index, d);
        EXPECT_EQ (el.ascendingNodeDeg, neptune.ascendingNodeDeg) << index;
        EXPECT_EQ (el.semiMajorAxis, neptune.semiMajorAxis) << index;
        EXPECT_EQ (el.meanAnomalyDeg, neptune.meanAnomalyDeg) << index;
    }
    // The axes pin the index order, 6 for Neptune and 5 for Uranus; the comparisons above only
    // show that the other indices agree with 6.
    EXPECT_NEAR (neptune.semiMajorAxis, 30.05826, 1e-3);
    EXPECT_NEAR (planetElements (5, d).semiMajorAxis, 19.18171, 1e-3);
}

TEST (Elements, AnglesAreReducedExceptTheSunsPerihelion)
{
    const double d = 73000.0; // about 2200
    for (int k = 0; k < 7; ++k)
    {
        const auto el = planetElements (k, d);
        for (const double angle : { el.ascendingNodeDeg, el.perihelionArgDeg, el.meanAnomalyDeg })
        {
            EXPECT_GE (angle, 0.0) << k;
            EXPECT_LT (angle, 360.0) << k;
        }
    }
    // About 19,000 years before the epoch, far enough back for the unreduced perihelion to drop
    // below zero.
    const auto sun = sunElements (-7.0e6);
    EXPECT_LT (sun.perihelionArgDeg, 0.0);
    EXPECT_GE (sun.meanAnomalyDeg, 0.0);
}

TEST (PlanetPositions, LongitudesInRangeAndSunOnTheEcliptic)
{
    // The odd 12.345 seconds shift the time of day at each step. Only ranges are checked, so dates
    // far outside 1900 to 2100 are fine here.
    for (std::int64_t ms = utcMs (1, 1, 1); ms < utcMs (4000, 12, 31); ms += 997 * msPerDay + 12345)
    {
        AstroState s;
        computePlanetPositions (dayNumber (ms), s);
        EXPECT_EQ (s.eclLatDeg[0], 0.0);
        for (int b = 0; b < 9; ++b)
        {
            EXPECT_GE (s.eclLongDeg[b], 0.0) << bodyNames[b] << " " << ms;
            EXPECT_LT (s.eclLongDeg[b], 360.0) << bodyNames[b] << " " << ms;
            EXPECT_LE (std::abs (s.eclLatDeg[b]), 90.0);
        }
        EXPECT_GE (s.moonPhase, 0.0f);
        EXPECT_LT (s.moonPhase, 1.0f);
    }
}

TEST (PlanetPositions, TouchesOnlyLongitudesLatitudesAndPhase)
{
    AstroState s;
    // Nonzero marker values, so that a call which resets or recomputes these fields shows up.
    s.naturalLongDeg[3] = 12.0;
    s.altitudeDeg[2] = -5.0;
    s.ascendantDeg = 77.0;
    s.tide = 0.25f;
    computePlanetPositions (dayNumber (utcMs (2024, 3, 20)), s);
    EXPECT_EQ (s.naturalLongDeg[3], 12.0);
    EXPECT_EQ (s.altitudeDeg[2], -5.0);
    EXPECT_EQ (s.ascendantDeg, 77.0);
    EXPECT_EQ (s.tide, 0.25f);
}

TEST (PlanetPositions, MoonPhaseAtNewAndFullMoon)
{
    struct Case { std::int64_t ms; double phase; };
    const Case cases[] {
        { utcMs (2000, 1, 6, 18, 14), 0.0 },   // new moon
        { utcMs (2000, 1, 21, 4, 40), 0.5 },   // full moon (total lunar eclipse)
        { utcMs (2017, 8, 21, 18, 30), 0.0 },  // new moon (total solar eclipse)
        { utcMs (1969, 7, 20, 20), 0.194 },    // waxing crescent, first Moon landing
    };
    for (const auto& c : cases)
    {
        AstroState s;
        computePlanetPositions (dayNumber (c.ms), s);
        // Phase is circular: 0.998 against a new moon at 0 is a miss of 0.002, not 0.998. The
        // limit of 0.01 cycle is 3.6 degrees, about seven hours of the Moon's motion.
        const double cycles = s.moonPhase - c.phase;
        EXPECT_LT (std::abs (cycles - std::round (cycles)), 0.01) << c.ms << " phase " << s.moonPhase;
    }
}

TEST (PlanetPositions, MatchesAnIndependentEphemeris)
{
    // The table comes from a full ephemeris (tools/make_ephemeris_reference.py).
    // The tolerances are the method's own error over 1900..2100: mean
    // elements leave out the mutual perturbations of Jupiter and Saturn (the
    // great inequality) and Uranus, and the Moon gets only its ten largest
    // periodic terms in longitude and none in latitude.
    const double longitudeTolerance[9] { 0.02, 0.15, 0.03, 0.03, 0.08, 0.42, 0.9, 0.12, 0.05 };
    const double latitudeTolerance[9]  { 0.001, 0.4, 0.005, 0.005, 0.01, 0.015, 0.05, 0.005, 0.005 };

    const auto rows = readNumberTable ("ephemeris_reference.csv");
    // Stops here if the table is short, since the loop below would pass on no rows at all.
    ASSERT_GE (rows.size(), 300u);

    double worst[9] {};
    for (const auto& row : rows)
    {
        // Column 0 is the moment in milliseconds, 1 to 9 the longitudes and 10 to 18 the
        // latitudes, both in body order. The width must hold before the row is indexed.
        ASSERT_EQ (row.size(), 19u);
        AstroState s;
        computePlanetPositions (dayNumber ((std::int64_t) row[0]), s);
        for (int b = 0; b < 9; ++b)
        {
            // Wrapped so that 359.99 against 0.01 counts as 0.02 degrees.
            const double miss = std::abs (wrapDegrees180 (s.eclLongDeg[b] - row[(size_t) (1 + b)]));
            worst[b] = std::max (worst[b], miss);
            EXPECT_LT (miss, longitudeTolerance[b]) << bodyNames[b] << " at " << (std::int64_t) row[0];
            EXPECT_LT (std::abs (s.eclLatDeg[b] - row[(size_t) (10 + b)]), latitudeTolerance[b]) << bodyNames[b] << " at " << (std::int64_t) row[0];
        }
    }
    // Stores the largest errors in the test report, which shows how much of each tolerance is used
    // even when the test passes.
    for (int b = 0; b < 9; ++b)
        RecordProperty (std::string ("worstLongitudeError") + bodyNames[b], std::to_string (worst[b]));
}

TEST (WrapDegrees, RangesAndBoundaries)
{
    struct Case { double x, wrapped360, wrapped180; };
    // The half turn belongs to the upper end, so -180 becomes 180. 540.5 loses one turn to give
    // 180.5, and a second to give -179.5.
    const Case cases[] {
        { 0.0, 0.0, 0.0 },
        { 360.0, 0.0, 0.0 },
        { -90.0, 270.0, -90.0 },
        { 180.0, 180.0, 180.0 },
        { -180.0, 180.0, 180.0 },
        { 540.5, 180.5, -179.5 },
        { -1e-20, 0.0, 0.0 },     // rounds to the full turn; kept inside [0, 360)
        { 725.0, 5.0, 5.0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (wrapDegrees360 (c.x), c.wrapped360) << c.x;
        EXPECT_DOUBLE_EQ (wrapDegrees180 (c.x), c.wrapped180) << c.x;
    }
    // Adding 360 to a tiny negative number lands close enough to 360 for rounding to matter.
    for (double x = -1e-9; x < 0.0; x += 1.37e-11)
        EXPECT_LT (wrapDegrees360 (x), 360.0) << x;
}
