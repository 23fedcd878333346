/*
 * Pins down how an AstroState becomes the vector of sky signals, and the helpers that supply
 * values when feeds are silent. Most tests start from a default snapshot, change a field or two,
 * run toFeatureVector through featuresOf and look at the affected rows by index. Missing feeds,
 * non-finite numbers and values beyond a row's range each have their own expected outcome. The
 * remaining tests cover fillFeedDefaults, applyModeledWeather and the solar cycle model behind the
 * modeled sunspot number and F10.7 flux.
 */
#include "world/AstroState.h"
#include "world/SkyFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
    // 365.25 days of 86400000 ms, so decimal years here are Julian years and drift against
    // calendar dates by up to a day or so.
    constexpr double msPerYear = 31557600000.0;

    // Years before 1970 come out negative, as the 1700 and 1755.2 cases need. 1981.0 gives 11 *
    // 31557600000 = 347133600000 ms.
    int64_t msOfDecimalYear (double year) { return (int64_t) std::llround ((year - 1970.0) * msPerYear); }

    std::array<float, numSkySignals> featuresOf (const AstroState& s)
    {
        float out[numSkySignals];
        toFeatureVector (s, out);
        std::array<float, numSkySignals> result;
        std::copy (std::begin (out), std::end (out), result.begin());
        return result;
    }

    // What a default snapshot gives: missing feeds at their fallbacks, the
    // imagery and derived values at their defaults.
    const float defaultVector[numSkySignals] =
    {
        0.2727f, 0.25f, 0.0f, 0.2222f, 0.48f, 0.4595f, 0.25f, 0.3f,   // Solar Wind .. Cloud
        0.0f, 0.0f, 0.0f,                                           // Moon Phase, Harmony, Tension
        0.4f, 0.4f,                                                 // Sun Alt, Moon Alt
        0.0f, 0.5f, 0.575f, 0.5f,                                   // Seismic, Tide, Mag Field, Mag Decl
        0.0f, 0.1364f, 0.2222f,                                     // Rain, Storm, Wind
        0.0f, 0.3f                                                  // Rumble, Rumble Hi
    };
}

TEST (SkyFeatures, DefaultSnapshotGivesTheDocumentedVector)
{
    const auto v = featuresOf (AstroState());

    // The expected table is rounded to four decimals, so half a unit of the last one is the
    // tolerance. Storm, for example, is 300 / 2200 = 0.13636, written as 0.1364.
    for (int i = 0; i < numSkySignals; ++i)
        EXPECT_NEAR (v[(size_t) i], defaultVector[i], 5.0e-5f) << getSkySignalName (i);
}

// The modulation matrix lists the signals under these names, and switching a
// feed group off puts these values in their place.
TEST (SkyFeatures, EveryRowHasItsNameNeutralValueAndFeedGroup)
{
    struct Row
    {
        const char* name;
        float neutral;
        int group;
    };

    const Row rows[numSkySignals] =
    {
        { "Solar Wind", 0.0f,  skyGroupSun },   { "Density",    0.0f,  skyGroupSun },
        { "Bz South",   0.0f,  skyGroupSun },   { "Kp",         0.2f,  skyGroupSun },
        { "Sunspots",   0.4f,  skyGroupSun },   { "F10.7",      0.0f,  skyGroupSun },
        { "X-ray",      0.0f,  skyGroupSun },   { "Cloud",      0.0f,  skyGroupWx },
        { "Moon Phase", 0.5f,  skyGroupSky },   { "Harmony",    0.0f,  skyGroupSky },
        { "Tension",    0.0f,  skyGroupSky },   { "Sun Alt",    0.35f, skyGroupSky },
        { "Moon Alt",   0.0f,  skyGroupSky },   { "Seismic",    0.0f,  skyGroupEarth },
        { "Tide",       0.5f,  skyGroupEarth }, { "Mag Field",  0.5f,  skyGroupEarth },
        { "Mag Decl",   0.5f,  skyGroupEarth }, { "Rain",       0.0f,  skyGroupWx },
        { "Storm",      0.0f,  skyGroupWx },    { "Wind",       0.0f,  skyGroupWx },
        { "Rumble",     0.0f,  skyGroupQuake }, { "Rumble Hi",  0.3f,  skyGroupQuake },
    };

    // Position in the table is the signal's index, so a row inserted or moved in the table under
    // test shows up here as a wrong name. Neutral values are compared exactly because no
    // arithmetic lies between the two.
    for (int i = 0; i < numSkySignals; ++i)
    {
        EXPECT_STREQ (getSkySignalName (i), rows[i].name) << i;
        EXPECT_EQ (getSkySignalNeutral (i), rows[i].neutral) << rows[i].name;
        EXPECT_EQ (getSkySignalGroup (i), rows[i].group) << rows[i].name;
    }

    // Together the groups cover the five lowest bits, 1 + 2 + 4 + 8 + 16 = 31, and no higher one,
    // so they can be combined in one mask.
    EXPECT_EQ (skyGroupSun | skyGroupSky | skyGroupWx | skyGroupEarth | skyGroupQuake, 31);
    // Indices just outside the table must be answered too: one past the end gives an empty name,
    // and -1 gives a group of 0, which sets no group bit.
    EXPECT_STREQ (getSkySignalName (numSkySignals), "");
    EXPECT_EQ (getSkySignalGroup (-1), 0);
}

TEST (SkyFeatures, RowsReachTheirEndsAndStayThere)
{
    // One snapshot edit and the value it must produce in a single row; the other rows are not
    // looked at here.
    struct Case
    {
        const char* what;
        int row;
        std::function<void (AstroState&)> set;
        float expected;
    };

    // The middle values show the scales. Bz counts only southward: 5 of 20 nT gives 0.25. X-ray
    // flux is logarithmic over four decades, so 1e-6, two decades above 1e-8, gives 0.5, while
    // zero and negative flux, which have no logarithm, give 0. Altitude spans -30 to 45 degrees:
    // 7.5 gives 37.5 / 75 = 0.5. Rain takes the larger of imagery and forecast / 6, so 0.2 and 3
    // mm give 0.5, not their sum.
    const Case cases[] =
    {
        { "northward field",         2,  [] (AstroState& s) { s.bz = 4.0f; }, 0.0f },
        { "southward 20 nT",         2,  [] (AstroState& s) { s.bz = -20.0f; }, 1.0f },
        { "southward 35 nT",         2,  [] (AstroState& s) { s.bz = -35.0f; }, 1.0f },
        { "southward 5 nT",          2,  [] (AstroState& s) { s.bz = -5.0f; }, 0.25f },
        { "x-ray flux 0",            6,  [] (AstroState& s) { s.xrayFluxLong = 0.0f; }, 0.0f },
        { "x-ray flux negative",     6,  [] (AstroState& s) { s.xrayFluxLong = -1.0e-6f; }, 0.0f },
        { "x-ray flux 1e-4",         6,  [] (AstroState& s) { s.xrayFluxLong = 1.0e-4f; }, 1.0f },
        { "x-ray flux 1e-6",         6,  [] (AstroState& s) { s.xrayFluxLong = 1.0e-6f; }, 0.5f },
        { "slow solar wind",         0,  [] (AstroState& s) { s.solarWindSpeed = 200.0f; }, 0.0f },
        { "fast solar wind",         0,  [] (AstroState& s) { s.solarWindSpeed = 950.0f; }, 1.0f },
        { "rain imagery full",       17, [] (AstroState& s) { s.rainHere = 1.0f; s.precipitation = 0.0f; }, 1.0f },
        { "six mm forecast",         17, [] (AstroState& s) { s.precipitation = 6.0f; }, 1.0f },
        { "heavier of the two",      17, [] (AstroState& s) { s.rainHere = 0.2f; s.precipitation = 3.0f; }, 0.5f },
        { "imagery over 1 is cut",   17, [] (AstroState& s) { s.rainHere = 4.0f; s.precipitation = 1.2f; }, 1.0f },
        { "sun 30 below",            11, [] (AstroState& s) { s.altitudeDeg[0] = -30.0; }, 0.0f },
        { "sun 80 below",            11, [] (AstroState& s) { s.altitudeDeg[0] = -80.0; }, 0.0f },
        { "sun 45 above",            11, [] (AstroState& s) { s.altitudeDeg[0] = 45.0; }, 1.0f },
        { "sun at zenith",           11, [] (AstroState& s) { s.altitudeDeg[0] = 90.0; }, 1.0f },
        { "moon 7.5 above",          12, [] (AstroState& s) { s.altitudeDeg[1] = 7.5; }, 0.5f },
        { "field 65 microtesla",     15, [] (AstroState& s) { s.fieldIntensity = 65.0f; }, 1.0f },
        { "declination -25",         16, [] (AstroState& s) { s.fieldDeclination = -25.0f; }, 0.0f },
        { "storm index 2200",        18, [] (AstroState& s) { s.cape = 2200.0f; }, 1.0f },
        { "wind 9 m/s",              19, [] (AstroState& s) { s.windSpeed10m = 9.0f; }, 0.5f },
        { "moon phase above 1",      8,  [] (AstroState& s) { s.moonPhase = 1.5f; }, 1.0f },
        { "tension below 0",         10, [] (AstroState& s) { s.tensionIndex = -0.5f; }, 0.0f },
    };

    for (const auto& c : cases)
    {
        // A fresh snapshot for each case keeps one edit from carrying over into the next.
        AstroState s;
        c.set (s);
        EXPECT_NEAR (featuresOf (s)[(size_t) c.row], c.expected, 1.0e-6f) << c.what;
    }
}

// A missing or broken number anywhere in a snapshot (a feed that sent NaN, an
// overflowing number in a stored snapshot) must never reach the sound as NaN
// or as a hard edge: the row takes its fallback, or else its neutral value.
TEST (SkyFeatures, NonFiniteInputsTakeTheFallbackOrTheNeutralValue)
{
    // The setter takes the broken value as a parameter, so each input can be tried with every kind
    // of non-finite number.
    struct Case
    {
        const char* input;
        int row;
        std::function<void (AstroState&, float)> set;
        float expected;
    };

    // Feed values such as wind speed or Kp land on the same number as when the feed is missing.
    // The computed and imagery values fall to the neutral value of their row instead, which can
    // differ from the default snapshot: a broken moon phase gives 0.5 where the default gives 0,
    // and a broken Sun altitude gives 0.35, not 0.4. Rain appears twice because two inputs share
    // row 17.
    const Case cases[] =
    {
        { "solarWindSpeed",    0,  [] (AstroState& s, float v) { s.solarWindSpeed = v; },   0.2727f },
        { "solarWindDensity",  1,  [] (AstroState& s, float v) { s.solarWindDensity = v; }, 0.25f },
        { "bz",                2,  [] (AstroState& s, float v) { s.bz = v; },               0.0f },
        { "kp",                3,  [] (AstroState& s, float v) { s.kp = v; },               0.2222f },
        { "sunspotNumber",     4,  [] (AstroState& s, float v) { s.sunspotNumber = v; },    0.48f },
        { "f107",              5,  [] (AstroState& s, float v) { s.f107 = v; },             0.4595f },
        { "xrayFluxLong",      6,  [] (AstroState& s, float v) { s.xrayFluxLong = v; },     0.25f },
        { "cloudCover",        7,  [] (AstroState& s, float v) { s.cloudCover = v; },       0.3f },
        { "moonPhase",         8,  [] (AstroState& s, float v) { s.moonPhase = v; },        0.5f },
        { "harmonyIndex",      9,  [] (AstroState& s, float v) { s.harmonyIndex = v; },     0.0f },
        { "tensionIndex",      10, [] (AstroState& s, float v) { s.tensionIndex = v; },     0.0f },
        { "Sun altitude",      11, [] (AstroState& s, float v) { s.altitudeDeg[0] = v; },   0.35f },
        { "Moon altitude",     12, [] (AstroState& s, float v) { s.altitudeDeg[1] = v; },   0.0f },
        { "seismicity",        13, [] (AstroState& s, float v) { s.seismicity = v; },       0.0f },
        { "tide",              14, [] (AstroState& s, float v) { s.tide = v; },             0.5f },
        { "fieldIntensity",    15, [] (AstroState& s, float v) { s.fieldIntensity = v; },   0.5f },
        { "fieldDeclination",  16, [] (AstroState& s, float v) { s.fieldDeclination = v; }, 0.5f },
        { "rainHere",          17, [] (AstroState& s, float v) { s.rainHere = v; },         0.0f },
        { "precipitation",     17, [] (AstroState& s, float v) { s.precipitation = v; },    0.0f },
        { "cape",              18, [] (AstroState& s, float v) { s.cape = v; },             0.1364f },
        { "windSpeed10m",      19, [] (AstroState& s, float v) { s.windSpeed10m = v; },     0.2222f },
        { "quakeRumble",       20, [] (AstroState& s, float v) { s.quakeRumble = v; },      0.0f },
        { "quakeRumbleBright", 21, [] (AstroState& s, float v) { s.quakeRumbleBright = v; }, 0.3f },
    };

    // The infinities need their own runs: a plain clamp would turn them into 1 or 0, a jump to the
    // end of the row, without leaving anything non-finite to notice.
    const float broken[] = { std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() };

    for (const auto& c : cases)
    {
        for (auto value : broken)
        {
            // Names the input and the value in any failure below, since the same checks run for
            // every pair.
            SCOPED_TRACE (juce::String (c.input) + " = " + juce::String (value));
            AstroState s;
            c.set (s, value);
            const auto v = featuresOf (s);

            EXPECT_NEAR (v[(size_t) c.row], c.expected, 5.0e-5f);

            for (int i = 0; i < numSkySignals; ++i)
            {
                ASSERT_TRUE (std::isfinite (v[(size_t) i])) << getSkySignalName (i);

                // A broken input may change its own row only. That row is left out here because
                // its expected value need not be the default one.
                if (i != c.row)
                {
                    EXPECT_NEAR (v[(size_t) i], defaultVector[i], 5.0e-5f) << getSkySignalName (i);
                }
            }
        }
    }
}

// The two rain sources are checked for validity separately before the larger is taken. Otherwise a
// NaN could wipe out a good reading, and an infinite forecast would win over imagery of 0.75 and
// pin the row at 1.
TEST (SkyFeatures, BrokenNumbersInOneRainSourceLeaveTheOther)
{
    AstroState s;
    s.rainHere = std::numeric_limits<float>::quiet_NaN();
    s.precipitation = 6.0f;
    EXPECT_EQ (featuresOf (s)[17], 1.0f);

    s.rainHere = 0.75f;
    s.precipitation = std::numeric_limits<float>::infinity();
    EXPECT_EQ (featuresOf (s)[17], 0.75f);
}

TEST (SkyFeatures, AltitudeBeyondTheFloatRangeIsNeutral)
{
    AstroState s;
    // Finite as a double, but too large for a float, so a finiteness check on the double alone
    // would pass it. The row has to end at its neutral 0.35 and not at 1, where an ordinary high
    // altitude is cut.
    s.altitudeDeg[0] = 1.0e300;
    s.altitudeDeg[1] = -1.0e300;
    const auto v = featuresOf (s);
    EXPECT_NEAR (v[11], 0.35f, 1.0e-6f);
    EXPECT_EQ (v[12], 0.0f);
}

TEST (SkyFeatures, OverflowingNumbersInAStoredSnapshotGiveAFiniteVector)
{
    // The numbers overflow at different stages: 1e999 and -1e400 exceed even a double, 1e300 and
    // 1e308 fit a double but not a float, and 1e39 lies just above the float maximum of about
    // 3.4e38.
    const auto s = AstroState::fromJson ("{\"skyTimeUtcMs\": 1, \"solarWindSpeed\": 1e999, \"kp\": -1e300, "
                                         "\"moonPhase\": 1e39, \"tensionIndex\": -1e400, \"quakeRumbleBright\": 1e300, "
                                         "\"altitudeDeg\": [1e308, 1e999]}");
    const auto v = featuresOf (s);

    for (int i = 0; i < numSkySignals; ++i)
        EXPECT_TRUE (std::isfinite (v[(size_t) i]) && v[(size_t) i] >= 0.0f && v[(size_t) i] <= 1.0f) << getSkySignalName (i);

    // Wind speed and Kp read as missing feeds and take their fallbacks, although -1e300 for Kp
    // might have been cut to 0 as a very low value.
    EXPECT_NEAR (v[0], 0.2727f, 5.0e-5f);
    EXPECT_NEAR (v[3], 0.2222f, 5.0e-5f);
    // A moon phase beyond the float range reads as a missing one, new moon;
    // the bright rumble as its missing default.
    EXPECT_EQ (v[8], 0.0f);
    EXPECT_EQ (v[21], 0.3f);
}

// Starts with every feed missing except Kp, which must survive, and a temperature of minus
// infinity, which must count as missing just as NaN does.
TEST (SkyFeatures, FeedDefaultsFillOnlyWhatIsMissing)
{
    AstroState s;
    s.kp = 7.0f;
    s.temperature = -std::numeric_limits<float>::infinity();
    fillFeedDefaults (s);

    EXPECT_EQ (s.solarWindSpeed, 400.0f);
    EXPECT_EQ (s.solarWindDensity, 5.0f);
    EXPECT_EQ (s.bz, 0.0f);
    EXPECT_EQ (s.bt, 5.0f);
    EXPECT_EQ (s.kp, 7.0f);
    EXPECT_EQ (s.sunspotNumber, 120.0f);
    EXPECT_EQ (s.f107, 150.0f);
    EXPECT_EQ (s.xrayFluxLong, 1.0e-7f);
    EXPECT_EQ (s.cloudCover, 30.0f);
    EXPECT_EQ (s.temperature, 15.0f);
    EXPECT_EQ (s.pressure, 1013.0f);
    // These three stay missing on purpose of the contract: their substitutes come later, in
    // toFeatureVector, which gives 0.1364 for storm and 0.2222 for wind when the inputs are NaN.
    EXPECT_TRUE (std::isnan (s.precipitation));
    EXPECT_TRUE (std::isnan (s.cape));
    EXPECT_TRUE (std::isnan (s.windSpeed10m));
}

// The model replaces what a weather feed would deliver, including the live flag and the weather
// code, but leaves the imagery value rainHere as it was. Unlike fillFeedDefaults, it also sets
// precipitation, cape and wind speed.
TEST (SkyFeatures, ModeledWeatherForAMoment)
{
    AstroState s;
    // Only the sunspot number and the flux are expected to depend on this moment. It lies about
    // 4.1 years into the 11-year cycle that starts at 2019.9, or 37 %, just past the peak of 140
    // at 36 %, hence 139.9.
    s.skyTimeUtcMs = 1704067200000;   // 2024-01-01 00:00 UTC
    s.isLiveWeather = true;
    s.weatherCode = 3;
    s.rainHere = 0.6f;
    applyModeledWeather (s);

    EXPECT_FALSE (s.isLiveWeather);
    EXPECT_EQ (s.solarWindSpeed, 400.0f);
    EXPECT_EQ (s.solarWindDensity, 5.0f);
    EXPECT_EQ (s.bz, 0.0f);
    EXPECT_EQ (s.bt, 5.0f);
    EXPECT_EQ (s.kp, 2.0f);
    EXPECT_NEAR (s.sunspotNumber, 139.9f, 0.05f);
    EXPECT_NEAR (s.f107, 144.0f, 0.05f);
    EXPECT_EQ (s.xrayFluxLong, 1.0e-7f);
    EXPECT_EQ (s.cloudCover, 20.0f);
    EXPECT_EQ (s.temperature, 15.0f);
    EXPECT_EQ (s.pressure, 1013.0f);
    EXPECT_EQ (s.precipitation, 0.0f);
    EXPECT_EQ (s.cape, 300.0f);
    EXPECT_EQ (s.windSpeed10m, 4.0f);
    EXPECT_EQ (s.weatherCode, -1);
    EXPECT_EQ (s.rainHere, 0.6f);
}

TEST (SkyFeatures, ModeledSunspotsFollowTheSolarCycle)
{
    // Each case has its own tolerance, because some expected values are exact points of the curve
    // and others are rounded.
    struct Case
    {
        const char* what;
        int64_t ms;
        float expected;
        float tolerance;
    };

    // A cycle starts at 3, peaks at 140 after 36 % of its length and returns to 3. The tabled
    // cycle from 1954.3 lasts 10.6 years, so its peak is at 1958.116; after the table the length
    // is 11 years, which puts the peak at 2023.86. Going back from 1755.2, five cycles of 11 years
    // reach 1700.2, so 1700.0 lies 0.2 years before a minimum and is still slightly above 3.
    const Case cases[] =
    {
        { "2019-12-01, just after the last tabled minimum", 1575158400000, 3.055f, 0.01f },
        { "2024-01-01",                                     1704067200000, 139.9f, 0.05f },
        { "2000-01-01",                                     946684800000,  130.0f, 0.05f },
        { "at a tabled minimum",                            msOfDecimalYear (1954.3), 3.0f, 0.001f },
        { "36 % into a tabled cycle",                       msOfDecimalYear (1954.3 + 0.36 * 10.6), 140.0f, 0.001f },
        { "36 % into the cycle after the table",            msOfDecimalYear (2019.9 + 0.36 * 11.0), 140.0f, 0.001f },
        { "1700, counted back from 1755.2",                 msOfDecimalYear (1700.0), 5.404f, 0.01f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (modeledSunspotNumber (c.ms), c.expected, c.tolerance) << c.what;
}

TEST (SkyFeatures, ModeledSunspotsRepeatEveryElevenYearsOutsideTheTable)
{
    // Eleven years in the same Julian years the model is tested with; a calendar difference could
    // be off by part of a day.
    const int64_t cycle = msOfDecimalYear (1981.0) - msOfDecimalYear (1970.0);

    // The shift goes forward so that both moments stay after 2019.9. Going back, 2020.3 would
    // become 2009.3, inside the table, where cycles have their own lengths.
    for (double year : { 2020.3, 2024.0, 2029.5, 2031.2, 2100.7 })
    {
        const auto t = msOfDecimalYear (year);
        EXPECT_NEAR (modeledSunspotNumber (t + cycle), modeledSunspotNumber (t), 1.0e-3f) << year;
    }

    // Here the shift goes backward for the same reason: 1750.1 plus 11 years would be 1761.1, past
    // the table's start at 1755.2.
    for (double year : { 1700.0, 1750.1, 1600.4, 1755.1 })
    {
        const auto t = msOfDecimalYear (year);
        EXPECT_NEAR (modeledSunspotNumber (t - cycle), modeledSunspotNumber (t), 1.0e-3f) << year;
    }

    // The cycles before the table and after it meet the table at a minimum.
    EXPECT_NEAR (modeledSunspotNumber (msOfDecimalYear (1755.2) - 1), 3.0f, 0.01f);
    // One millisecond earlier is still the last tabled cycle, so this checks that its end meets
    // the start of the repeating ones without a step.
    EXPECT_NEAR (modeledSunspotNumber (msOfDecimalYear (2019.9) - 1), 3.0f, 0.01f);
    // 2019.9 + 11 is the first minimum after the table. Rounding may put the moment on either side
    // of the turn, but the curve is near 3 on both.
    EXPECT_NEAR (modeledSunspotNumber (msOfDecimalYear (2030.9)), 3.0f, 0.01f);
}

// 3 and 140 are the lowest and highest sunspot numbers of the modeled cycle, so these are the ends
// of the modeled flux. Both lie on 67 + 0.55 * sunspots: 67 + 1.65 = 68.65 and 67 + 77 = 144.
TEST (SkyFeatures, ModeledFluxFollowsTheSunspotNumber)
{
    EXPECT_NEAR (modeledF107 (3.0f), 68.65f, 1.0e-4f);
    EXPECT_NEAR (modeledF107 (140.0f), 144.0f, 1.0e-4f);
}
