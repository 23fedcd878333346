#include "tests/feeds/ImageryFixtures.h"
#include "world/QuakeFeed.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr std::int64_t hourMs = 3600000;
const auto pi = juce::MathConstants<double>::pi;
} // namespace

// Only a JSON object with a "features" array is an answer; anything else
// leaves the engine's list as it was.
TEST (QuakeFeed, AnswersWithoutAFeaturesArrayAreNotValid)
{
    for (const char* text : { "", "not json at all", "[1, 2]", "{\"features\": {}}", "{\"features\": 3}",
                              "{\"type\": \"FeatureCollection\"}", "<html>503</html>" })
        EXPECT_FALSE (readQuakeFeed (text).valid) << text;

    const auto empty = readQuakeFeed ("{\"features\": []}");
    EXPECT_TRUE (empty.valid);
    EXPECT_TRUE (empty.quakes.empty());
    EXPECT_EQ (empty.activity, 0.0f);
}

// Each broken feature is left out and the rest of the answer is used; a
// magnitude no earthquake has (a feed glitch) would otherwise make every
// weight infinite and the place's quake brightness NaN.
TEST (QuakeFeed, UnusableFeaturesAreSkipped)
{
    const char* const broken[] = {
        "17",
        "{\"properties\": {\"mag\": 4, \"time\": 5}}",
        "{\"properties\": [], \"geometry\": {\"coordinates\": [1, 2]}}",
        "{\"properties\": {\"mag\": 4}, \"geometry\": []}",
        "{\"properties\": {\"mag\": 4}, \"geometry\": {\"coordinates\": [1]}}",
        "{\"properties\": {\"mag\": 4}, \"geometry\": {\"coordinates\": {\"0\": 1, \"1\": 2}}}",
        "{\"properties\": {\"mag\": 4}, \"geometry\": {\"coordinates\": [null, 2]}}",
        "{\"properties\": {\"mag\": 4}, \"geometry\": {\"coordinates\": [1, \"north\"]}}",
        "{\"properties\": {\"mag\": 4}, \"geometry\": {\"coordinates\": [1e999, 2]}}",
        "{\"properties\": {\"mag\": 1e30}, \"geometry\": {\"coordinates\": [1, 2]}}",
        "{\"properties\": {\"mag\": 1e999}, \"geometry\": {\"coordinates\": [1, 2]}}",
        "{\"properties\": {\"mag\": 10.5}, \"geometry\": {\"coordinates\": [1, 2]}}",
        "{\"properties\": {\"mag\": -2.5}, \"geometry\": {\"coordinates\": [1, 2]}}",
    };

    for (auto* feature : broken)
    {
        const auto list = readQuakeFeed (quakeFeedOf ({ feature, quakeFeature ({ 35.0, 139.0, 5.0, 77 }) }));
        ASSERT_TRUE (list.valid) << feature;
        ASSERT_EQ (list.quakes.size(), 1u) << feature;
        EXPECT_EQ (list.quakes[0].timeUtcMs, 77) << feature;
        EXPECT_NEAR (list.activity, std::log10 (2.0) / 3.0, 1.0e-6) << feature;

        float rumble, bright;
        quakeInfluenceAt (list.quakes, 35.0, 139.0, 77, rumble, bright);
        EXPECT_TRUE (std::isfinite (rumble) && std::isfinite (bright)) << feature;
    }
}

TEST (QuakeFeed, RecordsReadTheFeedsMembers)
{
    const auto list = readQuakeFeed (quakeFeedOf ({
        "{\"properties\": {\"mag\": 6.25, \"time\": 1718000000123}, \"geometry\": {\"coordinates\": [-155.25, 19.5, 30]}}",
        "{\"properties\": {\"mag\": null}, \"geometry\": {\"coordinates\": [10, -20]}}",
        "{\"properties\": {\"time\": 1.7e12}, \"geometry\": {\"coordinates\": [11, -21]}}",
        "{\"properties\": {\"mag\": 10, \"time\": 1e300}, \"geometry\": {\"coordinates\": [12, -22]}}",
        "{\"properties\": {\"mag\": -2}, \"geometry\": {\"coordinates\": [13, -23]}}",
    }));

    ASSERT_EQ (list.quakes.size(), 5u);
    // Largest first; the ends of the magnitude range still count.
    EXPECT_EQ (list.quakes[0].magnitude, 10.0f);
    EXPECT_GT (list.quakes[0].timeUtcMs, 9000000000000000000LL);
    EXPECT_EQ (list.quakes[1].magnitude, 6.25f);
    EXPECT_DOUBLE_EQ (list.quakes[1].latitude, 19.5);
    EXPECT_DOUBLE_EQ (list.quakes[1].longitude, -155.25);
    EXPECT_EQ (list.quakes[1].timeUtcMs, 1718000000123LL);
    // A missing or null magnitude reads 0, a missing time 0.
    EXPECT_EQ (list.quakes[2].magnitude, 0.0f);
    EXPECT_EQ (list.quakes[3].magnitude, 0.0f);
    EXPECT_EQ (list.quakes[2].timeUtcMs + list.quakes[3].timeUtcMs, 1700000000000LL);
    EXPECT_EQ (list.quakes[4].magnitude, -2.0f);
}

TEST (QuakeFeed, ActivityOfOneQuake)
{
    const struct { double magnitude; float activity; } cases[] = {
        { 5.0, 0.10034333f },   // log10 (2) / 3
        { 7.0, 1.0f },          // log10 (1001) / 3 is above 1
        { 3.0, (float) (std::log10 (1.001) / 3.0) },
    };

    for (auto& c : cases)
        EXPECT_NEAR (readQuakeFeed (quakeFeed ({ { 0, 0, c.magnitude, 1 } })).activity, c.activity, 1.0e-6) << c.magnitude;
}

// The list keeps the 60 largest, the activity counts every quake read.
TEST (QuakeFeed, HundredQuakesKeepSixtyAndCountAll)
{
    juce::StringArray features;
    double energy = 0.0;

    for (int i = 0; i < 100; ++i)
    {
        const double m = 2.5 + 0.03 * ((i * 37) % 100);   // every value once, shuffled
        features.add (quakeFeature ({ 0, (double) i, m, i }));
        energy += std::pow (10.0, 1.5 * ((float) m - 5.0));
    }

    const auto list = readQuakeFeed (quakeFeedOf (features));

    ASSERT_EQ (list.quakes.size(), 60u);
    EXPECT_NEAR (list.activity, std::log10 (1.0 + energy) / 3.0, 1.0e-6);

    for (size_t i = 0; i < list.quakes.size(); ++i)
        EXPECT_NEAR (list.quakes[i].magnitude, 2.5 + 0.03 * (99 - (int) i), 1.0e-5) << i;
}

TEST (QuakeFeed, EventOfAQuakeByDistance)
{
    const QuakeRecord quake { 35.0, 139.0, 6.0f, 1 };

    const auto here = quakeEventFor (quake, 35.0, 139.0);
    EXPECT_FLOAT_EQ (here.first, 6.0f);
    EXPECT_NEAR (here.second, 0.0f, 1.0e-6f);

    // Half the globe: 6371 pi km.
    const auto antipode = quakeEventFor (quake, -35.0, -41.0);
    const double d = 6371.0 * pi;
    EXPECT_NEAR (greatCircleKm (35.0, 139.0, -35.0, -41.0), d, 1.0e-3);
    EXPECT_FLOAT_EQ (antipode.first, 6.0f - 2.0f * (float) (d / 20000.0));
    EXPECT_NEAR (antipode.first, 4.0f, 0.002f);
    EXPECT_NEAR (antipode.second, d / 5000.0, 1.0e-6);
    EXPECT_NEAR (antipode.second, 4.0f, 0.004f);

    // A quarter of the way round the equator.
    EXPECT_NEAR (greatCircleKm (0.0, 0.0, 0.0, 90.0), 6371.0 * pi / 2.0, 1.0e-6);
}

TEST (QuakeFeed, InfluenceAtAPlace)
{
    const std::int64_t now = 1718000000000LL;
    float rumble = -1.0f, bright = -1.0f;

    quakeInfluenceAt ({}, 10.0, 20.0, now, rumble, bright);
    EXPECT_EQ (rumble, 0.0f);
    EXPECT_EQ (bright, 0.3f);

    // A magnitude-4 quake right here, right now.
    quakeInfluenceAt ({ { 10.0, 20.0, 4.0f, now } }, 10.0, 20.0, now, rumble, bright);
    EXPECT_NEAR (rumble, std::log10 (2.0) / 2.2, 1.0e-6);
    EXPECT_NEAR (rumble, 0.137f, 0.0005f);
    EXPECT_EQ (bright, 1.0f);

    // A quake stamped later than now counts as one of now; an older one's
    // weight falls with e^(-hours / 12).
    quakeInfluenceAt ({ { 10.0, 20.0, 4.0f, now + hourMs } }, 10.0, 20.0, now, rumble, bright);
    EXPECT_NEAR (rumble, std::log10 (2.0) / 2.2, 1.0e-6);
    quakeInfluenceAt ({ { 10.0, 20.0, 4.0f, now - 12 * hourMs } }, 10.0, 20.0, now, rumble, bright);
    EXPECT_NEAR (rumble, std::log10 (1.0 + std::exp (-1.0)) / 2.2, 1.0e-6);

    // Far away: the weight falls with (d / 1500)^2, the near share with d / 800.
    const double d = greatCircleKm (10.0, 20.0, 10.0, 50.0);
    const double w = 1.0 / (1.0 + (d / 1500.0) * (d / 1500.0));
    quakeInfluenceAt ({ { 10.0, 50.0, 4.0f, now } }, 10.0, 20.0, now, rumble, bright);
    EXPECT_NEAR (rumble, std::log10 (1.0 + w) / 2.2, 1.0e-6);
    EXPECT_NEAR (bright, 1.6 / (1.0 + d / 800.0), 1.0e-5);
}
