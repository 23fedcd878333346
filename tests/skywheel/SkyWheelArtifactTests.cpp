#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/skywheel/WheelFixtures.h"
#include "tests/toolkit/PaintProbe.h"
#include "toolkit/Theme.h"
#include "views/SkyWheel.h"
#include "engine/SkyPartial.h"
#include "engine/SkyWavetable.h"
#include "world/SkyDerivations.h"

using namespace paintprobe;
using namespace wheelfixtures;

namespace
{

// Skies for a person to look at: computed for a moment and place, with the
// space weather and clouds of the occasion.
struct Occasion
{
    const char* name;
    std::int64_t moment;
    double latitude, longitude;
    float wind, density, bz, kp, sunspots, xray, cloud;
    int offsetBody;
    double offsetDeg;
};

const Occasion occasions[] = {
    { "equinox", utcMs (2024, 3, 20, 14, 5), 51.4779, 0.0, 380.0f, 4.0f, 1.0f, 1.7f, 90.0f, 2e-7f, 30.0f, -1, 0.0 },
    { "storm", utcMs (2003, 10, 29, 6, 0), 69.65, 18.96, 1500.0f, 30.0f, -25.0f, 9.0f, 150.0f, 1e-3f, 0.0f, -1, 0.0 },
    { "conjunction", utcMs (2020, 12, 21, 22, 30), 40.71, -74.0, 520.0f, 9.0f, -6.0f, 4.0f, 20.0f, 3e-6f, 85.0f, 4, 40.0 },
};

// The waveform as the sky page hands it in.
SkyWheel::Waveform waveformOf (const SkyPartials& partials)
{
    SkyWavetable table;
    table.build (partials);
    return SkyWheel::skyWaveform (table);
}

AstroState skyOf (const Occasion& o)
{
    AstroState sky;
    sky.skyTimeUtcMs = o.moment;
    sky.latitude = o.latitude;
    sky.longitude = o.longitude;

    if (o.offsetBody >= 0)
        sky.bodyOffsetDeg[o.offsetBody] = o.offsetDeg;

    computeSky (sky);
    sky.solarWindSpeed = o.wind;
    sky.solarWindDensity = o.density;
    sky.bz = o.bz;
    sky.kp = o.kp;
    sky.sunspotNumber = o.sunspots;
    sky.xrayFluxLong = o.xray;
    sky.cloudCover = o.cloud;
    return sky;
}

// A stand-in solar photograph: a limb-darkened disc with a few spots.
juce::Image fakeSunPhoto()
{
    juce::Image photo (juce::Image::RGB, 128, 128, true);
    juce::Graphics g (photo);
    g.fillAll (juce::Colours::black);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfffff2c0), 64.0f, 64.0f, juce::Colour (0xffd06010), 128.0f, 64.0f, true));
    g.fillEllipse (2.0f, 2.0f, 124.0f, 124.0f);
    g.setColour (juce::Colour (0xff502008));
    g.fillEllipse (40.0f, 50.0f, 7.0f, 6.0f);
    g.fillEllipse (80.0f, 70.0f, 5.0f, 5.0f);
    return photo;
}

// The wheel on the page's ground, after a second of animation.
juce::Image paintOnGround (SkyWheel& wheel, int scale)
{
    for (int i = 0; i < 30; ++i)
        wheel.tick();

    juce::Image image (juce::Image::ARGB, wheel.getWidth() * scale, wheel.getHeight() * scale, true);
    juce::Graphics g (image);
    g.fillAll (getPalette()[0]);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    wheel.paintEntireComponent (g, false);
    return image;
}

// Pixels of an area where two pictures of the same size differ.
int pixelsDiffering (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += near (a.getPixelAt (x, y), b.getPixelAt (x, y), 12) ? 0 : 1;

    return n;
}

// Of points around a circle about the image's centre, the share that is not
// the ground.
float inkedShareOfCircle (const juce::Image& image, float radius)
{
    const auto ground = getPalette()[0];
    const float c = (float) image.getWidth() * 0.5f;
    int inked = 0;

    for (int i = 0; i < 720; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / 720.0f;
        inked += near (image.getPixelAt ((int) (c + radius * std::cos (a)), (int) (c + radius * std::sin (a))), ground, 10) ? 0 : 1;
    }

    return (float) inked / 720.0f;
}

// The gold of the Sun's disc in either theme, at any brightness: its hue,
// and more colour than the day's paper has.
bool isGold (juce::Colour c)
{
    return std::abs (c.getHue() - getPalette()[7].getHue()) < 0.05f && c.getSaturation() > 0.35f;
}

class WheelArtifacts : public ::testing::TestWithParam<bool> {};

// The skies of three occasions at the sizes the layouts give the wheel, kept
// for a person to look at: at each size the wheel fills its square (its
// outer ring drawn all round, nothing beyond it), the Sun shows in gold where
// the occasion puts it, and the three skies look different.
TEST_P (WheelArtifacts, SkiesAtTheSizesOfTheLayouts)
{
    const ScopedTheme theme (GetParam());
    const juce::String themeName (GetParam() ? "night" : "day");
    const auto& p = getPalette();

    for (int size : { 340, 547, 850 })
    {
        std::vector<juce::Image> skies;

        for (const auto& o : occasions)
        {
            const auto sky = skyOf (o);
            const auto partials = skyToPartials (sky);

            SkyWheel wheel;
            wheel.setSize (size, size);
            wheel.getLevel = [] { return 0.2f; };
            wheel.setSkyState (sky, partials, waveformOf (partials));

            const auto image = paintOnGround (wheel, 1);
            const auto what = juce::String (o.name) + " " + themeName + " " + juce::String (size);
            EXPECT_GT (inkedShareOfCircle (image, SkyWheel::outerRingRadius * (float) size), 0.95f) << what;
            for (auto corner : { juce::Point<int> (1, 1), { size - 2, 1 }, { 1, size - 2 }, { size - 2, size - 2 } })
                EXPECT_TRUE (pixelIs (image, corner.x, corner.y, p[0], 10)) << what;

            // The Sun's disc in gold, darker when it is below the horizon.
            const auto sun = wheel.bodyPosition (0, SkyWheel::bodyCircleRadius * (float) size).toInt();
            EXPECT_GT (countPixels (image, juce::Rectangle<int> (7, 7).withCentre (sun), isGold), 15) << what << ": the Sun";

            saveArtifact (image, "skywheel-" + juce::String (o.name) + "-" + themeName + "-" + juce::String (size) + ".png");
            skies.push_back (image);
        }

        for (size_t a = 0; a < skies.size(); ++a)
            for (size_t b = a + 1; b < skies.size(); ++b)
                EXPECT_GT (pixelsDiffering (skies[a], skies[b], skies[a].getBounds()), size * size / 50)
                    << occasions[a].name << " and " << occasions[b].name << " at " << size;
    }

    // At display scale 2.
    {
        SkyWheel wheel;
        wheel.setSize (547, 547);
        const auto sky = skyOf (occasions[2]);
        const auto partials = skyToPartials (sky);
        wheel.setSkyState (sky, partials, waveformOf (partials));
        saveArtifact (paintOnGround (wheel, 2), "skywheel-conjunction-" + themeName + "-547-x2.png");
    }

    // The four looks of the sun disc, with a photograph held: each its own
    // inside the disc.
    const auto sky = skyOf (occasions[0]);
    const auto partials = skyToPartials (sky);
    juce::Image strip (juce::Image::ARGB, 4 * 340, 340, true);
    std::vector<juce::Image> looks;

    for (int mode = 0; mode < 4; ++mode)
    {
        SkyWheel wheel;
        wheel.setSize (340, 340);
        wheel.getLevel = [] { return 0.5f; };
        wheel.setSkyState (sky, partials, waveformOf (partials));
        wheel.setSunImage (fakeSunPhoto());
        wheel.setViewMode (mode);

        looks.push_back (paintOnGround (wheel, 1));
        juce::Graphics g (strip);
        g.drawImageAt (looks.back(), 340 * mode, 0);
    }

    const float r = SkyWheel::sunDiscRadius * 340.0f * 0.7f;
    const auto disc = juce::Rectangle<float> (170.0f - r, 170.0f - r, 2.0f * r, 2.0f * r).toNearestInt();
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            EXPECT_GT (pixelsDiffering (looks[(size_t) a], looks[(size_t) b], disc), disc.getWidth() * disc.getHeight() / 20)
                << "looks " << a << " and " << b;

    saveArtifact (strip, "skywheel-modes-" + themeName + ".png");
}

INSTANTIATE_TEST_SUITE_P (Themes, WheelArtifacts, ::testing::Bool(),
                          [] (const auto& row) { return std::string (row.param ? "night" : "day"); });

} // namespace
