// Times the guided tour's alignment search: the worst case (no alignment in
// the 400 days searched, 1,600 skies) and the three searches the tour makes
// from a spread of moments. The search runs in the step's onEnter on the
// message thread, so these figures are how long the window stands still.
#include "bench/BenchFigures.h"
#include "views/AlignmentSearch.h"
#include "world/AstroState.h"
#include "world/SkyDerivations.h"

#include <cstdio>
#include <cstdlib>
#include <random>

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? std::max (5, std::atoi (argv[1])) : 40;
    constexpr int64_t ms2000 = 946684800000LL, msPerDay = 86400000LL;

    AstroState sky;
    sky.skyTimeUtcMs = 1772695800000LL;
    computeSky (sky);

    // No aspect has type 5: every step of the search is computed.
    int evaluations = 0;
    BenchFigures::reportRuns ("worst search (no alignment, 1600 skies)", runs, [&]
    {
        evaluations = findNextAlignment (sky, 5).evaluations;
    });
    std::printf ("  skies computed: %d\n", evaluations);

    std::mt19937_64 random (36);
    std::uniform_int_distribution<int64_t> moment (ms2000 - 36500 * msPerDay, ms2000 + 36500 * msPerDay);

    const char* const names[] { "", "", "next square", "next trine", "next opposition" };
    for (int type : { 4, 2, 3 })
    {
        int longest = 0;
        BenchFigures::reportRuns (names[type], runs * 10, [&]
        {
            sky.skyTimeUtcMs = moment (random);
            computeSky (sky);
            longest = std::max (longest, findNextAlignment (sky, type).evaluations);
        });
        std::printf ("  most skies computed: %d\n", longest);
    }

    return 0;
}
