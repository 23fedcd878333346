/*
 * Paints wheels that stand in no window into images and checks them by pixel, by how often the
 * cached background was drawn, and by the positions, hit tests and label text they report. A test
 * sizes a wheel, hands it a sky and then paints it; redraw counts and the label's area are read
 * after a paint, because painting is what changes them. The palette is shared by all wheels, so a
 * wheel that lives through a switch of theme has to be told of it. Several comparisons also check
 * that two pictures can differ at all, so that a match means something.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/skywheel/WheelFixtures.h"
#include "tests/toolkit/PaintProbe.h"
#include "toolkit/Theme.h"
#include "engine/SkyWavetable.h"
#include "views/SkyWheel.h"

using namespace paintprobe;
using namespace wheelfixtures;

namespace
{

// Pixels of a disc around a point (in image pixels) that are not the ground.
int pixelsOffGround (const juce::Image& image, juce::Point<float> c, float radius, juce::Colour ground)
{
    // The centre and radius must already be multiplied by the display scale. The square around the
    // disc is walked, and a pixel counts only if its middle, half a pixel in from its corner, lies
    // within the radius. The square is not clipped to the image, so callers pick discs that lie
    // inside it.
    int n = 0;

    for (int y = (int) (c.y - radius); y <= (int) (c.y + radius); ++y)
        for (int x = (int) (c.x - radius); x <= (int) (c.x + radius); ++x)
            if (juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (c) <= radius
                && ! near (image.getPixelAt (x, y), ground, 10))
                ++n;

    return n;
}

// Every drawing test runs under both themes and at display scales 1 and 2.
class WheelSnapshot : public ::testing::TestWithParam<std::tuple<bool, int>>
{
protected:
    // Declared before the wheel, so the theme is in force while the wheel is built and is still
    // there when the wheel is destroyed.
    ScopedTheme theme { std::get<0> (GetParam()) };
    int scale = std::get<1> (GetParam());
    SkyWheel wheel;

    void SetUp() override { wheel.setSize (340, 340); }

    juce::Point<float> onImage (int body) const
    {
        // The wheel answers in its own coordinates, which don't know the display scale. At scale 2
        // a body at (100, 50) is looked for at pixel (200, 100).
        return wheel.bodyPosition (body, SkyWheel::bodyCircleRadius * 340.0f) * (float) scale;
    }
};

TEST_P (WheelSnapshot, TheSunIsGoldAndBodiesBelowTheHorizonAreHatched)
{
    // The fixture puts the nine bodies at 20 degrees of altitude. The four changes sit on both
    // sides of the rule: 0.0 and a missing altitude count as below the horizon, 0.5 already counts
    // as above.
    auto sky = spreadSky();
    sky.altitudeDeg[4] = -10.0;               // Mars below the horizon
    sky.altitudeDeg[6] = std::nan ("");       // Saturn with no altitude
    sky.altitudeDeg[1] = 0.0;                 // the Moon on the horizon counts as below
    sky.altitudeDeg[8] = 0.5;
    wheel.setSkyState (sky, fullPartials(), silentWaveform());

    const auto image = paintScaled (wheel, (float) scale);
    const auto& p = getPalette();
    const float inner = 6.0f * (float) scale; // inside the 10 px disc, clear of its outline

    // The Sun's disc is filled with the gold entry.
    EXPECT_EQ (pixelsOffGround (image, onImage (0), inner, p[7]), 0);

    // A hatched disc must show a fair amount of something other than p[0]. The limit is a little
    // under a tenth of the disc: more than 10 of about 113 pixels at scale 1, more than 43 of
    // about 452 at scale 2.
    for (int body : { 1, 4, 6 })
        EXPECT_GT (pixelsOffGround (image, onImage (body), inner, p[0]), (int) (inner * inner * 0.3f)) << "body " << body;

    // Above the horizon the disc is plain p[0] with no stroke in it. The Sun is left out because
    // it has a colour of its own.
    for (int body : { 2, 3, 5, 7, 8 })
        EXPECT_EQ (pixelsOffGround (image, onImage (body), inner, p[0]), 0) << "body " << body;

    // Theme and scale are part of the name, so the four runs don't overwrite each other's picture.
    saveArtifact (image, juce::String ("skywheel-probe-") + (isNightTheme() ? "night" : "day") + "-x" + juce::String (scale) + ".png");
}

TEST_P (WheelSnapshot, TheCachedLayerIsDrawnAtTheDisplayScale)
{
    wheel.setSkyState (spreadSky(), fullPartials(), silentWaveform());

    const auto sharp = paintScaled (wheel, (float) scale);
    EXPECT_EQ (sharp.getWidth(), 340 * scale);

    // At scale 1 the second picture would be the same paint again, so the width is the only thing
    // to check.
    if (scale == 1)
        return;

    // The same wheel drawn at scale 1 and blown up pixel for pixel: where
    // only the cached layer lies (outside the sun's corona) a layer drawn at
    // the screen's density shows detail the blown-up one cannot.
    const auto coarse = paintScaled (wheel, (float) 1).rescaled (340 * scale, 340 * scale, juce::Graphics::lowResamplingQuality);
    const juce::Point<float> c (170.0f * (float) scale, 170.0f * (float) scale);
    int differing = 0, inked = 0;

    for (int y = 0; y < sharp.getHeight(); ++y)
    {
        for (int x = 0; x < sharp.getWidth(); ++x)
        {
            // Divided by the scale so that the limit below holds in wheel pixels at either
            // density: 0.36 * 340 = 122.4 px from the centre.
            const float r = juce::Point<float> ((float) x, (float) y).getDistanceFrom (c) / (float) scale;

            if (r < 0.36f * 340.0f)
                continue;

            if (sharp.getPixelAt (x, y).getAlpha() > 0)
                ++inked;

            if (! near (sharp.getPixelAt (x, y), coarse.getPixelAt (x, y), 24))
                ++differing;
        }
    }

    // The inked pixels set the yardstick, so the limit follows the amount of drawing. A blank
    // paint fails as well, since 0 differing pixels are not more than 0 / 10.
    EXPECT_GT (differing, inked / 10);
}

INSTANTIATE_TEST_SUITE_P (ThemesAndScales, WheelSnapshot,
                          ::testing::Combine (::testing::Bool(), ::testing::Values (1, 2)),
                          [] (const auto& row)
                          {
                              // Gives day_x1, day_x2, night_x1 and night_x2. Test names may not
                              // contain spaces or hyphens.
                              return std::string (std::get<0> (row.param) ? "night" : "day") + "_x"
                                   + std::to_string (std::get<1> (row.param));
                          });

// The cached layer is drawn again exactly when what it shows changed.
struct Change
{
    const char* name;
    // Edits the test's own copies; the wheel learns of the change through the next setSkyState.
    std::function<void (AstroState&, SkyPartials&, SkyWheel::Waveform&)> apply;
    // True for a change that must cost one redraw, false for one that must cost none.
    bool redraws;
};

class WheelBackgroundCache : public ::testing::TestWithParam<Change> {};

TEST_P (WheelBackgroundCache, RedrawsOnlyForWhatItShows)
{
    SkyWheel wheel;
    wheel.setSize (340, 340);

    auto sky = spreadSky();
    auto partials = fullPartials();
    auto waveform = silentWaveform();
    // The "aspect" case edits the aspect at index 0 in place, so one has to exist before the
    // change is applied.
    sky.aspects.add ({ 0, 3, 3, 0.5f });

    wheel.setSkyState (sky, partials, waveform);
    paintScaled (wheel, (float) 1);
    // An ASSERT, because the later counts build on this one.
    ASSERT_EQ (wheel.getBackgroundRedrawCount(), 1);

    // The same sky, however often it comes, costs no redraw.
    for (int i = 0; i < 5; ++i)
    {
        wheel.setSkyState (sky, partials, waveform);
        paintScaled (wheel, (float) 1);
    }

    ASSERT_EQ (wheel.getBackgroundRedrawCount(), 1);

    GetParam().apply (sky, partials, waveform);
    wheel.setSkyState (sky, partials, waveform);
    paintScaled (wheel, (float) 1);
    // The second paint shows that the redraw happens once and the new content is then remembered:
    // the count ends at 2, not 3.
    paintScaled (wheel, (float) 1);
    EXPECT_EQ (wheel.getBackgroundRedrawCount(), GetParam().redraws ? 2 : 1);
}

// One field changes per row, apart from "place", which changes two. The longitude row moves a body
// by just 0.01 degrees and must still redraw, so the comparison can't be a coarse one. "aspect"
// alters an existing entry and "new_aspect" adds one, which covers both the contents and the
// length of the list. The last four rows must leave the cached layer alone; Kp, for one, still
// changes the picture, as the aurora test shows. A field that starts to affect the cached layer
// needs a row with true here.
INSTANTIATE_TEST_SUITE_P (Fields, WheelBackgroundCache, ::testing::Values (
    Change { "moment", [] (auto& s, auto&, auto&) { s.skyTimeUtcMs += 60000; }, true },
    Change { "longitude", [] (auto& s, auto&, auto&) { s.eclLongDeg[3] += 0.01; }, true },
    Change { "natural", [] (auto& s, auto&, auto&) { s.naturalLongDeg[8] += 1.0; }, true },
    Change { "offset", [] (auto& s, auto&, auto&) { s.bodyOffsetDeg[2] = 5.0; }, true },
    Change { "altitude", [] (auto& s, auto&, auto&) { s.altitudeDeg[1] = -3.0; }, true },
    Change { "retrograde", [] (auto& s, auto&, auto&) { s.retrograde[6] = true; }, true },
    Change { "ascendant", [] (auto& s, auto&, auto&) { s.ascendantDeg = 101.0; }, true },
    Change { "house", [] (auto& s, auto&, auto&) { s.house[5] = 12; }, true },
    Change { "wind", [] (auto& s, auto&, auto&) { s.solarWindSpeed = 600.0f; }, true },
    Change { "cloud", [] (auto& s, auto&, auto&) { s.cloudCover = 80.0f; }, true },
    Change { "moon_phase", [] (auto& s, auto&, auto&) { s.moonPhase = 0.5f; }, true },
    Change { "aspect", [] (auto& s, auto&, auto&) { s.aspects.getReference (0).s = 0.9f; }, true },
    Change { "new_aspect", [] (auto& s, auto&, auto&) { s.aspects.add ({ 1, 2, 0, 1.0f }); }, true },
    Change { "partial", [] (auto&, auto& p, auto&) { p[7].level = 0.5f; }, true },
    Change { "waveform", [] (auto&, auto&, auto& w) { w[300] = 0.25f; }, true },
    Change { "kp", [] (auto& s, auto&, auto&) { s.kp = 7.0f; }, false },
    Change { "bz", [] (auto& s, auto&, auto&) { s.bz = -12.0f; }, false },
    Change { "xray", [] (auto& s, auto&, auto&) { s.xrayFluxLong = 1e-4f; }, false },
    Change { "place", [] (auto& s, auto&, auto&) { s.latitude = 10.0; s.locationName = "Lima"; }, false }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (WheelBackground, SizeScaleAndLookChangesRedrawIt)
{
    SkyWheel wheel;
    wheel.setSize (340, 340);
    wheel.setSkyState (spreadSky(), fullPartials(), silentWaveform());

    // Painting twice after a change tells a redraw caused by the change from one that comes with
    // each paint.
    paintScaled (wheel, (float) 1);
    paintScaled (wheel, (float) 1);
    EXPECT_EQ (wheel.getBackgroundRedrawCount(), 1);

    paintScaled (wheel, (float) 2);
    paintScaled (wheel, (float) 2);
    EXPECT_EQ (wheel.getBackgroundRedrawCount(), 2);

    // The scale stays at 2 from here on, so the size is the only difference.
    wheel.setSize (420, 420);
    paintScaled (wheel, (float) 2);
    EXPECT_EQ (wheel.getBackgroundRedrawCount(), 3);

    // The theme is not switched here: the notification alone is enough to discard the layer.
    wheel.sendLookAndFeelChange();
    paintScaled (wheel, (float) 2);
    EXPECT_EQ (wheel.getBackgroundRedrawCount(), 4);
}

// Wheels share what they drew and reuse what a wheel that is gone left: a
// new wheel's picture depends on nothing that came before it.
TEST (WheelBackground, ANewWheelPaintsTheSameWhateverTheWheelsBeforeItLeft)
{
    // Differs from the plain sky in the wind, Kp, Bz, clouds and aspects, and is painted under the
    // other theme too, so anything left over from it would show.
    auto stormy = spreadSky();
    stormy.solarWindSpeed = 1400.0f;
    stormy.kp = 8.0f;
    stormy.bz = -20.0f;
    stormy.cloudCover = 90.0f;
    stormy.aspects.add ({ 0, 4, 4, 0.8f });

    // The wheel is destroyed on return, before the theme, and only its image survives. Each call
    // therefore meets whatever the wheels before it left behind.
    auto paintNew = [] (const AstroState& sky, bool night, float scale)
    {
        const ScopedTheme theme (night);
        SkyWheel wheel;
        wheel.setSize (340, 340);
        wheel.setSkyState (sky, fullPartials(), silentWaveform());
        return paintScaled (wheel, scale);
    };

    for (const float scale : { 1.0f, 2.0f })
    {
        const auto first = paintNew (spreadSky(), false, scale);
        const auto other = paintNew (stormy, true, scale);
        const auto again = paintNew (spreadSky(), false, scale);

        // Guards the check below. At scale 1 the image has 340 * 340 = 115600 pixels, so well over
        // a third must differ between the two skies; otherwise an equal third picture would prove
        // little.
        EXPECT_GT (countChanged (first, other, first.getBounds(), 0), 50000);
        EXPECT_EQ (countChanged (first, again, first.getBounds(), 0), 0) << "scale " << scale;
    }
}

TEST (WheelOverlay, AuroraNeedsAKpAboveOne)
{
    // The wheel stands in no window, so its clock doesn't advance between paints and a difference
    // can come only from Kp.
    const ScopedTheme night (true);
    SkyWheel wheel;
    wheel.setSize (340, 340);

    auto paintWithKp = [&] (float kp)
    {
        auto sky = spreadSky();
        sky.kp = kp;
        wheel.setSkyState (sky, fullPartials(), silentWaveform());
        return paintScaled (wheel, (float) 1);
    };

    // A missing Kp gives the picture without aurora. Exactly 1.0 must match it pixel for pixel, so
    // the limit itself is not yet enough.
    const auto none = paintWithKp (notANumber);
    EXPECT_EQ (countChanged (paintWithKp (1.0f), none, none.getBounds(), 0), 0);

    const auto aurora = paintWithKp (2.0f);
    EXPECT_GT (countChanged (aurora, none, aurora.getBounds(), 0), 200);

    // Only near the outer ring.
    int inside = 0;
    // Within 0.44 * 340 = 149.6 px of the centre no pixel may change at all.
    for (int y = 0; y < 340; ++y)
        for (int x = 0; x < 340; ++x)
            if (juce::Point<float> ((float) x, (float) y).getDistanceFrom ({ 170.0f, 170.0f }) < 0.44f * 340.0f
                && aurora.getPixelAt (x, y) != none.getPixelAt (x, y))
                ++inside;

    EXPECT_EQ (inside, 0);
}

TEST (WheelOverlay, ASwitchOfThemeRepaintsEveryLayerInTheNewPalette)
{
    // Wind and an aspect give the wheel more to draw, so more of it could be left in the old
    // palette.
    auto sky = spreadSky();
    sky.solarWindSpeed = 600.0f;
    sky.aspects.add ({ 0, 4, 4, 0.8f });

    // Builds a wheel that has never seen another theme, as the reference for the one that lives
    // through the switches.
    auto paintFresh = [&]
    {
        SkyWheel wheel;
        wheel.setSize (340, 340);
        wheel.setSkyState (sky, fullPartials(), silentWaveform());
        return paintScaled (wheel, (float) 1);
    };

    SkyWheel wheel;
    wheel.setSize (340, 340);
    wheel.setSkyState (sky, fullPartials(), silentWaveform());

    ScopedTheme theme (false);
    paintScaled (wheel, (float) 1);
    const auto day = paintFresh();

    // The palette changes first and the wheel is told after, so that what it discards is drawn
    // again in the new colours.
    setNightTheme (true);
    wheel.sendLookAndFeelChange();
    const auto switched = paintScaled (wheel, (float) 1);
    const auto night = paintFresh();

    EXPECT_GT (countChanged (day, night, day.getBounds(), 0), 50000);
    // No pixel may differ from the fresh night wheel; a single layer kept from the day would show
    // up here. The check above makes sure day and night are far apart.
    EXPECT_EQ (countChanged (switched, night, switched.getBounds(), 0), 0);

    // And back: the day's layers as they were, whichever wheel drew them.
    setNightTheme (false);
    wheel.sendLookAndFeelChange();
    const auto back = paintScaled (wheel, (float) 1);
    EXPECT_EQ (countChanged (back, day, back.getBounds(), 0), 0);
}

TEST (WheelOverlay, APhotographShowsInItsModesFromTheNextPaint)
{
    const ScopedTheme night (true);
    SkyWheel wheel;
    wheel.setSize (340, 340);
    wheel.setSkyState (spreadSky(), fullPartials(), silentWaveform());
    wheel.setViewMode (2); // no shade or hatching over the disc

    auto discCentre = [&] { return paintScaled (wheel, (float) 1).getPixelAt (170, 170); };
    // Taken before there is a photograph, as the reference for the checks that follow.
    const auto plain = discCentre();

    // Plain blue, so the sampled pixel must gain blue and lose red, wherever the photograph is
    // sampled.
    juce::Image photo (juce::Image::RGB, 32, 32, true);
    photo.clear (photo.getBounds(), juce::Colours::blue);
    wheel.setSunImage (photo);

    const auto shown = discCentre();
    // Differences rather than exact colours are tested, so the photograph may be tinted or blended
    // as long as it dominates.
    EXPECT_GT ((int) shown.getBlue(), (int) plain.getBlue() + 50);
    EXPECT_LT ((int) shown.getRed(), (int) plain.getRed() - 50);

    // The pixelated looks keep to the procedural sun.
    wheel.setViewMode (3);
    // The photograph is still set, yet mode 3 must return to the earlier colour within 2 steps.
    EXPECT_TRUE (near (discCentre(), plain, 2));

    // Mode 0 shows the photograph again without it being handed in a second time.
    wheel.setViewMode (0);
    EXPECT_GT ((int) discCentre().getBlue(), (int) plain.getBlue() + 40);
}

struct DiscCase
{
    // Width and height of the square wheel in pixels.
    int size;
    bool disc;
};

class WheelSunDisc : public ::testing::TestWithParam<DiscCase> {};

TEST_P (WheelSunDisc, ASmallWheelHasNoSunDiscButStillItsBodies)
{
    const ScopedTheme day (false);
    const auto& p = getPalette();
    const int size = GetParam().size;

    SkyWheel wheel;
    wheel.setSize (size, size);
    auto sky = spreadSky();
    sky.solarWindSpeed = 800.0f;   // the widest corona
    sky.xrayFluxLong = 1e-4f;      // and a flare ring
    sky.eclLongDeg[0] = 90.0;      // the Sun at the top, clear of the time label
    wheel.setSkyState (sky, fullPartials(), silentWaveform());

    const auto image = paintScaled (wheel, (float) 1);
    const float c = (float) size * 0.5f;
    // The disc grows with the wheel. The sampled square reaches 0.4 r to each side, so its corners
    // lie about 0.57 r from the centre, inside the disc.
    const float r = SkyWheel::sunDiscRadius * (float) size;

    // The middle of the disc: inside the waveform ring, where the cached
    // layer leaves the image empty.
    const int discPixels = countPixels (image, juce::Rectangle<float> (c - 0.4f * r, c - 0.4f * r, 0.8f * r, 0.8f * r).toNearestInt(),
                                        [] (juce::Colour col) { return col.getAlpha() > 0; });
    // Any alpha at all counts, so with no disc neither the corona nor the flare ring may leave a
    // trace in the middle.
    if (GetParam().disc)
        EXPECT_GT (discPixels, 0);
    else
        EXPECT_EQ (discPixels, 0);

    // The bodies are there either way: the Sun in gold.
    const auto sun = wheel.bodyPosition (0, SkyWheel::bodyCircleRadius * (float) size);
    // The same check runs at both sizes: dropping the disc must not drop the bodies with it.
    EXPECT_TRUE (pixelIs (image, (int) sun.x, (int) sun.y, p[7], 8));
}

// The two sizes bracket the limit: 50 px is too small for a disc, 60 px is enough.
INSTANTIATE_TEST_SUITE_P (Sizes, WheelSunDisc, ::testing::Values (DiscCase { 50, false }, DiscCase { 60, true }),
                          [] (const auto& row) { return std::to_string (row.param.size); });

TEST (WheelGeometry, LongitudeRunsFromTheLeftOverTheTop)
{
    SkyWheel wheel;
    // Not square on purpose: the circle has to be centred in both directions.
    wheel.setSize (400, 300); // d = 300, centre (200, 150)

    // At radius 100, longitude L lies at x = 200 - 100 cos L and y = 150 - 100 sin L: 0 is left,
    // 90 top, 180 right, 270 bottom. The fixture's ascendant of 250 doesn't turn the circle.
    struct { double longitude; float x, y; } cases[] = {
        { 0.0, 100.0f, 150.0f }, { 90.0, 200.0f, 50.0f }, { 180.0, 300.0f, 150.0f }, { 270.0, 200.0f, 250.0f },
    };

    for (const auto& k : cases)
    {
        auto sky = spreadSky();
        sky.eclLongDeg[2] = k.longitude;
        wheel.setSkyState (sky, fullPartials(), silentWaveform());
        const auto at = wheel.bodyPosition (2, 100.0f);
        EXPECT_NEAR (at.x, k.x, 1e-3f) << k.longitude;
        EXPECT_NEAR (at.y, k.y, 1e-3f) << k.longitude;
        // The way back from point to longitude, compared around the circle. An answer of 359.9999
        // for 0 gives 899.9999, which leaves 179.9999 after the remainder and -0.0001 in the end;
        // a plain difference would be almost 360.
        EXPECT_NEAR (std::fmod (wheel.longitudeAt (at) + 360.0 - k.longitude + 180.0, 360.0) - 180.0, 0.0, 1e-3);
    }

    // Just above the left end a little past 0, just below it a little short of 360.
    EXPECT_NEAR (wheel.longitudeAt ({ 100.0f, 150.0f - 0.01f }), 0.0057, 1e-3);
    // 0.01 px at a distance of 100 px is an angle of about 0.0057 degrees. Below the left end it
    // comes back as 360 minus that, never as a negative longitude.
    EXPECT_NEAR (wheel.longitudeAt ({ 100.0f, 150.0f + 0.01f }), 359.9943, 1e-3);
}

TEST (WheelGeometry, APointGrabsTheNearestBodyAndTheLowerIndexOnATie)
{
    SkyWheel wheel;
    wheel.setSize (340, 340);
    auto sky = spreadSky();
    sky.eclLongDeg[2] = 200.0;   // Mercury and Uranus on one spot
    sky.eclLongDeg[7] = 200.0;
    sky.eclLongDeg[3] = 100.0;   // Venus and Mars 3 degrees apart
    sky.eclLongDeg[4] = 103.0;
    wheel.setSkyState (sky, fullPartials(), silentWaveform());

    const float r = SkyWheel::bodyCircleRadius * 340.0f;
    const auto mercury = wheel.bodyPosition (2, r);
    const auto venus = wheel.bodyPosition (3, r);
    const auto mars = wheel.bodyPosition (4, r);
    // A vector of length 1 from the centre through Mercury, so the factors below are distances in
    // pixels.
    const auto outward = (mercury - juce::Point<float> (170.0f, 170.0f)) / r;

    EXPECT_EQ (wheel.bodyAt (mercury), 2);
    EXPECT_EQ (wheel.bodyAt (mercury + outward * 13.9f), 2);
    // The reach of 14 px is exclusive: 13.9 still grabs, 14.0 doesn't. Mercury wins over Uranus on
    // the same spot because 2 is below 7.
    EXPECT_EQ (wheel.bodyAt (mercury + outward * 14.0f), -1);
    // Three degrees on a circle of less than 170 px radius are less than 9 px, so both bodies are
    // in reach and the shorter distance decides, on either side of the midpoint.
    EXPECT_EQ (wheel.bodyAt (venus + (mars - venus) * 0.4f), 3);
    EXPECT_EQ (wheel.bodyAt (venus + (mars - venus) * 0.6f), 4);
    EXPECT_EQ (wheel.bodyAt ({ 170.0f, 170.0f }), -1);
}

TEST (WheelWaveform, IsTheMeanOfTheWavetablesTwoChannels)
{
    SkyPartials partials {};
    partials[0] = { 1, 1.0f, 0.0f, 0.0f };   // centred: the same in both channels
    SkyWavetable table;
    table.build (partials);

    auto w = SkyWheel::skyWaveform (table);
    // Peak and trough lie a quarter and three quarters of the way through a cycle of 512 samples.
    // With the same signal in both channels the mean is (1 + 1) / 2 = 1.
    EXPECT_NEAR (w[128], 1.0f, 1e-4f);
    EXPECT_NEAR (w[384], -1.0f, 1e-4f);

    partials[0].pan = -1.0f;                  // left only: half as much in the mean
    table.build (partials);
    w = SkyWheel::skyWaveform (table);
    // One channel is silent now, so the peak is (1 + 0) / 2 = 0.5.
    EXPECT_NEAR (w[128], 0.5f, 1e-4f);
    EXPECT_NEAR (w[0], 0.0f, 1e-4f);
}

TEST (WheelTimeLabel, ReadsTheMomentInUtc)
{
    // Seconds are cut off, not rounded: 59999 ms after 23:59 still reads 23:59. The 1969 row is
    // -60000 ms, which must fall on the day before the epoch and not on day 0. Years before 0 keep
    // their sign and are not padded to four digits.
    struct { std::int64_t ms; const char* text; } cases[] = {
        { 0, "1970-01-01  00:00 utc" },
        { utcMs (2024, 3, 20, 14, 5), "2024-03-20  14:05 utc" },
        { utcMs (2024, 2, 29, 23, 59) + 59999, "2024-02-29  23:59 utc" },
        { utcMs (1969, 12, 31, 23, 59), "1969-12-31  23:59 utc" },
        { utcMs (1066, 10, 14, 9, 0), "1066-10-14  09:00 utc" },
        { utcMs (-44, 3, 15, 11, 30), "-44-03-15  11:30 utc" },
    };

    for (const auto& k : cases)
        EXPECT_EQ (SkyWheel::formatTimeLabel (k.ms), juce::String (k.text));
}

TEST (WheelTimeLabel, ItsHitAreaIsSetByTheFirstPaint)
{
    SkyWheel wheel;
    // An odd size, so the centre falls on a half pixel, 273.5, and the rounding of the label's
    // place is tested too.
    wheel.setSize (547, 547);
    wheel.setSkyState (spreadSky(), fullPartials(), silentWaveform());
    EXPECT_TRUE (wheel.getTimeLabelArea().isEmpty());

    paintScaled (wheel, (float) 1);
    const auto area = wheel.getTimeLabelArea();
    // 0.62 * 0.42 * 547 is about 142.44, which puts the line at 415.94; the cast cuts it to 415
    // and the area starts 5 px higher, at 410.
    EXPECT_EQ (area.getY(), (int) (273.5f + 0.62f * 0.42f * 547.0f) - 5);
    EXPECT_EQ (area.getHeight(), 24);
    // The width depends on the font, so the middle has 2 px of play and the width only a lower
    // limit.
    EXPECT_NEAR (area.getCentreX(), 273, 2);
    EXPECT_GT (area.getWidth(), 100);
}

} // namespace
