/*
 * Feeds arbitrary bytes through the quake reader, then passes the kept records on to the influence
 * calculation, aborting when a result of either leaves its range.
 */
#include "fuzz/FuzzHarness.h"
#include "world/QuakeFeed.h"
#include "world/Utf8Text.h"

#include <cmath>

// The earthquake feed's GeoJSON answer, and what the engine derives from the
// records it keeps.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto list = readQuakeFeed (utf8Text (data, size));

    fuzzCheck (list.quakes.size() <= 60, "at most 60 quakes are kept");
    fuzzCheck (list.activity >= 0.0f && list.activity <= 1.0f, "the activity lies in 0..1");

    for (const auto& q : list.quakes)
    {
        fuzzCheck (std::isfinite (q.latitude) && std::isfinite (q.longitude), "a kept quake has finite coordinates");
        // A NaN magnitude fails both comparisons, so this check needs no isfinite of its own.
        fuzzCheck (q.magnitude >= lowestQuakeMagnitude && q.magnitude <= highestQuakeMagnitude,
                   "a kept quake has a believable magnitude");
    }

    float rumble = 0.0f, bright = 0.0f;
    // Place and moment are constants, so a reproducer does not depend on the clock; an input that
    // keeps no quakes still gets here, with an empty list.
    quakeInfluenceAt (list.quakes, 51.5, -0.1, 1715300000000, rumble, bright);
    fuzzCheck (rumble >= 0.0f && rumble <= 1.0f && bright >= 0.0f && bright <= 1.0f, "rumble and bright lie in 0..1");
    return 0;
}
