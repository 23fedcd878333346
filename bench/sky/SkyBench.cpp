// Times the sky computations and prints the figures: one full sky, one
// re-finished sky, the body brightness record, and the time seeker (which runs
// on the message thread while the user drags a body on the sky wheel), both
// typical and at its worst.
#include "bench/BenchFigures.h"
#include "world/AstroState.h"
#include "world/PlanetPositions.h"
#include "world/SkyDerivations.h"
#include "world/SkyModRecord.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double microsecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
}

using BenchFigures::Spread;
using BenchFigures::spreadOf;

volatile double sink = 0.0;

constexpr std::int64_t ms2000 = 946684800000LL;
constexpr std::int64_t msPerDay = 86400000LL;

struct Query
{
    int body;
    double target;
    std::int64_t start;
};

Spread timeQuery (const Query& q, int repeats)
{
    std::vector<double> runs;
    for (int r = 0; r < repeats; ++r)
    {
        bool found = false;
        const auto t0 = Clock::now();
        sink = sink + (double) findTimeOfLongitude (q.body, q.target, q.start, found);
        runs.push_back (microsecondsSince (t0));
    }
    return spreadOf (runs);
}
}

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (100, std::atoi (argv[1])) : 20000;
    std::mt19937_64 random (1605);
    std::uniform_int_distribution<std::int64_t> moment (ms2000 - 36500 * msPerDay, ms2000 + 36500 * msPerDay);
    std::uniform_real_distribution<double> latitude (-66.0, 66.0), longitude (-180.0, 180.0), angle (0.0, 360.0);

    // One full sky for a new moment, as the engine computes it for every sample.
    {
        std::vector<double> runs;
        AstroState s;
        for (int i = 0; i < rounds; ++i)
        {
            s.skyTimeUtcMs = moment (random);
            s.latitude = latitude (random);
            s.longitude = longitude (random);
            const auto t0 = Clock::now();
            computeSky (s);
            runs.push_back (microsecondsSince (t0));
            sink = sink + s.ascendantDeg;
        }
        const auto f = spreadOf (runs);
        std::printf ("computeSky: min %.2f us, median %.2f us, max %.2f us per call (%d moments)\n",
                     f.min, f.median, f.max, rounds);
    }

    // Relocation and offset edits only finish the sky again.
    {
        std::vector<double> runs;
        AstroState s;
        s.skyTimeUtcMs = moment (random);
        computeSky (s);
        const double d = dayNumber (s.skyTimeUtcMs);
        for (int i = 0; i < rounds; ++i)
        {
            s.latitude = latitude (random);
            s.bodyOffsetDeg[i % 9] = angle (random) - 180.0;
            const auto t0 = Clock::now();
            finishSky (d, s);
            runs.push_back (microsecondsSince (t0));
            sink = sink + s.tide;
        }
        const auto f = spreadOf (runs);
        std::printf ("finishSky: min %.2f us, median %.2f us, max %.2f us per call\n", f.min, f.median, f.max);
    }

    {
        std::vector<double> runs;
        AstroState s;
        SkyModRecord rec;
        for (int i = 0; i < rounds; ++i)
        {
            s.skyTimeUtcMs = moment (random);
            computeSky (s);
            const auto t0 = Clock::now();
            computeBodyBrightness (rec, s, nullptr);
            runs.push_back (microsecondsSince (t0));
            sink = sink + rec.frameRotation;
        }
        const auto f = spreadOf (runs);
        std::printf ("computeBodyBrightness: min %.2f us, median %.2f us, max %.2f us per call\n", f.min, f.median, f.max);
    }

    // The time seeker: a sweep of drags (every body, targets anywhere on the
    // wheel), then the slowest query of the sweep timed again on its own.
    {
        const int queries = std::max (90, rounds / 20);
        std::vector<double> runs;
        Query slowest {};
        double slowestTime = -1.0;
        for (int i = 0; i < queries; ++i)
        {
            const Query q { i % 9, angle (random), moment (random) };
            const double us = timeQuery (q, 1).median;
            runs.push_back (us);
            if (us > slowestTime)
            {
                slowestTime = us;
                slowest = q;
            }
        }
        bool found = false;
        findTimeOfLongitude (slowest.body, slowest.target, slowest.start, found);
        const auto drags = spreadOf (runs);
        std::printf ("findTimeOfLongitude: min %.2f us, median %.2f us, max %.2f us over %d drags\n",
                     drags.min, drags.median, drags.max, queries);
        const auto worst = timeQuery (slowest, 50);
        std::printf ("findTimeOfLongitude worst case: min %.2f us, median %.2f us, max %.2f us (body %d, target %.3f, %s)\n",
                     worst.min, worst.median, worst.max, slowest.body, slowest.target, found ? "found" : "not found");

        // The bound: 24 stepping and 339 scanning evaluations.
        std::vector<double> bound;
        for (int r = 0; r < 50; ++r)
        {
            const auto t0 = Clock::now();
            for (int i = 0; i < 24 + 339; ++i)
                sink = sink + bodyLongitudeAt (1, slowest.start + i * 60000);
            bound.push_back (microsecondsSince (t0));
        }
        const auto b = spreadOf (bound);
        std::printf ("findTimeOfLongitude bound (363 evaluations of the Moon): min %.2f us, median %.2f us, max %.2f us\n",
                     b.min, b.median, b.max);
    }

    return sink == 12345.678 ? 1 : 0;
}
