#include <gtest/gtest.h>

#include <cmath>

#include "tests/mapstrip/MapStripFixtures.h"
#include "tests/toolkit/PaintProbe.h"
#include "toolkit/Theme.h"
#include "views/MapStrip.h"
#include "world/SkyDerivations.h"

using namespace paintprobe;
using namespace mapfixtures;

namespace
{
constexpr double pi = 3.14159265358979323846;

// How far a pixel lies from the ground towards the ink, 0 (ground) to 1 (ink).
float inkness (juce::Colour pixel, juce::Colour ground, juce::Colour ink)
{
    const float d[3] = { (float) ink.getRed() - ground.getRed(), (float) ink.getGreen() - ground.getGreen(), (float) ink.getBlue() - ground.getBlue() };
    const float p[3] = { (float) pixel.getRed() - ground.getRed(), (float) pixel.getGreen() - ground.getGreen(), (float) pixel.getBlue() - ground.getBlue() };
    return (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The strongest ink within a radius of a point.
float inkNear (const juce::Image& image, juce::Point<float> at, int radius)
{
    const auto& palette = getPalette();
    float most = 0.0f;

    for (int y = (int) at.y - radius; y <= (int) at.y + radius; ++y)
        for (int x = (int) at.x - radius; x <= (int) at.x + radius; ++x)
            if (image.getBounds().contains (x, y))
                most = std::max (most, inkness (image.getPixelAt (x, y), palette[0], palette[3]));

    return most;
}

// The pixels of a square round a point that lean towards the ink by more than
// a threshold: hatching and lines.
int inkedPixels (const juce::Image& image, juce::Point<float> centre, int halfSide, float threshold = 0.12f)
{
    const auto& palette = getPalette();
    int n = 0;

    for (int y = (int) centre.y - halfSide; y < (int) centre.y + halfSide; ++y)
        for (int x = (int) centre.x - halfSide; x < (int) centre.x + halfSide; ++x)
            if (inkness (image.getPixelAt (x, y), palette[0], palette[3]) > threshold)
                ++n;

    return n;
}

class MapDrawing : public StripOnProcessor
{
protected:
    // A sky at a moment and place, drawn at a fixed animation clock.
    void showSky (std::int64_t moment, double latitude, double longitude, float kp = notANumber)
    {
        AstroState s;
        s.skyTimeUtcMs = moment;
        s.latitude = latitude;
        s.longitude = longitude;
        s.locationName = "Tokyo, Japan";
        computeSky (s);
        s.kp = kp;
        strip.sky = s;
    }

    juce::Point<float> at (double latitude, double longitude) const
    {
        return { strip.lonToX (longitude), strip.latToY (latitude) };
    }

    juce::Image draw() { return paint (strip); }
};

struct SubsolarPoint
{
    double declination = 0.0, longitude = 0.0;
};

SubsolarPoint subsolarAt (std::int64_t moment)
{
    SubsolarPoint p;
    sunDeclinationAndHourAngle (moment, p.declination, p.longitude);
    return p;
}

double wrap (double lon) { return std::remainder (lon, 360.0); }
} // namespace

//==============================================================================
// Coasts, the terminator and the pin where they belong, in both themes; the
// pictures go with the test artifacts.

class MapPicture : public MapDrawing, public ::testing::WithParamInterface<bool> {};

TEST_P (MapPicture, CoastsTerminatorAndPinWhereTheyBelong)
{
    const ScopedTheme theme (GetParam());
    const auto moment = utcMs (2024, 6, 21, 3, 0);
    showSky (moment, 35.68, 139.69, 5.0f);
    strip.quakes = quakeListOf ({ { -6.2, 130.1, 6.8f, nowMs() - 3600000 },
                                  { 38.3, 142.4, 4.9f, nowMs() - 20 * 3600000 },
                                  { 61.2, -150.0, 3.1f, nowMs() - 7200000 },
                                  { -33.4, -71.6, 5.6f, nowMs() - 40000000 } });
    strip.clock = 1.3f;

    const auto image = draw();
    saveArtifact (image, juce::String ("mapstrip-") + (GetParam() ? "night" : "day") + ".png");
    const auto& palette = getPalette();

    // Coasts: ink within two pixels of points on the coast, none over open sea
    // on the day side.
    const struct { const char* where; double lat, lon; } coasts[] = {
        { "Cape of Good Hope", -34.36, 18.47 },
        { "Strait of Gibraltar", 36.0, -5.6 },
        { "Cape Horn", -55.98, -67.27 },
        { "southern tip of India", 8.08, 77.55 },
        { "Cape York", -10.69, 142.53 },
        { "Cabo de Sao Roque", -5.48, -35.26 },
        { "Land's End", 50.07, -5.71 },
    };

    for (const auto& c : coasts)
        EXPECT_GT (inkNear (image, at (c.lat, c.lon), 2), 0.45f) << c.where;

    const struct { const char* where; double lat, lon; } seas[] = {
        { "North Pacific", 22.0, 170.0 },
        { "Tasman Sea", -40.0, 160.0 },
        { "Indian Ocean", -20.0, 80.0 },
    };

    for (const auto& s : seas)
        EXPECT_LT (inkNear (image, at (s.lat, s.lon), 3), 0.1f) << s.where;

    // The terminator: the ink line lies where the sun sets, at every longitude
    // where it crosses the strip.
    const auto sun = subsolarAt (moment);
    int probed = 0;

    for (double lon = -170.0; lon <= 170.0; lon += 20.0)
    {
        const double lat = std::atan (-std::cos ((lon - sun.longitude) * pi / 180.0) / std::tan (sun.declination * pi / 180.0)) * 180.0 / pi;

        if (std::abs (lat) > 70.0)
            continue;

        EXPECT_GT (inkNear (image, at (lat, lon), 1), 0.6f) << "terminator at " << lon;
        ++probed;
    }

    EXPECT_GE (probed, 6);

    // Night is hatched, day is not: just on the night side of the terminator
    // under the midnight meridian, and under the sun.
    const auto midnight = at (0.0, wrap (sun.longitude + 180.0));
    EXPECT_GT (inkedPixels (image, midnight - juce::Point<float> (0.0f, 20.0f), 10, 0.15f), 40);

    // The sun marker at the subsolar point, in gold.
    EXPECT_TRUE (pixelIs (image, (int) strip.lonToX (sun.longitude), (int) strip.latToY (sun.declination), palette[7], 40));

    // The pin at the listener, in the accent.
    const auto pin = at (35.68, 139.69);
    EXPECT_TRUE (pixelIs (image, (int) pin.x, (int) pin.y, palette[6], 40));
    EXPECT_TRUE (pixelIs (image, (int) pin.x, (int) (pin.y - 9.0f), palette[6], 60));   // the arrowhead

    // The ground of the theme where nothing is drawn.
    EXPECT_TRUE (pixelIs (image, (int) at (-20.0, 75.0).x, (int) at (-20.0, 75.0).y, palette[0], 2));

    // At the orrery layout's size the status line is shortened to fit and
    // stays inside the frame: the strip's corners keep the outer frame's ink.
    strip.setSize (246, 150);
    const auto small = draw();
    saveArtifact (small, juce::String ("mapstrip-orrery-") + (GetParam() ? "night" : "day") + ".png");
    EXPECT_GT (inkness (small.getPixelAt (0, 149), palette[0], palette[3]), 0.5f);
    EXPECT_GT (inkness (small.getPixelAt (245, 149), palette[0], palette[3]), 0.5f);
    EXPECT_GT (inkness (small.getPixelAt (5, 149), palette[0], palette[3]), 0.5f);
}

INSTANTIATE_TEST_SUITE_P (Themes, MapPicture, ::testing::Bool(),
                          [] (const auto& row) { return std::string (row.param ? "night" : "day"); });

//==============================================================================
// Quakes: bigger and brighter by magnitude, fading over the first 0.8 days
// and then no further; a quake dated ahead of the clock is not faded.

namespace
{
bool sameImage (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (! near (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                return false;

    return true;
}

// The rows where two images differ: the first and the last, or -1 and -1.
juce::Range<int> differingRows (const juce::Image& a, const juce::Image& b)
{
    int first = -1, last = -1;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }

    return { first, last };
}
} // namespace

TEST_F (MapDrawing, QuakeMarkersFadeForEightTenthsOfADayThenHold)
{
    const ScopedTheme theme (false);
    const auto& palette = getPalette();
    showSky (utcMs (2024, 3, 20, 12, 10), 51.48, 0.0, 0.0f);   // the quake's sea in daylight
    const double lat = -35.0, lon = -15.0;
    const auto centre = at (lat, lon);

    struct Case { const char* what; double ageDays; float fade; };
    const Case cases[] = {
        { "an hour ahead", -1.0 / 24.0, 1.0f },
        { "just now", 0.0, 1.0f },
        { "0.4 days", 0.4, 0.6f },
        { "0.8 days", 0.8, 0.2f },
        { "a day", 1.0, 0.2f },
        { "three days", 3.0, 0.2f },
    };

    juce::Colour ripples[std::size (cases)];
    int i = 0;

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (MapStrip::quakeFade (c.ageDays), c.fade) << c.what;
        strip.quakes = quakeListOf ({ { lat, lon, 7.5f, nowMs() - (std::int64_t) (c.ageDays * 86400000.0) } });

        // The dot at the start of a ripple; then the ripple halfway out.
        strip.clock = 0.0f;
        const auto dot = draw().getPixelAt ((int) centre.x, (int) centre.y);
        EXPECT_TRUE (near (dot, over (palette[0], palette[6].withAlpha (0.45f + 0.5f * c.fade)), 3)) << c.what << ": 0x" << dot.toDisplayString (true);

        strip.clock = 0.625f;
        ripples[i++] = draw().getPixelAt ((int) (centre.x + 4.5f + 14.0f), (int) centre.y);
    }

    EXPECT_EQ (ripples[0], ripples[1]);     // ahead of the clock: as fresh
    EXPECT_EQ (ripples[3], ripples[4]);     // a day old: as 0.8 days
    EXPECT_EQ (ripples[4], ripples[5]);
    EXPECT_GT (inkness (ripples[1], palette[0], palette[6]), 2.0f * inkness (ripples[3], palette[0], palette[6]));

    // A small quake's dot hardly changes with age; a big one's is larger.
    strip.clock = 0.0f;
    strip.quakes = quakeListOf ({ { lat, lon, 2.5f, nowMs() } });
    EXPECT_TRUE (near (draw().getPixelAt ((int) centre.x, (int) centre.y), over (palette[0], palette[6].withAlpha (0.45f)), 3));
    EXPECT_TRUE (pixelIs (draw(), (int) (centre.x + 3.0f), (int) centre.y, palette[0], 2));
    strip.quakes = quakeListOf ({ { lat, lon, 7.5f, nowMs() } });
    EXPECT_FALSE (pixelIs (draw(), (int) (centre.x + 3.0f), (int) centre.y, palette[0], 20));
}

//==============================================================================
// Aurora ovals round the geomagnetic poles, sized by Kp: a missing Kp counts
// as 2, below 1 there are none, above 9 they are drawn as for 9.

TEST_F (MapDrawing, AuroraOvalsFollowKpWithinItsRange)
{
    const ScopedTheme theme (true);
    const auto moment = utcMs (2024, 3, 20, 12, 10);
    auto drawnAt = [&] (float kp) { showSky (moment, 51.48, 0.0, kp); return draw(); };

    const auto none = drawnAt (0.0f);

    EXPECT_TRUE (sameImage (drawnAt (notANumber), drawnAt (2.0f)));
    EXPECT_FALSE (sameImage (drawnAt (2.0f), none));
    EXPECT_TRUE (sameImage (drawnAt (0.9f), none));
    EXPECT_FALSE (sameImage (drawnAt (1.0f), none));
    EXPECT_TRUE (sameImage (drawnAt (12.0f), drawnAt (9.0f)));
    EXPECT_FALSE (sameImage (drawnAt (9.0f), drawnAt (8.0f)));
    EXPECT_TRUE (sameImage (drawnAt (-3.0f), none));

    // Even the widest ovals stay round the poles: nothing changes between
    // 45 degrees north and south.
    const auto rows = differingRows (drawnAt (9.0f), none);
    ASSERT_GE (rows.getStart(), 0);
    EXPECT_LT (rows.getStart(), (int) strip.latToY (45.0));
    EXPECT_GT (rows.getEnd(), (int) strip.latToY (-45.0));

    const auto image = drawnAt (9.0f);
    for (int y = (int) strip.latToY (45.0) + 1; y < (int) strip.latToY (-45.0); ++y)
        for (int x = 0; x < strip.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y), none.getPixelAt (x, y)) << x << ", " << y;

    // The northern oval crosses the pole's meridian where Kp 2 puts it,
    // 16.4 degrees from the pole, in the aurora colour.
    const auto onOval = at (80.7 - 16.4, -72.7);
    const auto kp2 = drawnAt (2.0f);
    const auto ground = getPalette()[0], aurora = getPalette()[8];
    EXPECT_GT (inkness (kp2.getPixelAt ((int) onOval.x, (int) onOval.y), ground, aurora), 0.3f);
    EXPECT_LT (inkness (kp2.getPixelAt ((int) onOval.x, (int) (onOval.y + 12.0f)), ground, aurora), 0.05f);
}

//==============================================================================
// The night side.

TEST (MapNightRegion, NearlyZeroDeclinationClosesAlongTheBottom)
{
    const float w = (float) stripWidth, h = (float) stripHeight;
    const double sunLon = 40.0;
    const float sunX = MapStrip::lonToX (sunLon, w), midnightX = MapStrip::lonToX (sunLon - 180.0, w);

    struct Case { double declination; bool closedAtBottom; };
    const Case cases[] = { { -0.03, true }, { 0.0, true }, { 0.049, true }, { -0.06, false }, { -23.4, false }, { 23.4, true }, { 95.0, true }, { -95.0, false } };

    for (const auto& c : cases)
    {
        const auto region = MapStrip::makeNightRegion (c.declination, sunLon, w, h);
        const auto bounds = region.getBounds();

        // The terminator from edge to edge, then back along one edge.
        std::vector<juce::Point<float>> points;
        for (juce::Path::Iterator it (region); it.next();)
            if (it.elementType != juce::Path::Iterator::closePath)
                points.emplace_back (it.x1, it.y1);

        ASSERT_EQ (points.size(), 183u);
        const float edge = c.closedAtBottom ? h : 0.0f;
        EXPECT_EQ (points[181], juce::Point<float> (w, edge)) << c.declination;
        EXPECT_EQ (points[182], juce::Point<float> (0.0f, edge)) << c.declination;

        // Whichever edge closes it, night lies under the midnight meridian
        // and not under the sun.
        EXPECT_TRUE (region.contains (midnightX, h * 0.5f)) << c.declination;
        EXPECT_FALSE (region.contains (sunX, h * 0.5f)) << c.declination;
        EXPECT_EQ (bounds.getX(), 0.0f);
        EXPECT_EQ (bounds.getRight(), w);
    }
}

TEST_F (MapDrawing, SunJustSouthOfTheEquatorShadesTheNightSide)
{
    const ScopedTheme theme (false);
    const auto moment = momentOfDeclination (-0.03);
    const auto sun = subsolarAt (moment);
    ASSERT_NEAR (sun.declination, -0.03, 1e-4);

    showSky (moment, 51.48, 0.0, 0.0f);
    const auto image = draw();

    // Open sea at 40 north under the sun and under midnight (the North
    // Pacific and the Atlantic west of Portugal at this moment).
    EXPECT_EQ (inkedPixels (image, at (40.0, sun.longitude), 6), 0);
    EXPECT_GT (inkedPixels (image, at (40.0, wrap (sun.longitude + 180.0)), 6), 12);

    // The night side reaches down to the bottom frame under midnight.
    EXPECT_GT (inkedPixels (image, at (-70.0, wrap (sun.longitude + 180.0)), 6), 12);
}

//==============================================================================
// The status line.

TEST (MapStatusLine, RainWords)
{
    const struct { float v; const char* word; } cases[] = {
        { -1.0f, "dry" }, { 0.0f, "dry" }, { 0.029f, "dry" }, { 0.03f, "light rain" }, { 0.19f, "light rain" },
        { 0.2f, "rain" }, { 0.49f, "rain" }, { 0.5f, "heavy rain" }, { 7.0f, "heavy rain" }, { notANumber, "dry" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MapStrip::rainWord (c.v), c.word) << c.v;
}

TEST_F (MapDrawing, StatusLineNamesThePlaceTheQuakesAndTheRain)
{
    strip.sky.locationName = "Tokyo, Japan";
    EXPECT_EQ (strip.getStatusText(), juce::String::fromUTF8 ("Tokyo, Japan \xc2\xb7 rain: sample the sky while online"));

    strip.quakes = quakeListOf ({ { 1.0, 2.0, 3.0f, 0 }, { 3.0, 4.0, 5.0f, 0 } });
    strip.rain.valid = true;
    strip.sky.rainHere = 0.3f;
    EXPECT_EQ (strip.getStatusText(), juce::String::fromUTF8 ("Tokyo, Japan \xc2\xb7 2 quakes / 24 h \xc2\xb7 rain at you (NASA): rain"));

    strip.quakes = quakeListOf ({});
    EXPECT_EQ (strip.getStatusText(), juce::String::fromUTF8 ("Tokyo, Japan \xc2\xb7 0 quakes / 24 h \xc2\xb7 rain at you (NASA): rain"));
}

//==============================================================================
// The ground with the coast and the night side are kept as pictures between
// paints: they follow the theme, the moment and the screen's pixel density.

TEST_F (MapDrawing, KeptLayersFollowTheThemeTheMomentAndTheDisplayScale)
{
    const auto moment = utcMs (2024, 3, 20, 12, 10);
    showSky (moment, 51.48, 0.0, 0.0f);
    const auto sea = at (-20.0, 75.0);
    const auto capeHorn = at (-55.98, -67.27);

    for (bool nightTheme : { false, true, false })
    {
        const ScopedTheme theme (nightTheme);
        const auto image = draw();
        EXPECT_TRUE (pixelIs (image, (int) sea.x, (int) sea.y, getPalette()[0], 2)) << nightTheme;
        EXPECT_GT (inkNear (image, capeHorn, 2), 0.45f) << nightTheme;

        // As a strip made in that theme draws it.
        MapStripProbe fresh (processor);
        fresh.setSize (stripWidth, stripHeight);
        fresh.sky = strip.sky;
        EXPECT_TRUE (sameImage (paint (fresh), image, 1)) << nightTheme;
    }

    // Twelve hours later midnight stands where noon stood.
    const ScopedTheme theme (false);
    const auto atlantic = at (20.0, subsolarAt (moment).longitude - 35.0);
    const auto before = draw();
    strip.sky.skyTimeUtcMs = moment + 12 * 3600000LL;
    const auto after = draw();
    EXPECT_LT (inkedPixels (before, atlantic, 6), 5);
    EXPECT_GT (inkedPixels (after, atlantic, 6), 12);

    // At display scale 2 the layers are drawn at the screen's density: the
    // coast of Brazil shows detail within 2 x 2 blocks, which a layer drawn
    // at scale 1 and blown up would not.
    const auto x2 = paintScaled (strip, 2.0f);
    const auto brazil = juce::Rectangle<float>::leftTopRightBottom (strip.lonToX (-50.0), strip.latToY (-5.0),
                                                                    strip.lonToX (-34.0), strip.latToY (-30.0)).toNearestInt() * 2;
    int mixedBlocks = 0;
    for (int y = brazil.getY(); y + 1 < brazil.getBottom(); y += 2)
        for (int x = brazil.getX(); x + 1 < brazil.getRight(); x += 2)
        {
            const auto c = x2.getPixelAt (x, y);
            if (c != x2.getPixelAt (x + 1, y) || c != x2.getPixelAt (x, y + 1) || c != x2.getPixelAt (x + 1, y + 1))
                ++mixedBlocks;
        }
    EXPECT_GT (mixedBlocks, 20);
}

// The ground and the rain over it are kept as one picture per rain frame: a
// new frame, a new theme, a new rain map and the display scale each show as
// a strip that draws them for the first time does, with the rain of the
// frame of the moment and not of the one before it.
TEST_F (MapDrawing, KeptRainFollowsTheFrameTheThemeTheRainMapAndTheDisplayScale)
{
    showSky (utcMs (2024, 3, 20, 12, 10), 51.48, 0.0, 2.0f);

    // Frame 0 rains round 45 west, frame 1 round 65 east (both by day, over
    // open sea at 10 north); a new map moves each shower 2 pixels east.
    const auto setRain = [] (MapStripProbe& s, int shift)
    {
        const auto frameWith = [] (juce::Rectangle<int> blob)
        {
            juce::Image frame (juce::Image::ARGB, 64, 64, true);
            juce::Graphics g (frame);
            g.setColour (juce::Colours::blue);
            g.fillRect (blob);
            return frame;
        };

        s.rain = {};
        s.rain.valid = true;
        s.rain.frames = { frameWith ({ 20 + shift, 28, 8, 8 }), frameWith ({ 40 + shift, 28, 8, 8 }) };
        s.rain.frameTimesMs = { 0, 1 };
        s.rain.mercTop = juce::MathConstants<double>::pi;
        s.rain.mercBottom = -juce::MathConstants<double>::pi;
    };

    const auto drawnAfresh = [&] (float scale, int shift)
    {
        MapStripProbe other (processor);
        other.setSize (stripWidth, stripHeight);
        other.sky = strip.sky;
        other.clock = strip.clock;
        setRain (other, shift);
        return paintScaled (other, scale);
    };

    const auto west = at (10.0, -45.0), east = at (10.0, 65.0);
    setRain (strip, 0);

    struct Step { float clock; bool nightTheme; int shift; float scale; };

    for (const auto& step : { Step { 0.0f, false, 0, 1.0f }, Step { 0.6f, false, 0, 1.0f }, Step { 0.6f, true, 0, 1.0f },
                              Step { 1.2f, true, 0, 2.0f }, Step { 1.2f, true, 2, 2.0f }, Step { 1.8f, false, 2, 1.0f } })
    {
        const ScopedTheme theme (step.nightTheme);
        strip.clock = step.clock;

        if (step.shift != 0)
            setRain (strip, step.shift);

        const auto image = paintScaled (strip, step.scale);
        const bool firstFrame = ((int) (step.clock / MapStrip::rainFrameSeconds)) % 2 == 0;
        const auto wet = (firstFrame ? west : east) * step.scale, dry = (firstFrame ? east : west) * step.scale;
        const auto trace = ::testing::Message() << "clock " << step.clock << ", night theme " << step.nightTheme
                                                << ", x" << step.scale;

        EXPECT_FALSE (pixelIs (image, (int) wet.x, (int) wet.y, getPalette()[0], 2)) << trace;
        EXPECT_TRUE (pixelIs (image, (int) dry.x, (int) dry.y, getPalette()[0], 2)) << trace;
        EXPECT_TRUE (sameImage (drawnAfresh (step.scale, step.shift), image)) << trace;
    }
}
