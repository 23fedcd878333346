/*
 * Checks that the sky functions work without heap traffic once warmed up, and that they give the
 * same results on several threads as on one. The first test counts allocations around a run of
 * calls; the second compares skies computed in parallel with a serial list.
 */
#include "SkyFixtures.h"

#include "world/AstroState.h"
#include "world/GeomagneticField.h"
#include "world/PlanetPositions.h"
#include "world/SkyDerivations.h"
#include "world/SkyModRecord.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

TEST (Purity, SeekerAndBrightnessBuildNothingOnTheHeap)
{
    AstroState s;
    s.skyTimeUtcMs = utcMs (2031, 3, 3, 3);
    // Run before counting starts, because this first call may have to make room for the aspect
    // list.
    computeSky (s);
    SkyModRecord rec;
    double details[18];

    ScopedAllocationCount heap;
    bool found = false;
    for (int b = 0; b < 9; ++b)
        findTimeOfLongitude (b, wrapDegrees360 (s.naturalLongDeg[b] + 77.7), s.skyTimeUtcMs, found);
    double declination = 0.0, subsolar = 0.0;
    sunDeclinationAndHourAngle (s.skyTimeUtcMs, declination, subsolar);
    computeBodyBrightness (rec, s, details);
    computeMagneticField (s.latitude, s.longitude, 2031.0);
    computePlanetPositions (dayNumber (s.skyTimeUtcMs), s);

    // Once its aspect list has room, a sky is recomputed in place.
    computeSky (s);
    // A day later the Moon has moved on, so the aspects are worked out from different positions.
    s.skyTimeUtcMs += 86400000;
    computeSky (s);
    EXPECT_EQ (heap.allocations(), 0);
    EXPECT_EQ (heap.releases(), 0);
}

TEST (Purity, SkiesComputedOnSeveralThreadsAgree)
{
    const int perThread = 200;
    // The sky depends on i alone, so any thread can rebuild entry i. Steps of 7919 minutes, about
    // 5.5 days, spread the 800 skies over some twelve years.
    auto skyOf = [] (int i)
    {
        AstroState s;
        s.skyTimeUtcMs = utcMs (1990, 1, 1) + (std::int64_t) i * 7919 * 60000;
        s.latitude = (double) (i % 120) - 60.0;
        s.longitude = (double) (i % 360) - 180.0;
        computeSky (s);
        return s;
    };

    std::vector<AstroState> serial;
    // Finished before any thread starts and only read afterwards, so it needs no lock.
    for (int i = 0; i < 4 * perThread; ++i)
        serial.push_back (skyOf (i));

    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // t is captured by value because the loop goes on changing it; thread 1 must keep entries
        // 200 to 399.
        threads.emplace_back ([&, t]
        {
            for (int i = t * perThread; i < (t + 1) * perThread; ++i)
            {
                const auto s = skyOf (i);
                const auto& r = serial[(size_t) i];
                bool same = s.ascendantDeg == r.ascendantDeg && s.tide == r.tide && s.aspects.size() == r.aspects.size();
                for (int b = 0; b < 9; ++b)
                    same = same && s.eclLongDeg[b] == r.eclLongDeg[b] && s.altitudeDeg[b] == r.altitudeDeg[b];
                if (! same)
                    ++mismatches;
            }
        });
    }
    // Joining comes before the count is read, and destroying a thread that is still joinable would
    // end the program.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ (mismatches.load(), 0);
}
