#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/CorvaneProcessor.h"
#include "tests/feeds/OfflineFeeds.h"
#include "tests/sky/SkyFixtures.h"
#include "views/MapStrip.h"
#include "world/QuakeRecord.h"
#include "world/SkyDerivations.h"

// The strip with its copies reachable, so that a test can draw a chosen sky,
// chosen quakes and rain without going through the engine.
class MapStripProbe : public MapStrip
{
public:
    using MapStrip::MapStrip;
    using MapStrip::sky;
    using MapStrip::rain;
    using MapStrip::quakes;
    using MapStrip::clock;
    using MapStrip::copyTimer;
    using MapStrip::seenImageryVersion;
};

namespace mapfixtures
{

// The size the editor gives the strip on the sky page.
constexpr int stripWidth = 560, stripHeight = 359;

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

inline std::int64_t nowMs() { return juce::Time::currentTimeMillis(); }

inline QuakeList quakeListOf (std::initializer_list<QuakeRecord> records)
{
    QuakeList list;
    list.valid = true;
    list.quakes.assign (records.begin(), records.end());
    return list;
}

// A moment near the March equinox of 2024 at which the Sun's declination is
// the given value (found by bisection; it rises by about 0.4 degrees a day).
inline std::int64_t momentOfDeclination (double declinationDeg)
{
    std::int64_t lo = utcMs (2024, 3, 18, 0, 0), hi = utcMs (2024, 3, 22, 0, 0);

    while (hi - lo > 1000)
    {
        const auto mid = lo + (hi - lo) / 2;
        double d = 0.0, lon = 0.0;
        sunDeclinationAndHourAngle (mid, d, lon);
        (d < declinationDeg ? lo : hi) = mid;
    }

    return lo;
}

// A processor whose engine thread is stopped, so that the requests a gesture
// raises stay where a test can see them; and the strip on it at the sky
// page's size.
class StripOnProcessor : public ::testing::Test
{
protected:
    CorvaneProcessor processor;
    MapStripProbe strip { processor };

    void SetUp() override
    {
        processor.astro.stopThread (4000);
        clearRequests();
        strip.setSize (stripWidth, stripHeight);
    }

    void clearRequests()
    {
        processor.astro.sampleRequested = false;
        processor.astro.placeNameRequested = false;
        processor.astro.imageryRequested = false;
    }

    // The events the queue holds, in slot order.
    struct QueuedEvent { float magnitude; std::int64_t countdown; };

    std::vector<QueuedEvent> queuedEvents() const
    {
        std::vector<QueuedEvent> events;

        for (const auto& slot : processor.worldEvents.slots)
            if (slot.countdown.load() >= 0)
                events.push_back ({ slot.magnitude.load(), slot.countdown.load() });

        return events;
    }
};

} // namespace mapfixtures
