/*
 * Samples the weather forecast at chosen moments against a loopback HTTP server and checks the
 * values, the address asked for and how often a request goes out. forecastDocument builds an
 * answer, answer() puts it on the server, and sampleAt() passes a place and a clock time to
 * fetchWeather, which goes through the process-wide ForecastCache. Time is an argument, so keep
 * and retry periods are tested without waiting. A document must be served before the sample that
 * should see it, and the cache must be reset wherever an earlier result could stand in for a new
 * request.
 */
#include "tests/feeds/FeedPaths.h"
#include "tests/feeds/FeedTestSupport.h"
#include "world/AstroState.h"
#include "world/ForecastCache.h"
#include "world/WeatherForecast.h"

#include <cmath>
#include <limits>

namespace
{
// Marks a missing value in the expected columns. NaN is unequal to itself, so such columns have to
// go through expectValue.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr juce::int64 minute = 60000;
constexpr juce::int64 hour = 60 * minute;

// 2024-03-01T12:00:00Z
const juce::int64 noon = juce::Time::fromISO8601 ("2024-03-01T12:00:00Z").toMilliseconds();

// The tolerance is a thousandth of the expected value but at least 0.001: 0.3 for an index of 300,
// 0.01 for 10 degrees. A NaN where a number is expected fails, as no comparison with it holds.
void expectValue (float actual, float expected, const char* what)
{
    if (std::isnan (expected))
        EXPECT_TRUE (std::isnan (actual)) << what << " is " << actual;
    else
        EXPECT_NEAR (actual, expected, 1.0e-3f * std::max (1.0f, std::abs (expected))) << what;
}

// A forecast answer: entries given as (time, instant details, next hour).
juce::String forecastDocument (std::initializer_list<std::pair<const char*, const char*>> entries)
{
    // The second string of an entry is pasted in unescaped as the whole "data" value, so it must
    // be complete JSON that holds the instant details and, if wanted, the next hour.
    juce::StringArray items;

    for (auto& e : entries)
        items.add (juce::String ("{\"time\": \"") + e.first + "\", \"data\": " + e.second + "}");

    return "{\"type\": \"Feature\", \"properties\": {\"meta\": {}, \"timeseries\": ["
         + items.joinIntoString (", ") + "]}}";
}

// Between neighbouring hours cloud rises by 40, temperature by 4 and wind by 4, while pressure
// rises by 4 and then 6, so fractions of an hour give round numbers. Humidity of 100 makes the dew
// point equal the temperature.
const juce::String threeHours = forecastDocument ({
    { "2024-03-01T12:00:00Z", R"({"instant": {"details": {"cloud_area_fraction": 20, "air_temperature": 10,
        "air_pressure_at_sea_level": 1000, "wind_speed": 2, "relative_humidity": 100}},
        "next_1_hours": {"summary": {"symbol_code": "cloudy"}, "details": {"precipitation_amount": 0.4}}})" },
    { "2024-03-01T13:00:00Z", R"({"instant": {"details": {"cloud_area_fraction": 60, "air_temperature": 14,
        "air_pressure_at_sea_level": 1004, "wind_speed": 6, "relative_humidity": 100}},
        "next_1_hours": {"summary": {"symbol_code": "rain"}, "details": {"precipitation_amount": 2.0}}})" },
    { "2024-03-01T14:00:00Z", R"({"instant": {"details": {"cloud_area_fraction": 100, "air_temperature": 18,
        "air_pressure_at_sea_level": 1010, "wind_speed": 10, "relative_humidity": 100}},
        "next_1_hours": {"summary": {"symbol_code": "fair_day"}, "details": {"precipitation_amount": 0}}})" },
});

class WeatherForecastTest : public FeedSettingsGuard
{
protected:
    LoopbackHttpServer server;

    void SetUp() override
    {
        FeedSettingsGuard::SetUp();
        // The cache outlives a single test, and a series or failure left in it could change the
        // request counts of the next one.
        ForecastCache::shared().reset();
        pointAt (FeedTable::weather, server);
    }

    void TearDown() override
    {
        ForecastCache::shared().reset();
        FeedSettingsGuard::TearDown();
    }

    // May be called again within a test: later requests then get the new document, while a series
    // already cached stays as it was.
    void answer (const juce::String& document) { server.serve (forecastPath, document); }

    // Starts from a fresh AstroState each time, so a member that fetchWeather does not write shows
    // its default and not the value of an earlier sample.
    static AstroState sampleAt (juce::int64 now, double lat = 51.4779, double lon = 0.0)
    {
        AstroState state;
        fetchWeather (lat, lon, state, now);
        return state;
    }
};

TEST_F (WeatherForecastTest, AddressGivesEachCoordinateWithTwoDecimals)
{
    answer (threeHours);
    // Rounding keeps the sign of a small negative (-0.004 gives -0.00) and may reach the limit
    // itself (89.999 gives 90.00).
    const struct { double lat, lon; const char* query; } cases[] = {
        { 51.4779, 0.0, "lat=51.48&lon=0.00" },
        { -0.004, -122.4194, "lat=-0.00&lon=-122.42" },
        { 89.999, -179.996, "lat=90.00&lon=-180.00" },
        { 35.6762, 139.6503, "lat=35.68&lon=139.65" },
    };

    for (auto& c : cases)
    {
        // Both resets are needed for each case: an empty cache forces a request, and a cleared
        // record makes it number 0.
        ForecastCache::shared().reset();
        server.clearRecord();
        sampleAt (noon, c.lat, c.lon);
        ASSERT_EQ (server.requestCount(), 1);
        EXPECT_EQ (server.requests()[0].target, juce::String (forecastPath) + "?" + c.query);
        EXPECT_EQ (forecastAddress (c.lat, c.lon), server.baseAddress() + forecastPath + "?" + c.query);
    }
}

TEST_F (WeatherForecastTest, ValuesAreInterpolatedToThePresentMoment)
{
    answer (threeHours);
    // At 12:15 the weight is 0.25, so cloud is 20 + 0.25 * 40 = 30. At 13:30 pressure is 1004 +
    // 0.5 * 6 = 1007. Precipitation is an hourly amount and is not blended. Outside the series the
    // nearest entry holds.
    const struct { juce::int64 now; float cloud, temp, pressure, wind, precipitation; } cases[] = {
        { noon - 5 * hour,        20, 10, 1000,  2, 0.4f },   // before the first entry
        { noon,                   20, 10, 1000,  2, 0.4f },
        { noon + 15 * minute,     30, 11, 1001,  3, 0.4f },   // a quarter of the way; rain of the earlier entry
        { noon + hour,            60, 14, 1004,  6, 2.0f },
        { noon + 90 * minute,     80, 16, 1007,  8, 2.0f },
        { noon + 2 * hour,       100, 18, 1010, 10, 0.0f },
        { noon + 30 * hour,      100, 18, 1010, 10, 0.0f },   // after the last entry
    };

    // The cache is not reset here. The cases span 35 hours, so some samples fetch again, but the
    // same document is served every time.
    for (auto& c : cases)
    {
        const auto s = sampleAt (c.now);
        SCOPED_TRACE (juce::Time (c.now).toISO8601 (true));
        expectValue (s.cloudCover, c.cloud, "cloud");
        expectValue (s.temperature, c.temp, "temperature");
        expectValue (s.pressure, c.pressure, "pressure");
        expectValue (s.windSpeed10m, c.wind, "wind");
        expectValue (s.precipitation, c.precipitation, "precipitation");
    }
}

TEST_F (WeatherForecastTest, MembersOfOneEntryOnlyAreTakenAsTheyAre)
{
    // Temperature is in both entries and is blended; pressure and wind are in one each. A null
    // cloud value counts as absent, which leaves cloud with no value at all.
    answer (forecastDocument ({
        { "2024-03-01T12:00:00Z", R"({"instant": {"details": {"air_temperature": 10, "air_pressure_at_sea_level": 990}}})" },
        { "2024-03-01T13:00:00Z", R"({"instant": {"details": {"air_temperature": 20, "wind_speed": 7, "cloud_area_fraction": null}}})" },
    }));

    const auto s = sampleAt (noon + 30 * minute);
    expectValue (s.temperature, 15, "temperature");
    expectValue (s.pressure, 990, "pressure (A only)");
    expectValue (s.windSpeed10m, 7, "wind (B only)");
    expectValue (s.cloudCover, nan, "cloud (neither)");
    // No "next_1_hours": no precipitation, and with no humidity the storm
    // index is the unknown-dew-point value.
    expectValue (s.precipitation, nan, "precipitation");
    expectValue (s.cape, 300, "storm index");
    EXPECT_FALSE (s.isLiveWeather);
    EXPECT_EQ (s.weatherCode, -1);
}

// A detail that the weather cannot be counts as missing, so that the other
// entry's value (or none) stands.
TEST_F (WeatherForecastTest, DetailsOutsideTheirPhysicalRangeCountAsMissing)
{
    // Humidity is the only usable detail of the first entry, and the only unusable one of the
    // second (101).
    answer (forecastDocument ({
        { "2024-03-01T12:00:00Z", R"({"instant": {"details": {"air_temperature": -300, "wind_speed": 1e38,
                                       "cloud_area_fraction": 250, "air_pressure_at_sea_level": 1e308, "relative_humidity": 80}},
                                     "next_1_hours": {"details": {"precipitation_amount": -2}}})" },
        { "2024-03-01T13:00:00Z", R"({"instant": {"details": {"air_temperature": 12, "wind_speed": 4,
                                       "cloud_area_fraction": 100, "relative_humidity": 101}}})" },
    }));

    const auto s = sampleAt (noon + 30 * minute);
    expectValue (s.temperature, 12, "temperature");
    expectValue (s.windSpeed10m, 4, "wind");
    expectValue (s.cloudCover, 100, "cloud");
    expectValue (s.pressure, nan, "pressure");
    expectValue (s.precipitation, nan, "precipitation");
    // Humidity 80 from A only: the dew point of 12 C at 80 %, about 8.7 C.
    EXPECT_NEAR (s.cape, 50.0f, 10.0f);
}

TEST_F (WeatherForecastTest, EntriesWithUnreadableTimesCountAsPast)
{
    // With a time of 0 the weight misses 1 by about 30 minutes in 54 years, roughly one millionth.
    // The 99 therefore shifts the result by less than 0.0001.
    answer (forecastDocument ({
        { "2024-03-01T12:00:00Z", R"({"instant": {"details": {"air_temperature": 10}}})" },
        { "soon", R"({"instant": {"details": {"air_temperature": 99}}})" },
        { "2024-03-01T13:00:00Z", R"({"instant": {"details": {"air_temperature": 20}}})" },
    }));

    // Entry 1 reads as time 0: it is passed over as lying in the past, and
    // the weight towards the next entry is all but 1.
    expectValue (sampleAt (noon + 30 * minute).temperature, 20, "temperature");
}

TEST (StormIndex, FollowsTheDewPointAndTheSymbol)
{
    // The dew point part levels off at 900 and is 300 when unknown. Showers lift a low index to
    // 700 but leave 900 alone; thunder gives 1700 and outranks showers. Symbols match by
    // lower-case text, so "Showers" and "THUNDER" change nothing.
    const struct { const char* symbol; float dewPoint, index; } cases[] = {
        { "",                   20,  900 },
        { "",                   30,  900 },
        { "",                   12,  300 },
        { "",                    5,    0 },
        { "",                  nan,  300 },
        { "lightrainshowers_day", 5, 700 },
        { "heavyrainshowers_night", 20, 900 },
        { "rainandthunder",      5, 1700 },
        { "heavyrainshowersandthunder_day", 20, 1700 },
        { "Showers",             5,    0 },
        { "THUNDER",           nan,  300 },
    };

    for (auto& c : cases)
        expectValue (stormIndex (c.symbol, c.dewPoint), c.index, c.symbol);

    expectValue (dewPoint (20, 100), 20, "saturated air");
    // Zero humidity has no dew point, and the result must be NaN so that stormIndex takes its
    // unknown value.
    expectValue (dewPoint (20, 0), nan, "dry air");
    expectValue (dewPoint (nan, 50), nan, "no temperature");
    // With one end missing the other is returned unweighted: 4, not 2 or NaN.
    expectValue (lerpFinite (nan, 4, 0.5f), 4, "a missing");
    expectValue (lerpFinite (2, nan, 0.5f), 2, "b missing");
}

// The storm index as a sample gets it, from the forecast's temperature,
// humidity and symbol.
TEST_F (WeatherForecastTest, StormIndexOfASample)
{
    const struct { const char* details; const char* symbol; float cape; } cases[] = {
        { R"("air_temperature": 20, "relative_humidity": 100)", "cloudy", 900 },
        { R"("air_temperature": 5, "relative_humidity": 100)", "cloudy", 0 },
        { R"("air_temperature": 5, "relative_humidity": 100)", "rainshowers_day", 700 },
        { R"("air_temperature": 5, "relative_humidity": 100)", "rainandthunder", 1700 },
        { R"("air_temperature": 25, "relative_humidity": 0)", "cloudy", 300 },
        { R"("air_temperature": 25)", "cloudy", 300 },
    };

    for (auto& c : cases)
    {
        // Every case uses the same place and time, so without the reset the first case's series
        // would answer all the others.
        ForecastCache::shared().reset();
        // The pointer from toRawUTF8 belongs to a temporary String that lives until the end of
        // this statement; forecastDocument copies the text before then.
        answer (forecastDocument ({ { "2024-03-01T12:00:00Z",
            (juce::String (R"({"instant": {"details": {)") + c.details + R"(}}, "next_1_hours": {"summary": {"symbol_code": ")"
             + c.symbol + R"("}, "details": {"precipitation_amount": 1}}})").toRawUTF8() } }));

        expectValue (sampleAt (noon).cape, c.cape, (juce::String (c.details) + " " + c.symbol).toRawUTF8());
    }
}

TEST_F (WeatherForecastTest, GoodAnswerServesOneAddressForFortyFiveMinutes)
{
    answer (threeHours);

    // Two samples ten minutes apart: one request, and the values moved with
    // the clock.
    const auto first = sampleAt (noon + 20 * minute);
    const auto second = sampleAt (noon + 30 * minute);
    EXPECT_EQ (server.requestCount(), 1);
    // 20 minutes in gives about 11.33 degrees and 30 minutes gives 12, both from the one cached
    // series.
    EXPECT_LT (first.temperature, second.temperature);

    // A move smaller than the rounding keeps the address, and the cache answers.
    sampleAt (noon + 31 * minute, 51.4812, 0.0049);
    EXPECT_EQ (server.requestCount(), 1);

    // The keep time runs from the fetch at 12:20; the samples in between do not extend it. Its
    // last millisecond is still served from the cache, and at keepMs exactly a new request goes
    // out.
    sampleAt (noon + 20 * minute + ForecastCache::keepMs - 1);
    EXPECT_EQ (server.requestCount(), 1);
    sampleAt (noon + 20 * minute + ForecastCache::keepMs);
    EXPECT_EQ (server.requestCount(), 2);

    // Another place is another address.
    sampleAt (noon + 70 * minute, 48.8566, 2.3522);
    // The series was renewed at 13:05, five minutes before this sample, so only the changed
    // address can have caused the request.
    EXPECT_EQ (server.requestCount(), 3);
}

TEST_F (WeatherForecastTest, FailedFirstRequestWritesNothingAndIsNotRetriedForTwoMinutes)
{
    server.serve (forecastPath, "<html>busy</html>", 503, "text/html");

    const auto before = AstroState().toJson();
    EXPECT_EQ (sampleAt (noon).toJson(), before);
    EXPECT_EQ (server.requestCount(), 1);

    // The server is well again from here on, so the unchanged state below comes from the retry
    // wait and not from another failure.
    answer (threeHours);
    EXPECT_EQ (sampleAt (noon + ForecastCache::retryAfterMs - 1).toJson(), before);
    EXPECT_EQ (server.requestCount(), 1);

    // Two minutes into the first hour: 10 + 4 * 2 / 60 is about 10.13, which the tolerance tells
    // apart from 10.
    expectValue (sampleAt (noon + ForecastCache::retryAfterMs).temperature, 10.0f + 4.0f * 2 / 60, "temperature");
    EXPECT_EQ (server.requestCount(), 2);
}

// Answers that are no forecast all count as failures.
TEST_F (WeatherForecastTest, AnswerWithoutTimeseriesCountsAsFailure)
{
    // Besides text that is not JSON, these put an empty list, an object in place of the list, or
    // the list under the wrong parent.
    const char* const answers[] = {
        "",
        "not json",
        "[]",
        R"({"properties": {"timeseries": []}})",
        R"({"properties": {"timeseries": {"time": "2024-03-01T12:00:00Z"}}})",
        R"({"properties": [{"timeseries": []}]})",
        R"({"timeseries": [{"time": "2024-03-01T12:00:00Z"}]})",
    };

    for (auto* a : answers)
    {
        // The failure of the previous answer would otherwise hold back this one's request for two
        // minutes.
        ForecastCache::shared().reset();
        server.clearRecord();
        answer (a);
        EXPECT_TRUE (std::isnan (sampleAt (noon).cloudCover)) << a;
        // One minute later is within the retry wait, so the count stays at 1 only if the failure
        // was remembered.
        sampleAt (noon + minute);
        EXPECT_EQ (server.requestCount(), 1) << a;
    }
}

TEST_F (WeatherForecastTest, FailedRefreshKeepsServingTheLastGoodSeries)
{
    answer (threeHours);
    sampleAt (noon);

    server.serve (forecastPath, "<html>down</html>", 500, "text/html");
    const auto late = noon + 3 * hour;   // past the keep time and the last entry
    expectValue (sampleAt (late).temperature, 18, "temperature from the old series");
    EXPECT_EQ (server.requestCount(), 2);

    // A failed refresh starts the same wait as a failed first request, while the old series goes
    // on answering.
    sampleAt (late + ForecastCache::retryAfterMs - 1);
    EXPECT_EQ (server.requestCount(), 2);
    expectValue (sampleAt (late + ForecastCache::retryAfterMs).temperature, 18, "temperature");
    EXPECT_EQ (server.requestCount(), 3);
}

TEST_F (WeatherForecastTest, FailureForANewAddressEmptiesTheCache)
{
    answer (threeHours);
    sampleAt (noon);   // Greenwich cached

    server.serve (forecastPath, "<html>down</html>", 500, "text/html");
    // The other place must not be given Greenwich's values, so its failure leaves the temperature
    // missing.
    EXPECT_TRUE (std::isnan (sampleAt (noon + minute, 48.8566, 2.3522).temperature));

    // Greenwich is no longer held, so it is asked for again.
    answer (threeHours);
    expectValue (sampleAt (noon + 2 * minute).temperature, 10.0f + 4.0f * 2 / 60, "temperature");
    // The first Greenwich series was only two minutes old and would have been served had it still
    // been held. The request also goes out one minute after the failure, so the retry wait binds
    // only the address that failed.
    EXPECT_EQ (server.requestCount(), 3);
}

TEST_F (WeatherForecastTest, SwitchedOffWeatherFeedSendsNothing)
{
    answer (threeHours);
    // Clears bit 1 alone, giving 253; the other feeds stay switched on.
    setFeedMask (255 & ~2);

    EXPECT_EQ (sampleAt (noon).toJson(), AstroState().toJson());
    EXPECT_EQ (server.connectionCount(), 0);
}
} // namespace
