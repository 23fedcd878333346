/*
 * Checks the exact text of the sky page's readouts. Each test builds an AstroState or takes the
 * one from busySky, passes it to skyReadoutText or chartReadoutText, or calls a single formatter,
 * and compares the result with a literal string. skyReadoutText gives five lines: wind and Sun,
 * X-ray with cloud and Moon, harmony, tide with field and quakes, and last the sky drive. The
 * tests share no mutable state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tests/skypage/SkyPageFixtures.h"
#include "engine/SkyDrive.h"
#include "views/SkyReadouts.h"
#include "world/AstroState.h"
#include "world/SkyFeatures.h"

using namespace skypagefixtures;

namespace
{

// Comparing as std::string checks the raw UTF-8 bytes by content, and lets a failed expectation
// print readable text.
std::string utf8 (const juce::String& s) { return s.toStdString(); }

// The bytes go through fromUTF8 because a juce::String built straight from a char pointer expects
// plain ASCII.
const juce::String degree = juce::String::fromUTF8 ("\xc2\xb0");
const juce::String prime = juce::String::fromUTF8 ("\xe2\x80\xb2");

// A sky with every feed value present and chosen so that each format shows.
AstroState busySky()
{
    AstroState s;
    s.skyTimeUtcMs = utcMs (2024, 3, 20, 14, 5);
    s.solarWindSpeed = 412.5f;
    s.kp = 3.33f;
    s.sunspotNumber = 120.0f;
    s.altitudeDeg[0] = 23.5;
    s.xrayFluxLong = 2.5e-6f;
    s.cloudCover = 40.0f;
    s.moonPhase = 0.5f;
    s.harmonyIndex = 0.25f;
    s.tensionIndex = 0.5f;
    s.isLiveWeather = true;
    s.tide = 0.5f;
    s.cape = 1200.0f;
    s.fieldIntensity = 48.25f;
    s.fieldDeclination = -1.5f;
    s.seismicity = 0.1f;
    return s;
}

// The index counts from 0. One past the last line yields an empty string, so a missing line shows
// up as a failed comparison, not a crash.
juce::String lineOf (const juce::String& text, int index)
{
    return juce::StringArray::fromLines (text)[index];
}

const char* const quietDrive = "sky drive:  cutoff +0.0 oct   reso +0.0   det +0c   drift x1.0";

} // namespace

TEST (SkyReadout, ShowsEveryValueInItsFormat)
{
    // With feeds at 0 the drive line stays quiet however busy the sky is. Comparing the whole text
    // also fixes the line breaks, with none after the last line.
    const auto text = skyReadoutText (busySky(), 0, 1.0f);

    EXPECT_EQ (utf8 (text), utf8 ("wind 412.5  Kp 3.3  SSN 120  sun alt 23.5" + degree + "\n"
                                  "X-ray C2.5  cloud 40%  Full Moon\n"
                                  "harmony 0.25  tension 0.50  [live wx]\n"
                                  "tide 0.50  cape 1200  B 48.25uT  dec -1.5" + degree + "  quakes 0.10\n"
                                  + quietDrive));

    auto modeled = busySky();
    modeled.isLiveWeather = false;
    EXPECT_EQ (utf8 (lineOf (skyReadoutText (modeled, 0, 1.0f), 2)), "harmony 0.25  tension 0.50  [modeled wx]");
}

TEST (SkyReadout, MissingFeedValuesPrintAsADash)
{
    // A default snapshot holds no feed value at all, as a sky preset saved
    // without them does once loaded.
    AstroState s;
    // Infinity must print as a dash just as NaN does. The units stay in place round the dash, as
    // in "-%" and "-uT", while the untouched declination and seismicity print as zeros.
    s.cape = notANumber;
    s.fieldIntensity = std::numeric_limits<float>::infinity();
    s.tide = notANumber;
    s.altitudeDeg[0] = std::numeric_limits<double>::quiet_NaN();

    const auto text = skyReadoutText (s, 31, 1.0f);

    EXPECT_EQ (utf8 (lineOf (text, 0)), utf8 ("wind -  Kp -  SSN -  sun alt -" + degree));
    EXPECT_EQ (utf8 (lineOf (text, 1)), "X-ray -  cloud -%  New Moon");
    EXPECT_EQ (utf8 (lineOf (text, 3)), utf8 ("tide -  cape -  B -uT  dec 0" + degree + "  quakes 0.00"));
    // Searched in the whole text, so the harmony and sky drive lines, which are not compared
    // above, are covered too.
    EXPECT_FALSE (text.containsIgnoreCase ("nan"));
    EXPECT_FALSE (text.containsIgnoreCase ("inf"));

    auto chart = s;
    chart.ascendantDeg = std::numeric_limits<double>::quiet_NaN();
    chart.aspects.add ({ 0, 1, 0, notANumber });
    EXPECT_EQ (utf8 (chartReadoutText (chart)), utf8 ("ASC -" + degree + "\nSun conjunct Moon  (-)\n"));
}

TEST (SkyReadout, SkyDriveLineFollowsFeedsAndAmount)
{
    // The Sun low, wind and clouds: a sky that pushes every figure.
    auto s = busySky();
    s.altitudeDeg[0] = -40.0;
    s.tensionIndex = 0.8f;

    const struct { int feeds; float amount; const char* line; } cases[] {
        { 0, 1.0f, quietDrive },            // every feed off
        { 31, 0.0f, quietDrive },           // no Sky amount, whatever the sky
        { 31, -1.0f, quietDrive },
        { 31, notANumber, quietDrive },
    };

    for (const auto& c : cases)
        EXPECT_EQ (utf8 (lineOf (skyReadoutText (s, c.feeds, c.amount), 4)), c.line) << c.feeds << " " << c.amount;

    // A negative cutoff carries its own minus sign only.
    const auto low = lineOf (skyReadoutText (s, skyGroupSky, 1.0f), 4);
    EXPECT_TRUE (low.startsWith ("sky drive:  cutoff -")) << low;
    EXPECT_FALSE (low.contains ("+-"));

    // The sky drive of the signals as the sound engine has them, the amount
    // held to 2.
    float v[numSkySignals];
    // Fills v from the same snapshot and must run before v is read, since the array starts
    // uninitialised.
    toFeatureVector (s, v);
    EXPECT_EQ (utf8 (lineOf (skyReadoutText (s, 31, 5.0f), 4)), utf8 (skyDriveReadout (v, 2.0f)));
    // Shows that this sky does move the drive at amount 1, so the quiet cases above come from
    // their feeds or amount and not from a flat sky.
    EXPECT_NE (utf8 (lineOf (skyReadoutText (s, 31, 1.0f), 4)), quietDrive);
}

TEST (SkyReadout, FlareClasses)
{
    // A letter covers one decade and the figure is the multiple of its start: 2.5e-6 over 1e-6
    // gives C2.5. X has no decade above it, so 3e-3 over 1e-4 reads X30.0. A positive flux under
    // 1e-8 reads A0, while zero, negative and non-finite ones read as a dash.
    const struct { float flux; const char* text; } cases[] {
        { notANumber, "-" }, { std::numeric_limits<float>::infinity(), "-" }, { 0.0f, "-" }, { -1e-6f, "-" },
        { 5e-9f, "A0" }, { 1e-8f, "A1.0" }, { 2.5e-6f, "C2.5" }, { 9.9e-6f, "C9.9" }, { 1e-5f, "M1.0" },
        { 1e-4f, "X1.0" }, { 3e-3f, "X30.0" }, { 1.5e-7f, "B1.5" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (utf8 (formatFlareClass (c.flux)), c.text) << c.flux;
}

TEST (SkyReadout, MoonPhaseNames)
{
    // The names fit eight equal slices centred on the eighths of the cycle. New Moon therefore
    // starts at 0.9375, half a slice before 1, and runs on through 0. Phases outside 0..1 wrap:
    // -0.25 reads as 0.75 and 1.5 as 0.5.
    const struct { double phase; const char* name; } cases[] {
        { 0.97, "New Moon" }, { 0.0, "New Moon" }, { 0.5, "Full Moon" }, { 0.25, "First Quarter" },
        { 0.75, "Last Quarter" }, { 0.12, "Waxing Crescent" }, { 0.4, "Waxing Gibbous" }, { 0.6, "Waning Gibbous" },
        { 0.9, "Waning Crescent" }, { 0.9374, "Waning Crescent" }, { 0.9375, "New Moon" }, { -0.25, "Last Quarter" },
        { 1.5, "Full Moon" }, { std::numeric_limits<double>::quiet_NaN(), "-" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (utf8 (moonPhaseName (c.phase)), c.name) << c.phase;
}

TEST (SkyReadout, ChartReadout)
{
    AstroState s;
    s.ascendantDeg = 123.44;
    // With no body retrograde the line ends after the degree sign, without the retrograde symbol.
    EXPECT_EQ (utf8 (chartReadoutText (s)), utf8 ("ASC 123.4" + degree + "\n"));

    s.retrograde[4] = true;
    s.retrograde[6] = true;

    // Five aspects: the first three are listed, in list order; an index or
    // type out of range reads "?".
    s.aspects.add ({ 0, 1, 4, 0.9f });
    s.aspects.add ({ 2, 3, 0, 0.456f });
    // Body 12 and type 7 are out of range but body 5 is not, so only the bad parts become "?",
    // giving "? ? Jupiter".
    s.aspects.add ({ 12, 5, 7, 0.5f });
    s.aspects.add ({ 6, 7, 2, 0.3f });
    s.aspects.add ({ 7, 8, 3, 0.2f });

    EXPECT_EQ (utf8 (chartReadoutText (s)),
               utf8 ("ASC 123.4" + degree + "   " + juce::String::fromUTF8 ("\xe2\x84\x9e") + " Mars Saturn\n"
                     "Sun opposite Moon  (0.90)\n"
                     "Mercury conjunct Venus  (0.46)\n"
                     "? ? Jupiter  (0.50)\n"));
}

TEST (SkyReadout, NumberFormats)
{
    EXPECT_EQ (utf8 (formatPlainNumber (412.5)), "412.5");
    EXPECT_EQ (utf8 (formatPlainNumber (3.0)), "3");
    // Rounded, not cut: cutting would give 23.4567.
    EXPECT_EQ (utf8 (formatPlainNumber (23.456789)), "23.4568");
    EXPECT_EQ (utf8 (formatPlainNumber (std::numeric_limits<double>::quiet_NaN())), "-");
    EXPECT_EQ (utf8 (formatFixedNumber (0.5, 2)), "0.50");
    EXPECT_EQ (utf8 (formatFixedNumber (-std::numeric_limits<double>::infinity(), 2)), "-");
}

TEST (SkyReadout, DegreesAndMinutes)
{
    // The sign only picks the letter, and zero takes the positive one. The minutes are the
    // fraction times 60: 0.85 gives 51.0, and 0.9999 gives 59.994, shown as 60.0 without a carry
    // into the degrees. Minutes below ten are padded, as in 03.0.
    const struct { double x; const char* pos; const char* neg; const char* text; } cases[] {
        { 48.9999, "N", "S", "48\xc2\xb0 60.0\xe2\x80\xb2 N" },   // the minutes round on their own
        { 48.85, "N", "S", "48\xc2\xb0 51.0\xe2\x80\xb2 N" },
        { -2.35, "E", "W", "2\xc2\xb0 21.0\xe2\x80\xb2 W" },
        { 0.05, "N", "S", "0\xc2\xb0 03.0\xe2\x80\xb2 N" },
        { 0.0, "E", "W", "0\xc2\xb0 00.0\xe2\x80\xb2 E" },
        { -179.99, "E", "W", "179\xc2\xb0 59.4\xe2\x80\xb2 W" },
        { std::numeric_limits<double>::quiet_NaN(), "N", "S", "-" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (utf8 (formatDegreesMinutes (c.x, c.pos, c.neg)), c.text) << c.x;
}

TEST (SkyReadout, BodyAndAspectNames)
{
    // The order is the contract: the same indices pick the bodies in the retrograde flags and the
    // aspects of the chart test.
    const char* const bodies[] { "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune" };
    const char* const aspects[] { "conjunct", "sextile", "square", "trine", "opposite" };

    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (utf8 (skyBodyName (i)), bodies[i]);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (utf8 (skyAspectName (i)), aspects[i]);

    // One step past either end of the body list, and past the end of the aspects, gives "?".
    EXPECT_EQ (utf8 (skyBodyName (-1)), "?");
    EXPECT_EQ (utf8 (skyBodyName (9)), "?");
    EXPECT_EQ (utf8 (skyAspectName (5)), "?");
}
