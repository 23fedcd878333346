#include "tests/feeds/FeedPaths.h"
#include "tests/feeds/FeedTestSupport.h"
#include "world/AstroState.h"
#include "world/SpaceWeatherFeeds.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// NaN matches NaN; numbers match to float precision.
void expectValue (float actual, float expected, const char* what)
{
    if (std::isnan (expected))
        EXPECT_TRUE (std::isnan (actual)) << what << " is " << actual;
    else
        EXPECT_FLOAT_EQ (actual, expected) << what;
}

class SpaceWeatherFeedsTest : public FeedSettingsGuard
{
protected:
    LoopbackHttpServer server;

    void SetUp() override
    {
        FeedSettingsGuard::SetUp();
        pointAt (FeedTable::spaceWeather, server);
    }

    // A state whose members carry earlier values, so that a document that
    // gives nothing shows as those values kept.
    static AstroState earlier()
    {
        AstroState s;
        s.solarWindSpeed = 111.0f;
        s.solarWindDensity = 1.0f;
        s.bz = -1.0f;
        s.bt = 2.0f;
        s.kp = 9.0f;
        s.xrayFluxLong = 1.0e-9f;
        s.sunspotNumber = 7.0f;
        s.f107 = 70.0f;
        return s;
    }

    // One member after the space-weather documents, with `document` at `path`.
    float fetchedWith (const char* path, const char* document, float AstroState::* member)
    {
        server.serve (path, document);
        auto state = earlier();
        fetchSpaceWeather (state);
        return state.*member;
    }
};

TEST (JsonNumber, ReadsNumbersTextAndMissingValues)
{
    const struct { juce::var value; float expected; } cases[] = {
        { juce::var(), nan },
        { juce::var::undefined(), nan },
        { juce::var (""), nan },
        { juce::var ("   "), nan },
        { juce::var ("null"), nan },
        { juce::var (" NuLL "), nan },
        { juce::var (" 412.5 "), 412.5f },
        { juce::var ("12.5km/s"), 12.5f },
        { juce::var ("-1.5e-6"), -1.5e-6f },
        { juce::var ("n/a"), 0.0f },
        { juce::var (3), 3.0f },
        { juce::var (2.25), 2.25f },
        { juce::var (true), 1.0f },
        { juce::JSON::parse ("[null]")[0], nan },
    };

    for (auto& c : cases)
        expectValue (jsonNumber (c.value), c.expected, c.value.toString().toRawUTF8());
}

// The plasma and field documents: the first active row with a finite value
// decides, and its partner value comes from that same row, whatever it is.
TEST_F (SpaceWeatherFeedsTest, FirstActiveRowWithAFiniteValueWritesBothMembers)
{
    const struct { const char* wind; float speed, density; const char* mag; float bz, bt; } cases[] = {
        { R"([{"active": false, "proton_speed": 600, "proton_density": 9},
              {"active": true, "proton_speed": 420.5, "proton_density": null},
              {"proton_speed": 380, "proton_density": 3}])", 420.5f, nan,
          R"([{"active": false, "bz_gsm": -9, "bt": 12},
              {"bz_gsm": " -3.5 ", "bt": "null"}])", -3.5f, nan },
        { R"([{"proton_speed": null, "proton_density": 9}, {"proton_speed": "null"},
              {"proton_speed": ""}, "not a row", [1, 2], {"proton_speed": "380", "proton_density": "2.5"}])", 380.0f, 2.5f,
          R"([{"bz_gsm": null, "bt": 5}, {"active": "false", "bz_gsm": 1, "bt": 1}, {"bz_gsm": 0, "bt": 4.5}])", 0.0f, 4.5f },
        // Nothing usable: the earlier values stay.
        { R"([{"proton_density": 3}, {"active": false, "proton_speed": 500}])", 111.0f, 1.0f,
          R"({"bz_gsm": 3, "bt": 4})", -1.0f, 2.0f },
        { "not json at all", 111.0f, 1.0f, "[]", -1.0f, 2.0f },
    };

    for (auto& c : cases)
    {
        server.serve (windPath, c.wind);
        server.serve (magPath, c.mag);
        auto state = earlier();
        fetchSpaceWeather (state);

        SCOPED_TRACE (c.wind);
        expectValue (state.solarWindSpeed, c.speed, "speed");
        expectValue (state.solarWindDensity, c.density, "density");
        expectValue (state.bz, c.bz, "bz");
        expectValue (state.bt, c.bt, "bt");
    }
}

// A number that the quantity cannot be is no reading: it is passed over as a
// missing one is, and a partner value of that kind is stored as missing (a
// density of 1e308 would otherwise narrow to an infinite float).
TEST_F (SpaceWeatherFeedsTest, ValuesOutsideTheirPhysicalRangeCountAsMissing)
{
    server.serve (windPath, R"([{"proton_speed": 1e38, "proton_density": 4}, {"proton_speed": -20, "proton_density": 4},
                               {"proton_speed": 450, "proton_density": 1e308}])");
    server.serve (magPath, R"([{"bz_gsm": -1e9, "bt": 3}, {"bz_gsm": -12.5, "bt": -4}])");
    server.serve (kpPath, R"([{"Kp": 4.33}, {"Kp": 1e30}, {"Kp": -1}, {"Kp": 9.5}])");
    server.serve (xrayPath, R"([{"energy": "0.1-0.8nm", "flux": 2.5e-6}, {"energy": "0.1-0.8nm", "flux": 3}])");
    auto state = earlier();
    fetchSpaceWeather (state);

    expectValue (state.solarWindSpeed, 450.0f, "speed");
    expectValue (state.solarWindDensity, nan, "density of 1e308");
    expectValue (state.bz, -12.5f, "bz");
    expectValue (state.bt, nan, "negative bt");
    expectValue (state.kp, 4.33f, "kp");
    expectValue (state.xrayFluxLong, 2.5e-6f, "x-ray flux");

    server.serve (indicesPath, R"([{"ssn": 80, "f10.7": 140}, {"ssn": 1e6, "f10.7": 150}, {"ssn": 90, "f10.7": 1e20}])");
    server.serve (dailyPath, R"([{"flux": 1e12}, {"flux": 1e-39}])");
    state = earlier();
    fetchSolarCycle (state);
    expectValue (state.sunspotNumber, 90.0f, "sunspots");
    expectValue (state.f107, 70.0f, "radio flux");
}

TEST_F (SpaceWeatherFeedsTest, KpComesFromTheLastRowWithAValue)
{
    const struct { const char* document; float kp; } cases[] = {
        // Array-of-arrays layout: the header row is never read (its "Kp"
        // would read as 0), and rows with a missing, null or blank value are
        // passed over from the end.
        { R"([["time_tag", "Kp", "a_running", "station_count"],
              ["2024-05-10 00:00:00.000", "2.33", "9", "8"],
              ["2024-05-10 03:00:00.000", "8.67", "207", "8"],
              ["2024-05-10 06:00:00.000", null, "0", "0"],
              ["2024-05-10 09:00:00.000", " "],
              ["2024-05-10 12:00:00.000"]])", 8.67f },
        { R"([["time_tag", "Kp"], ["t", null]])", 9.0f },
        { R"([["Kp", "5"]])", 9.0f },
        // Object layout.
        { R"([{"Kp": 1.67}, {"Kp": 2}, {"Kp": null}])", 2.0f },
        { R"([{"Kp": "n/a"}])", 0.0f },
        { R"([17, "x", {"kp": 3}])", 9.0f },
    };

    for (auto& c : cases)
        expectValue (fetchedWith (kpPath, c.document, &AstroState::kp), c.kp, c.document);
}

// An answer cut off in the middle of a character (or damaged) is no answer:
// the framework's reader would run past the end of such text.
TEST_F (SpaceWeatherFeedsTest, AnswerThatIsNotUtf8IsNoAnswer)
{
    const struct { const char* ending; float kp; const char* what; } cases[] = {
        { "\xe2\x82\xac", 3.0f, "a whole euro sign" },
        { "\xe2\x82", 9.0f, "a euro sign cut short" },
        { "\xff", 9.0f, "a byte no character starts with" },
    };

    for (auto& c : cases)
    {
        juce::MemoryBlock bytes;
        bytes.append ("[{\"Kp\": 3, \"station\": \"Gre", 26);
        bytes.append (c.ending, std::strlen (c.ending));
        bytes.append ("\"}]", 3);
        server.serveBytes (kpPath, bytes, 200, "application/json");

        auto state = earlier();
        fetchSpaceWeather (state);
        expectValue (state.kp, c.kp, c.what);
    }
}

TEST_F (SpaceWeatherFeedsTest, XrayFluxIsTheLastPositiveLongBandValue)
{
    const struct { const char* document; float flux; } cases[] = {
        { R"([{"energy": "0.1-0.8nm", "flux": 2.5e-6},
              {"energy": "0.1-0.8nm", "flux": 3.0e-6},
              {"energy": "0.05-0.4nm", "flux": 9.0e-7}])", 3.0e-6f },
        { R"([{"energy": "0.1-0.8nm", "flux": 4.0e-6},
              {"energy": "0.1-0.8nm", "flux": 0},
              {"energy": "0.1-0.8nm", "flux": null}])", 4.0e-6f },
        // Only the other band, or the band written differently: untouched.
        { R"([{"energy": "0.05-0.4nm", "flux": 9.0e-7}])", 1.0e-9f },
        { R"([{"energy": "0.1-0.8NM", "flux": 9.0e-7}, {"energy": " 0.1-0.8nm", "flux": 8.0e-7}])", 1.0e-9f },
    };

    for (auto& c : cases)
        expectValue (fetchedWith (xrayPath, c.document, &AstroState::xrayFluxLong), c.flux, c.document);
}

TEST_F (SpaceWeatherFeedsTest, SolarCycleTakesTheLastUsableMonthAndTheFirstPositiveDailyFlux)
{
    const char* const indices =
        R"([{"time-tag": "2024-01", "ssn": 120.5, "f10.7": 150.1},
            {"time-tag": "2024-02", "ssn": 130, "f10.7": 0},
            {"time-tag": "2024-03", "ssn": -1, "f10.7": 160},
            {"time-tag": "2024-04", "ssn": null, "f10.7": 170}])";

    const struct { const char* indices; const char* daily; float ssn, f107; } cases[] = {
        // Negative and null sunspot numbers are skipped; that month's f10.7
        // of 0 is not looked for in earlier months but left to the daily flux.
        { indices, "404", 130.0f, 70.0f },
        { indices, R"([{"flux": 0}, {"flux": "null"}, {"flux": 148.2}, {"flux": 149}])", 130.0f, 148.2f },
        // The daily flux wins over the monthly one.
        { R"([{"ssn": 99, "f10.7": 150}])", R"([{"flux": 140}])", 99.0f, 140.0f },
        { R"([{"ssn": 99, "f10.7": 150}])", R"([{"flux": 0}])", 99.0f, 150.0f },
        { R"([{"ssn": -5}])", "[]", 7.0f, 70.0f },
    };

    for (auto& c : cases)
    {
        if (juce::String (c.daily) == "404")
            server.serve (dailyPath, "<html>not here</html>", 404, "text/html");
        else
            server.serve (dailyPath, c.daily);

        server.serve (indicesPath, c.indices);
        auto state = earlier();
        fetchSolarCycle (state);

        SCOPED_TRACE (juce::String (c.indices) + " / " + c.daily);
        expectValue (state.sunspotNumber, c.ssn, "ssn");
        expectValue (state.f107, c.f107, "f107");
    }
}

TEST_F (SpaceWeatherFeedsTest, EveryDocumentIsAskedForEvenWhenOthersFail)
{
    server.serve (xrayPath, R"([{"energy": "0.1-0.8nm", "flux": 5.0e-6}])");
    server.serve (dailyPath, R"([{"flux": 155}])");

    auto state = earlier();
    fetchSpaceWeather (state);
    fetchSolarCycle (state);

    for (auto* path : { windPath, magPath, kpPath, xrayPath, indicesPath, dailyPath })
        EXPECT_EQ (server.requestCount (path), 1) << path;

    expectValue (state.solarWindSpeed, 111.0f, "speed");
    expectValue (state.xrayFluxLong, 5.0e-6f, "xray");
    expectValue (state.f107, 155.0f, "f107");
}

TEST_F (SpaceWeatherFeedsTest, SwitchedOffFeedSendsNothingAndChangesNothing)
{
    server.serve (windPath, R"([{"proton_speed": 500, "proton_density": 5}])");
    server.serve (indicesPath, R"([{"ssn": 99, "f10.7": 150}])");
    setFeedMask (255 & ~1);

    auto state = earlier();
    fetchSpaceWeather (state);
    fetchSolarCycle (state);

    const auto before = earlier();
    EXPECT_EQ (state.toJson(), before.toJson());
    EXPECT_EQ (server.connectionCount(), 0);
}
} // namespace
