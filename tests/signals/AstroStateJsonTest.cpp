/*
 * Checks the JSON text of a sky snapshot from both sides: what toJson writes, byte for byte, and
 * what fromJson makes of good, partial and malformed text. One helper fills a snapshot with values
 * unlike the defaults, and the round-trip tests send it to text and back, comparing fields, text
 * or raw bits. A table of small texts then pins the reading rules for missing, null, mistyped and
 * out-of-range values. The writing and reading sides are held together by one demand: text that is
 * read and written again stays the same, except for old records that lack natural longitudes.
 */
#include "world/AstroState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

namespace
{
    // Pointers to members let one loop set or compare the measured feeds. These fields use NaN for
    // a missing value and are left out of the text when they have none. The order must match
    // feedKeys, because the missing-value test walks both arrays with one index.
    float AstroState::* const feedFields[] =
    {
        &AstroState::solarWindSpeed, &AstroState::solarWindDensity, &AstroState::bz, &AstroState::bt,
        &AstroState::kp, &AstroState::sunspotNumber, &AstroState::f107, &AstroState::xrayFluxLong,
        &AstroState::cloudCover, &AstroState::temperature, &AstroState::pressure,
        &AstroState::precipitation, &AstroState::cape, &AstroState::windSpeed10m
    };

    // The JSON key of the field at the same index in feedFields. A feed added to one array needs
    // its partner at the same place in the other, and the count of 14 in the missing-value test
    // raised with them.
    const char* const feedKeys[] =
    {
        "solarWindSpeed", "solarWindDensity", "bz", "bt", "kp", "sunspotNumber", "f107", "xrayFluxLong",
        "cloudCover", "temperature", "pressure", "precipitation", "cape", "windSpeed10m"
    };

    // A snapshot with every written field away from its default.
    AstroState filledSnapshot()
    {
        AstroState s;
        // Negative because the moment lies before 1970, so the round trip covers signed times too
        // large for 32 bits.
        s.skyTimeUtcMs = -6106017600000;          // 4 Jul 1776 12:00 UTC
        s.latitude = 39.9526;
        s.longitude = -75.1652;
        // The quotes must be escaped in the JSON or they would end the string early, and the two
        // UTF-8 bytes at the end are a single character outside ASCII.
        s.locationName = juce::String::fromUTF8 ("Philadelphia \"Old City\" \xc3\xa9");
        s.fetchTimeUtcMs = 1718000000123;
        s.isLiveWeather = true;

        // Each feed gets its own value, so two swapped fields cannot pass unnoticed: 1.25, then
        // 1.25 * 3.5 - 0.75 = 3.625, then 11.9375, up to about 11 million for the last.
        float value = 1.25f;
        for (auto field : feedFields)
        {
            s.*field = value;
            value = value * 3.5f - 0.75f;
        }

        // Has to follow the loop, which also sets this field. The tiny value covers numbers that
        // are small enough to need many decimals or an exponent.
        s.xrayFluxLong = 3.2e-6f;
        // Differs from both the -1 of a new record and the 0 that a missing key reads as, so
        // either one slipping in would show.
        s.weatherCode = 17;

        for (int i = 0; i < AstroState::numBodies; ++i)
        {
            // Nonzero natural longitudes matter here: if all of them were zero, reading would
            // replace them with the shown longitudes and the round trip would no longer compare
            // like with like.
            s.naturalLongDeg[i] = 12.5 + 37.25 * i;
            s.bodyOffsetDeg[i] = (i % 2 == 0) ? 0.0 : -22.5;
            // The shown longitude is the natural one plus the offset. Body 1 has 49.75 - 22.5 =
            // 27.25, while body 2 has no offset and shows 87.0 in both arrays.
            s.eclLongDeg[i] = s.naturalLongDeg[i] + s.bodyOffsetDeg[i];
            s.eclLatDeg[i] = -1.0 + 0.3 * i;
            s.altitudeDeg[i] = -60.0 + 13.7 * i;
            s.retrograde[i] = (i == 3 || i == 7);
        }

        s.ascendantDeg = 201.75;
        s.moonPhase = 0.61f;
        s.seismicity = 0.17f;
        s.rainHere = 0.42f;
        s.quakeRumble = 0.05f;
        s.quakeRumbleBright = 0.77f;
        s.harmonyIndex = 0.33f;
        s.tensionIndex = 0.66f;
        // The members are given in the order a, b, t, s; the key order test looks for this first
        // entry in the text.
        s.aspects.add ({ 0, 1, 4, 0.93f });
        s.aspects.add ({ 2, 5, 3, 0.5f });
        s.aspects.add ({ 6, 8, 0, 0.01f });
        return s;
    }
}

TEST (AstroStateJson, DefaultRecordWritesTheGoldenLine)
{
    // The feeds are absent because a new record holds NaN in them. Doubles and floats keep a
    // decimal point even when whole, while the times and the weather code have none. The
    // 0.300000011920929 is the float 0.3f widened to a double and written with 15 digits.
    const juce::String expected =
        "{\"skyTimeUtcMs\": 0, \"latitude\": 51.4779, \"longitude\": 0.0, \"locationName\": \"Greenwich\", "
        "\"fetchTimeUtcMs\": 0, \"isLiveWeather\": false, \"weatherCode\": -1, \"moonPhase\": 0.0, "
        "\"seismicity\": 0.0, \"rainHere\": 0.0, \"quakeRumble\": 0.0, \"quakeRumbleBright\": 0.300000011920929, "
        "\"harmonyIndex\": 0.0, \"tensionIndex\": 0.0, "
        "\"eclLongDeg\": [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0], "
        "\"naturalLongDeg\": [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0], "
        "\"bodyOffsetDeg\": [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0], "
        "\"eclLatDeg\": [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0], "
        "\"altitudeDeg\": [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0], "
        "\"ascendantDeg\": 0.0, "
        "\"retrograde\": [false, false, false, false, false, false, false, false, false], "
        "\"aspects\": []}";

    EXPECT_EQ (AstroState().toJson(), expected);
}

TEST (AstroStateJson, FilledRecordKeepsKeyOrderAndOneLine)
{
    const auto text = filledSnapshot().toJson();

    // A stored record has to fit on one line, so no line break may appear anywhere, even between
    // array elements.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const char* const order[] =
    {
        "skyTimeUtcMs", "latitude", "longitude", "locationName", "fetchTimeUtcMs", "isLiveWeather",
        "solarWindSpeed", "solarWindDensity", "bz", "bt", "kp", "sunspotNumber", "f107", "xrayFluxLong",
        "cloudCover", "temperature", "pressure", "precipitation", "cape", "windSpeed10m", "weatherCode",
        "moonPhase", "seismicity", "rainHere", "quakeRumble", "quakeRumbleBright", "harmonyIndex",
        "tensionIndex", "eclLongDeg", "naturalLongDeg", "bodyOffsetDeg", "eclLatDeg", "altitudeDeg",
        "ascendantDeg", "retrograde", "aspects"
    };

    // Starting at -1 makes a missing key fail as well: indexOf then returns -1, which is not
    // greater than any earlier position.
    int last = -1;
    for (auto key : order)
    {
        // The quotes and the colon are part of the search, so a short key such as bt cannot match
        // inside a longer name.
        const int at = text.indexOf ("\"" + juce::String (key) + "\": ");
        ASSERT_GT (at, last) << key;
        last = at;
    }

    // The check stops at 0.9 because 0.93f has no exact decimal form and its widened value carries
    // further digits.
    EXPECT_TRUE (text.contains ("\"aspects\": [{\"a\": 0, \"b\": 1, \"t\": 4, \"s\": 0.9"));
    // These values are derived, so they are not stored; the reading table below checks that they
    // are ignored when a text does contain them.
    EXPECT_FALSE (text.contains ("\"house\"") || text.contains ("\"tide\"") || text.contains ("\"fieldIntensity\""));
}

TEST (AstroStateJson, TextRecordTextIsIdempotent)
{
    // The default record passes although its natural longitudes are all zero: the shown ones
    // copied in their place are zero too. Its weather code also survives, because -1 is written
    // out and only a missing key reads as 0.
    for (const auto& start : { AstroState(), filledSnapshot() })
    {
        const auto first = start.toJson();
        const auto again = AstroState::fromJson (first).toJson();
        EXPECT_EQ (again, first);
    }
}

TEST (AstroStateJson, RoundTripRestoresEveryWrittenField)
{
    const auto s = filledSnapshot();
    // The comparisons below are exact, with no tolerance, since the text must carry enough digits
    // to restore each stored value.
    const auto r = AstroState::fromJson (s.toJson());

    EXPECT_EQ (r.skyTimeUtcMs, s.skyTimeUtcMs);
    EXPECT_EQ (r.fetchTimeUtcMs, s.fetchTimeUtcMs);
    EXPECT_EQ (r.latitude, s.latitude);
    EXPECT_EQ (r.longitude, s.longitude);
    EXPECT_EQ (r.locationName, s.locationName);
    EXPECT_EQ (r.isLiveWeather, s.isLiveWeather);
    EXPECT_EQ (r.weatherCode, s.weatherCode);

    for (auto field : feedFields)
        EXPECT_EQ (r.*field, s.*field);

    // Doubles come back to the last bit, like the floats.
    for (int i = 0; i < AstroState::numBodies; ++i)
    {
        EXPECT_EQ (r.eclLongDeg[i], s.eclLongDeg[i]);
        EXPECT_EQ (r.naturalLongDeg[i], s.naturalLongDeg[i]);
        EXPECT_EQ (r.bodyOffsetDeg[i], s.bodyOffsetDeg[i]);
        EXPECT_EQ (r.eclLatDeg[i], s.eclLatDeg[i]);
        EXPECT_EQ (r.altitudeDeg[i], s.altitudeDeg[i]);
        EXPECT_EQ (r.retrograde[i], s.retrograde[i]);
    }

    EXPECT_EQ (r.ascendantDeg, s.ascendantDeg);
    EXPECT_EQ (r.moonPhase, s.moonPhase);
    EXPECT_EQ (r.seismicity, s.seismicity);
    EXPECT_EQ (r.rainHere, s.rainHere);
    EXPECT_EQ (r.quakeRumble, s.quakeRumble);
    EXPECT_EQ (r.quakeRumbleBright, s.quakeRumbleBright);
    EXPECT_EQ (r.harmonyIndex, s.harmonyIndex);
    EXPECT_EQ (r.tensionIndex, s.tensionIndex);

    // Ends the test here if the counts differ, so the loop does not go on to compare entries that
    // were never read.
    ASSERT_EQ (r.aspects.size(), s.aspects.size());
    for (int i = 0; i < s.aspects.size(); ++i)
    {
        EXPECT_EQ (r.aspects[i].a, s.aspects[i].a);
        EXPECT_EQ (r.aspects[i].b, s.aspects[i].b);
        EXPECT_EQ (r.aspects[i].t, s.aspects[i].t);
        EXPECT_EQ (r.aspects[i].s, s.aspects[i].s);
    }
}

// Every double a snapshot holds, however many digits it takes, reads back to
// itself, and the text written again is the same to the byte: a place just
// west of Greenwich, the smallest and largest doubles, a negative zero.
TEST (AstroStateJson, EveryDoubleReadsBackToItselfAndWritesTheSameText)
{
    // Chosen for their digits and not as plausible coordinates. 0.30000000000000004 needs 17
    // digits, 5.0e-324 is the smallest subnormal and 2.2250738585072014e-308 the smallest normal
    // double, and 359.99999999999994 is the last double before 360. The literal 9007199254740993.0
    // is 2^53 + 1, which no double holds, so the value tested is already rounded to
    // 9007199254740992.
    const double values[] = { -0.0006, 0.1, 0.30000000000000004, 1.0e-300, 5.0e-324,
                              1.7976931348623157e308, -1.7976931348623157e308, 123456.789,
                              -0.0, 0.00001234567890123456, 2.2250738585072014e-308,
                              1.2345678901234567e-300, 9007199254740993.0, 359.99999999999994 };

    // Compares the stored bits because == treats -0.0 and 0.0 as equal and would miss a lost sign.
    // Copying with memcpy avoids reading a double through a pointer of another type.
    const auto bitsOf = [] (double d) { std::uint64_t b; std::memcpy (&b, &d, sizeof b); return b; };

    for (const auto v : values)
    {
        auto s = filledSnapshot();
        s.latitude = v;
        s.longitude = v;
        // One array element beside the three single fields, so numbers written inside a list get
        // the same check.
        s.eclLatDeg[2] = v;
        s.ascendantDeg = v;

        const auto first = s.toJson();
        const auto read = AstroState::fromJson (first);
        const auto again = read.toJson();

        EXPECT_EQ (again, first) << v;
        EXPECT_EQ (bitsOf (read.latitude), bitsOf (v)) << first;
        EXPECT_EQ (bitsOf (read.longitude), bitsOf (v)) << first;
        EXPECT_EQ (bitsOf (read.eclLatDeg[2]), bitsOf (v)) << first;
        EXPECT_EQ (bitsOf (read.ascendantDeg), bitsOf (v)) << first;
        // Reads the second text as well, so a value that drifts only after another pass would be
        // caught.
        EXPECT_EQ (bitsOf (AstroState::fromJson (again).longitude), bitsOf (v)) << again;
    }
}

TEST (AstroStateJson, MissingFeedValuesStayMissingThroughTheText)
{
    auto s = filledSnapshot();
    // JSON has no NaN or infinity, so such a number is left out altogether and not written as
    // null. What comes back depends on the field: a feed reads as NaN, even if it was infinite,
    // while rainHere falls back to 0.
    s.kp = std::numeric_limits<float>::quiet_NaN();
    s.cape = std::numeric_limits<float>::infinity();
    s.rainHere = -std::numeric_limits<float>::infinity();

    const auto text = s.toJson();
    EXPECT_FALSE (text.contains ("\"kp\""));
    EXPECT_FALSE (text.contains ("\"cape\""));
    EXPECT_FALSE (text.contains ("\"rainHere\""));
    EXPECT_FALSE (text.contains ("null"));

    const auto r = AstroState::fromJson (text);
    EXPECT_TRUE (std::isnan (r.kp));
    EXPECT_TRUE (std::isnan (r.cape));
    EXPECT_EQ (r.rainHere, 0.0f);
    // A neighbouring feed with a real value is untouched by the ones left out.
    EXPECT_EQ (r.bz, s.bz);

    // A new record has none of its feeds, so all 14 keys must be absent from its text and all 14
    // fields must still be NaN after reading.
    const auto d = AstroState::fromJson (AstroState().toJson());
    for (int i = 0; i < 14; ++i)
    {
        EXPECT_FALSE (AstroState().toJson().contains (juce::String ("\"") + feedKeys[i] + "\"")) << feedKeys[i];
        EXPECT_TRUE (std::isnan (d.*feedFields[i])) << feedKeys[i];
    }
}

namespace
{
    // One row of the reading table: a name shown on failure, the JSON to read, and the checks to
    // run on the result. The check can be a lambda or a plain function such as expectDefaults.
    struct ReadCase
    {
        const char* what;
        const char* text;
        std::function<void (const AstroState&)> check;
    };

    // For text that is not a JSON object at all, which must give the same record as the
    // constructor. The weather code tells the two situations apart: here it stays -1, whereas an
    // object without that key, even an empty one, reads it as 0.
    void expectDefaults (const AstroState& s)
    {
        EXPECT_EQ (s.skyTimeUtcMs, 0);
        EXPECT_EQ (s.latitude, 51.4779);
        EXPECT_EQ (s.longitude, 0.0);
        EXPECT_EQ (s.locationName, "Greenwich");
        EXPECT_EQ (s.weatherCode, -1);
        EXPECT_EQ (s.quakeRumbleBright, 0.3f);
        EXPECT_TRUE (std::isnan (s.solarWindSpeed));
    }
}

TEST (AstroStateJson, ReadingFollowsTheStoredFormatRules)
{
    const ReadCase cases[] =
    {
        { "empty text", "", expectDefaults },
        { "syntax error", "{\"skyTimeUtcMs\": 12, ", expectDefaults },
        { "array", "[1, 2, 3]", expectDefaults },
        { "number", "42", expectDefaults },
        { "string", "\"hello\"", expectDefaults },

        { "fetch time stands in for a missing sky time",
          "{\"fetchTimeUtcMs\": 1700000000000}",
          [] (const AstroState& s) { EXPECT_EQ (s.skyTimeUtcMs, 1700000000000); EXPECT_EQ (s.fetchTimeUtcMs, 1700000000000); } },
        { "fetch time stands in for a zero sky time",
          "{\"skyTimeUtcMs\": 0, \"fetchTimeUtcMs\": 5}",
          [] (const AstroState& s) { EXPECT_EQ (s.skyTimeUtcMs, 5); } },
        { "sky time given as a string",
          "{\"skyTimeUtcMs\": \"1234567890123\"}",
          [] (const AstroState& s) { EXPECT_EQ (s.skyTimeUtcMs, 1234567890123); } },

        { "missing weather code reads 0",
          "{}",
          [] (const AstroState& s) { EXPECT_EQ (s.weatherCode, 0); EXPECT_EQ (s.skyTimeUtcMs, 0); } },
        { "null latitude reads 0, missing longitude keeps Greenwich",
          "{\"latitude\": null}",
          [] (const AstroState& s) { EXPECT_EQ (s.latitude, 0.0); EXPECT_EQ (s.longitude, 0.0); EXPECT_EQ (s.locationName, "Greenwich"); } },
        { "present place replaces Greenwich",
          "{\"latitude\": -33.86, \"longitude\": 151.21, \"locationName\": \"Sydney\"}",
          [] (const AstroState& s) { EXPECT_EQ (s.latitude, -33.86); EXPECT_EQ (s.longitude, 151.21); EXPECT_EQ (s.locationName, "Sydney"); } },

        { "null feed stays missing, string feed is parsed, true reads 1",
          "{\"kp\": null, \"bz\": \"-7.5\", \"cape\": true, \"bt\": [1]}",
          [] (const AstroState& s) { EXPECT_TRUE (std::isnan (s.kp)); EXPECT_EQ (s.bz, -7.5f); EXPECT_EQ (s.cape, 1.0f); EXPECT_EQ (s.bt, 0.0f); } },
        { "missing and null imagery values take their defaults",
          "{\"quakeRumbleBright\": null, \"moonPhase\": null, \"tensionIndex\": 0.25}",
          [] (const AstroState& s) { EXPECT_EQ (s.quakeRumbleBright, 0.3f); EXPECT_EQ (s.moonPhase, 0.0f); EXPECT_EQ (s.harmonyIndex, 0.0f); EXPECT_EQ (s.tensionIndex, 0.25f); } },
        { "whole numbers out of range read as 0 instead of overflowing",
          "{\"skyTimeUtcMs\": 1e30, \"fetchTimeUtcMs\": 1e300, \"weatherCode\": 1e20, \"aspects\": [{\"a\": 1e12, \"b\": -3e10, \"t\": 5000000000, \"s\": 0.5}]}",
          [] (const AstroState& s)
          {
              // 1e30 does not fit a 64-bit integer, so the sky time reads 0. The fetch time would
              // then stand in for it, but 1e300 reads 0 too.
              EXPECT_EQ (s.skyTimeUtcMs, 0);
              EXPECT_EQ (s.fetchTimeUtcMs, 0);
              EXPECT_EQ (s.weatherCode, 0);
              // A failed ASSERT returns from this lambda only, so the remaining rows of the table
              // still run.
              ASSERT_EQ (s.aspects.size(), 1);
              EXPECT_EQ (s.aspects[0].a, 0);
              EXPECT_EQ (s.aspects[0].b, 0);
              // Cutting 5000000000 down to 32 bits would give 705032704, a believable but wrong
              // number; 0 shows that the range is tested before converting.
              EXPECT_EQ (s.aspects[0].t, 0);
          } },
        { "whole numbers written as decimals are truncated",
          "{\"skyTimeUtcMs\": 1234567890123.7, \"weatherCode\": 3.9}",
          [] (const AstroState& s) { EXPECT_EQ (s.skyTimeUtcMs, 1234567890123); EXPECT_EQ (s.weatherCode, 3); } },
        { "number too large for a float reads as missing",
          "{\"solarWindSpeed\": 1e300, \"moonPhase\": 1e999, \"quakeRumbleBright\": -1e300, \"aspects\": [{\"s\": 1e300}]}",
          [] (const AstroState& s)
          {
              // 1e300 is a valid double but overflows a float, and each field then takes the value
              // it has when missing: NaN for a feed, 0.3 for quakeRumbleBright, 0 for the others.
              EXPECT_TRUE (std::isnan (s.solarWindSpeed));
              EXPECT_EQ (s.moonPhase, 0.0f);
              EXPECT_EQ (s.quakeRumbleBright, 0.3f);
              ASSERT_EQ (s.aspects.size(), 1);
              EXPECT_EQ (s.aspects[0].s, 0.0f);
          } },
        { "the largest float, however it is spelled, reads as itself; half a float step beyond it is missing",
          "{\"kp\": 3.4028235e38, \"bz\": -3.402823466385289e38, \"cape\": 3.4028235677973366e38, \"aspects\": [{\"s\": 3.4028234663852886e38}]}",
          [] (const AstroState& s)
          {
              // 3.4028235e38 is slightly above the largest float yet rounds to it, so the limit
              // must apply to the rounded result. A plain comparison with the largest float would
              // reject it. The cape value lies exactly half a step beyond, where rounding to even
              // goes to infinity, and so it counts as missing.
              EXPECT_EQ (s.kp, std::numeric_limits<float>::max());
              EXPECT_EQ (s.bz, -std::numeric_limits<float>::max());
              EXPECT_TRUE (std::isnan (s.cape));
              ASSERT_EQ (s.aspects.size(), 1);
              EXPECT_EQ (s.aspects[0].s, std::numeric_limits<float>::max());
          } },
        { "number too large for a double reads as null",
          "{\"latitude\": 1e999, \"longitude\": -1e999, \"ascendantDeg\": 1e999, \"eclLatDeg\": [1e999, 2]}",
          [] (const AstroState& s)
          {
              // The key is present, so the Greenwich latitude of 51.4779 does not apply; only a
              // missing key keeps that default.
              EXPECT_EQ (s.latitude, 0.0);
              EXPECT_EQ (s.longitude, 0.0);
              EXPECT_EQ (s.ascendantDeg, 0.0);
              EXPECT_EQ (s.eclLatDeg[0], 0.0);
              // The unreadable first element still takes up its place, so the 2 stays at index 1
              // and is not moved to the body before it.
              EXPECT_EQ (s.eclLatDeg[1], 2.0);
          } },

        { "long arrays are cut to nine, short ones leave zeros",
          "{\"eclLongDeg\": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11], \"eclLatDeg\": [5.5, -1], \"altitudeDeg\": 7}",
          [] (const AstroState& s)
          {
              // The 10 and 11 at the end of the first list are dropped, the second list leaves
              // zeros from index 2 on, and a plain number in place of a list gives nine zeros.
              for (int i = 0; i < 9; ++i)
              {
                  EXPECT_EQ (s.eclLongDeg[i], i + 1.0);
                  EXPECT_EQ (s.eclLatDeg[i], i == 0 ? 5.5 : (i == 1 ? -1.0 : 0.0));
                  EXPECT_EQ (s.altitudeDeg[i], 0.0);
              }
          } },
        { "natural longitudes missing: the shown ones are copied",
          "{\"eclLongDeg\": [10, 20, 30, 40, 50, 60, 70, 80, 90]}",
          [] (const AstroState& s) { for (int i = 0; i < 9; ++i) EXPECT_EQ (s.naturalLongDeg[i], 10.0 * (i + 1)); } },
        { "natural longitudes all zero: the shown ones are copied",
          "{\"eclLongDeg\": [10, 20, 30, 40, 50, 60, 70, 80, 90], \"naturalLongDeg\": [0, 0, 0, 0, 0, 0, 0, 0, 0]}",
          [] (const AstroState& s) { EXPECT_EQ (s.naturalLongDeg[8], 90.0); } },
        { "one natural longitude set: natural longitudes are kept",
          "{\"eclLongDeg\": [10, 20, 30, 40, 50, 60, 70, 80, 90], \"naturalLongDeg\": [0, 0, 0, 0, 0, 0, 0, 0, 1]}",
          [] (const AstroState& s) { EXPECT_EQ (s.naturalLongDeg[0], 0.0); EXPECT_EQ (s.naturalLongDeg[8], 1.0); } },
        { "retrograde flags read as booleans, objects as false, at most nine",
          "{\"retrograde\": [false, true, 0, 1, \"x\", {\"a\": 1}, [1], true, true, true]}",
          [] (const AstroState& s)
          {
              // Numbers count as true when nonzero, while the text "x", the object and the array
              // give false. The input has ten flags, and the last is dropped.
              const bool expected[9] = { false, true, false, true, false, false, false, true, true };
              for (int i = 0; i < 9; ++i) EXPECT_EQ (s.retrograde[i], expected[i]) << i;
          } },
        { "live flag given as text", "{\"isLiveWeather\": \"true\"}",
          [] (const AstroState& s) { EXPECT_TRUE (s.isLiveWeather); } },
        { "live flag given as an array reads false", "{\"isLiveWeather\": [true]}",
          [] (const AstroState& s) { EXPECT_FALSE (s.isLiveWeather); } },
        { "ascendant missing reads 0, given reads its value",
          "{\"ascendantDeg\": 123.5}",
          [] (const AstroState& s) { EXPECT_EQ (s.ascendantDeg, 123.5); } },

        { "aspects: non-objects are skipped, missing members read 0, values are not checked",
          "{\"aspects\": [{\"a\": 1, \"b\": 2, \"t\": 3, \"s\": 0.75}, 5, \"square\", null, [1], {\"b\": 9, \"t\": 12}]}",
          [] (const AstroState& s)
          {
              // The four entries that are not objects leave no gaps, so the sixth entry of the
              // text becomes index 1. Its b of 9 and t of 12 come through as written.
              ASSERT_EQ (s.aspects.size(), 2);
              EXPECT_EQ (s.aspects[0].a, 1); EXPECT_EQ (s.aspects[0].b, 2); EXPECT_EQ (s.aspects[0].t, 3); EXPECT_EQ (s.aspects[0].s, 0.75f);
              EXPECT_EQ (s.aspects[1].a, 0); EXPECT_EQ (s.aspects[1].b, 9); EXPECT_EQ (s.aspects[1].t, 12); EXPECT_EQ (s.aspects[1].s, 0.0f);
          } },
        { "aspects not an array: empty list",
          "{\"aspects\": {\"a\": 1}}",
          [] (const AstroState& s) { EXPECT_TRUE (s.aspects.isEmpty()); } },

        { "derived values are never read",
          "{\"house\": [3, 3, 3, 3, 3, 3, 3, 3, 3], \"tide\": 0.9, \"fieldIntensity\": 60, \"fieldDeclination\": 4}",
          [] (const AstroState& s) { EXPECT_EQ (s.house[0], 0); EXPECT_EQ (s.tide, 0.5f); EXPECT_EQ (s.fieldIntensity, 48.0f); EXPECT_EQ (s.fieldDeclination, 0.0f); } },
    };

    for (const auto& c : cases)
    {
        // Adds the row's name to each failure message; without it, a failure inside expectDefaults
        // would not tell which text caused it.
        SCOPED_TRACE (c.what);
        c.check (AstroState::fromJson (c.text));
    }
}

TEST (AstroStateJson, OldSnapshotWithoutNaturalLongitudesIsTheOnlyTextThatChanges)
{
    // Only the shown longitudes are set, 15 to 135 degrees, and the natural ones stay zero as in a
    // record that never had them.
    AstroState s;
    for (int i = 0; i < 9; ++i)
        s.eclLongDeg[i] = 15.0 * (i + 1);

    const auto first = s.toJson();
    const auto read = AstroState::fromJson (first);
    // Reading copies the shown longitudes into the natural ones, so the text differs once. From
    // then on the natural ones are nonzero and are kept, which makes the second text stable.
    EXPECT_NE (read.toJson(), first);
    EXPECT_EQ (AstroState::fromJson (read.toJson()).toJson(), read.toJson());
}

TEST (AstroStateJson, CopiesAndMovesKeepTheWholeSnapshot)
{
    const auto original = filledSnapshot();
    AstroState copy (original);
    AstroState target;
    // The moved-from copy is not looked at again; the result is compared with the untouched
    // original.
    target = std::move (copy);
    EXPECT_EQ (target.toJson(), original.toJson());

    AstroState assigned;
    assigned = original;
    // Clearing the list of the assigned snapshot must leave the three entries of the original,
    // which shows that the two do not share storage.
    assigned.aspects.clear();
    EXPECT_EQ (original.aspects.size(), 3);
}
