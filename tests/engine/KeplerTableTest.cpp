#include "engine/KeplerTable.h"
#include "engine/OrbitBody.h"
#include "engine/OrbitGeometry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Kepler's equation E - e sin E = M by bisection: slow, but it cannot
    // miss (the left side rises with E for e < 1).
    double bisectEccentricAnomaly (double meanAnomaly, double e)
    {
        double lo = 0.0, hi = 2.0 * pi;
        for (int i = 0; i < 200; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (mid - e * std::sin (mid) < meanAnomaly ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi);
    }

    // An exact ellipse's motion, x + iy at 2048 even steps of one orbit.
    std::vector<std::complex<double>> ellipsePath (double e)
    {
        std::vector<std::complex<double>> path (2048);
        for (size_t q = 0; q < path.size(); ++q)
        {
            const double E = bisectEccentricAnomaly (2.0 * pi * (double) q / (double) path.size(), e);
            path[q] = { std::cos (E) - e, std::sqrt (1.0 - e * e) * std::sin (E) };
        }
        return path;
    }

    // The size of harmonic n of a path over one orbit.
    double harmonicSize (const std::vector<std::complex<double>>& path, int n)
    {
        std::complex<double> sum;
        for (size_t q = 0; q < path.size(); ++q)
            sum += path[q] * std::polar (1.0, -2.0 * pi * n * (double) q / (double) path.size());
        return std::abs (sum) / (double) path.size();
    }
}

TEST (KeplerTable, EveryThreadGetsTheOneTable)
{
    // Whoever asks first builds it (a voice's preparation or the orbit view);
    // the others wait for it and read the same values.
    std::vector<std::thread> threads;
    std::atomic<int> ready { 0 };
    const float* seen[4] {};
    double sums[4] {};
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back ([&, t]
        {
            ++ready;
            while (ready.load() < 4) {}
            seen[t] = getKeplerTable();
            for (int i = 0; i < KeplerTable::size; ++i)
                sums[t] += seen[t][i];
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 1; t < 4; ++t)
    {
        EXPECT_EQ (seen[t], seen[0]);
        EXPECT_EQ (sums[t], sums[0]);
    }
}

TEST (KeplerTable, HoldsTheEllipsesAnIndependentSolverFinds)
{
    using namespace KeplerTable;
    const float* table = getKeplerTable();
    ASSERT_EQ (size, 36918);
    EXPECT_EQ (getKeplerTable(), table) << "one table per process";

    double worst = 0.0;
    for (int i = 0; i < rows; ++i)
    {
        const double e = i * 0.05;
        for (int j = 0; j < columns; ++j)
        {
            const double E = bisectEccentricAnomaly (2.0 * pi * (j % (columns - 1)) / (columns - 1), e);
            worst = std::max (worst, std::abs (table[xPlane + i * columns + j] - (std::cos (E) - e)));
            worst = std::max (worst, std::abs (table[yPlane + i * columns + j] - std::sqrt (1.0 - e * e) * std::sin (E)));
        }
        EXPECT_EQ (table[xPlane + i * columns + columns - 1], table[xPlane + i * columns]) << "the last column repeats the first";
        EXPECT_EQ (table[yPlane + i * columns + columns - 1], table[yPlane + i * columns]);
    }
    EXPECT_LT (worst, 1.0e-7) << "float rounding only";

    // The decay per harmonic: none for the circle, then atanh d - d.
    EXPECT_EQ (table[thresholds], 1.0e9f);
    for (int i = 1; i < rows; ++i)
    {
        const double d = std::sqrt (1.0 - 0.0025 * i * i);
        EXPECT_NEAR (table[thresholds + i], std::atanh (d) - d, 1.0e-5) << i;
    }
    EXPECT_NEAR (table[thresholds + 1], 2.69, 0.01);
    EXPECT_NEAR (table[thresholds + 17], 0.059, 0.001);
}

TEST (KeplerTable, TheEccentricityLimitRisesWithTheRoomAndKeepsItsBranchesJoined)
{
    using namespace KeplerTable;
    const float* table = getKeplerTable();
    const float* threshold = table + thresholds;

    // Rising (never falling) from nothing to the last row.
    float previous = -1.0f;
    for (double x = 0.0; x < 1.0e5; x = x < 1.0 ? x + 0.01 : x * 1.003)
    {
        const float e = lookupEccentricity (table, (float) x);
        ASSERT_GE (e, previous) << x;
        ASSERT_LE (e, 0.85f);
        previous = e;
    }
    EXPECT_EQ (previous, 0.85f);

    // x at which the decay needed, 8.06 / (x - 1), is a given value.
    const auto roomFor = [] (double v) { return (float) (1.0 + 8.06 / v); };

    // No room at all (x up to 1.25): the same tiny value.
    EXPECT_FLOAT_EQ (lookupEccentricity (table, 0.0f), 2.0f * std::exp (-(8.06f / 0.25f + 1.0f)));
    EXPECT_FLOAT_EQ (lookupEccentricity (table, 1.25f), lookupEccentricity (table, 0.5f));
    EXPECT_FLOAT_EQ (lookupEccentricity (table, std::nanf ("")), lookupEccentricity (table, 0.0f));

    // Below the first row: 2 e^-(v + 1), reaching 0.05 at the row.
    EXPECT_NEAR (lookupEccentricity (table, roomFor (4.0)), 2.0 * std::exp (-5.0), 1.0e-6);
    EXPECT_NEAR (lookupEccentricity (table, roomFor (threshold[1] * 1.0001)), 0.05, 1.0e-4);

    // At each row's own decay its eccentricity; halfway between two rows'
    // decays, halfway between their eccentricities; past the last row 0.85.
    for (int j = 1; j < rows - 1; ++j)
    {
        EXPECT_NEAR (lookupEccentricity (table, roomFor (threshold[j])), 0.05 * j, 2.0e-4) << j;
        EXPECT_NEAR (lookupEccentricity (table, roomFor (0.5 * (threshold[j] + threshold[j + 1]))), 0.05 * j + 0.025, 2.0e-4) << j;
    }
    EXPECT_EQ (lookupEccentricity (table, roomFor (threshold[rows - 1])), 0.85f);
    EXPECT_EQ (lookupEccentricity (table, 1.0e7f), 0.85f);
}

TEST (KeplerTable, AnOrbitAtTheLimitKeepsItsHarmonicsPastTheRoomSeventyDecibelsDown)
{
    const float* table = getKeplerTable();
    for (float x : { 2.0f, 3.0f, 5.0f, 10.0f, 30.0f })
    {
        const auto path = ellipsePath (lookupEccentricity (table, x));
        const double fundamental = harmonicSize (path, 1);
        for (int n = (int) std::ceil (x); n < (int) std::ceil (x) + 3; ++n)
        {
            EXPECT_LT (20.0 * std::log10 (harmonicSize (path, n) / fundamental), -70.0) << "x " << x << ", harmonic " << n;
            EXPECT_LT (20.0 * std::log10 (harmonicSize (path, -n) / fundamental), -70.0) << "x " << x << ", harmonic " << -n;
        }
    }
}

TEST (KeplerTable, APositionOnTheTableIsThePointOnTheEllipse)
{
    // Between the columns and rows the table is interpolated; at an
    // eccentricity on a row and anywhere along it, the point lies within the
    // interpolation's error of the exact ellipse, turned by the perihelion.
    for (int body : { 0, 2, 4 })
    {
        for (float e : { 0.0f, 0.2f, 0.6f })
        {
            const double turn = orbitBodies[body].perihelionLongitudeDeg * pi / 180.0;
            for (double phase : { 0.0, 0.1234, 0.5, 0.87, 1.25, -0.25 })
            {
                double x, y;
                interpolateOrbitPosition (body, phase, e, x, y);
                const double M = 2.0 * pi * (phase - std::floor (phase));
                const double E = bisectEccentricAnomaly (M, e);
                const double px = std::cos (E) - e, py = std::sqrt (1.0 - e * e) * std::sin (E);
                EXPECT_NEAR (x, px * std::cos (turn) - py * std::sin (turn), 1.0e-4) << body << " " << e << " " << phase;
                EXPECT_NEAR (y, py * std::cos (turn) + px * std::sin (turn), 1.0e-4) << body << " " << e << " " << phase;
            }
        }
    }

    // The perihelion lies on the x axis before the turn: at phase 0 a circle
    // is at its perihelion longitude.
    double x, y;
    interpolateOrbitPosition (3, 0.0, 0.0f, x, y);
    EXPECT_NEAR (std::atan2 (y, x), orbitBodies[3].perihelionLongitudeDeg * pi / 180.0, 1.0e-6);

    // Eccentricities beyond the table are held to its last row.
    double hx, hy;
    interpolateOrbitPosition (2, 0.3, 0.85f, x, y);
    interpolateOrbitPosition (2, 0.3, 5.0f, hx, hy);
    EXPECT_NEAR (x, hx, 1.0e-3);
    EXPECT_NEAR (y, hy, 1.0e-3);
}
