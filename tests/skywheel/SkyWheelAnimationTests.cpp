#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "tests/skywheel/WheelFixtures.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/toolkit/PaintProbe.h"
#include "views/SkyWheel.h"

using namespace wheelfixtures;

namespace
{

// The procedural sun's noise, written out again here from its description
// in double precision: lattice values from a 32-bit hash, smoothed value
// noise, three octaves.
double referenceLattice (long long x, long long y)
{
    const std::uint64_t mod = 1ull << 32;
    std::uint64_t h = ((std::uint64_t) x * 374761393ull + (std::uint64_t) y * 668265263ull) % mod;
    h = h ^ (h >> 13);
    h = (h * 1274126177ull) % mod;
    return (double) ((h ^ (h >> 16)) % 65536) / 65535.0;
}

double referenceValueNoise (double a, double b)
{
    const double ix = std::floor (a), iy = std::floor (b);
    auto smooth = [] (double t) { return t * t * (3.0 - 2.0 * t); };
    const double sx = smooth (a - ix), sy = smooth (b - iy);
    const auto X = (long long) ix, Y = (long long) iy;

    const double lower = referenceLattice (X, Y) * (1.0 - sx) + referenceLattice (X + 1, Y) * sx;
    const double upper = referenceLattice (X, Y + 1) * (1.0 - sx) + referenceLattice (X + 1, Y + 1) * sx;
    return lower * (1.0 - sy) + upper * sy;
}

double referenceFractal (double a, double b)
{
    return 0.5 * referenceValueNoise (a, b)
         + 0.25 * referenceValueNoise (a * 2.03, b * 2.01)
         + 0.125 * referenceValueNoise (a * 2.03 * 2.03, b * 2.01 * 2.01);
}

TEST (SunNoise, LatticeValuesMatchTheHash)
{
    const int points[][2] = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 7, -3 }, { -1, -1 }, { -40000, 123456 },
                              { std::numeric_limits<int>::max(), 5 }, { std::numeric_limits<int>::min(), -9 } };

    for (const auto& p : points)
        EXPECT_FLOAT_EQ (SkyWheel::latticeHash (p[0], p[1]), (float) referenceLattice (p[0], p[1])) << p[0] << ", " << p[1];
}

TEST (SunNoise, FractalNoiseMatchesAnIndependentImplementation)
{
    juce::Random random (17);
    double lowest = 1.0, highest = 0.0;

    for (int i = 0; i < 2000; ++i)
    {
        const float a = (random.nextFloat() - 0.5f) * 60.0f;
        const float b = (random.nextFloat() - 0.5f) * 60.0f;
        const double expected = referenceFractal (a, b);
        ASSERT_NEAR (SkyWheel::fractalNoise (a, b), expected, 2e-4) << a << ", " << b;
        lowest = std::min (lowest, expected);
        highest = std::max (highest, expected);
    }

    // The three octaves reach most of 0..0.875.
    EXPECT_LT (lowest, 0.2);
    EXPECT_GT (highest, 0.65);
}

// The grain of a texture's rows, worked out a row at a time, is the two
// layers of noise one point at a time, to the bit: at the textures' sizes,
// a size with a few columns past the last eight, clocks from a fresh wheel's
// to hours in, and the grains of a calm and a stormy sun.
TEST (SunNoise, ARowOfGrainIsItsPointsOneByOne)
{
    for (int n : { 40, 96, 13 })
        for (float clock : { 0.0f, 1.7f, 95.3f, 7200.4f })
            for (float grain : { 2.6f, 5.6f })
            {
                std::array<float, 96> row {};

                for (int j = 0; j < n; ++j)
                {
                    SkyWheel::sunGrainRow (row.data(), n, j, clock, grain);
                    const float v = 2.0f * ((float) j / (float) n - 0.5f);

                    for (int i = 0; i < n; ++i)
                    {
                        const float u = 2.0f * ((float) i / (float) n - 0.5f);
                        const float f = 1.6f * SkyWheel::fractalNoise (3.0f * u + 0.23f * clock, 3.0f * v - 0.17f * clock);
                        const float expected = 1.5f * SkyWheel::fractalNoise (grain * u + f + 0.31f * clock, f + grain * v - 0.19f * clock);
                        ASSERT_EQ (std::memcmp (&row[(size_t) i], &expected, sizeof (float)), 0)
                            << n << " " << clock << " " << grain << " at " << i << ", " << j << ": " << row[(size_t) i] << " vs " << expected;
                    }
                }
            }
}

// One pixel of the procedural sun as described, from the reference noise.
juce::Colour referenceSunPixel (int i, int j, int n, double clock, double activity, int viewMode,
                                const SkyWheel::Waveform& wave, double level)
{
    const double u = 2.0 * ((double) i / n - 0.5), v = 2.0 * ((double) j / n - 0.5);
    const double q = u * u + v * v;

    if (q >= 1.0)
        return juce::Colours::transparentBlack;

    const double g = 3.0 * activity + 2.6, e = 1.6 - 0.7 * activity, b = 0.85 + 0.5 * activity;
    const double F = 1.6 * referenceFractal (3.0 * u + 0.23 * clock, 3.0 * v - 0.17 * clock);
    const double G = 1.5 * referenceFractal (g * u + F + 0.31 * clock, F + g * v - 0.19 * clock);
    const double H = std::pow (std::clamp (G, 0.0, 1.0), e);
    double edge = std::clamp (7.0 * (1.0 - std::sqrt (q)), 0.0, 1.0);
    double S = (1.0 - q / 2.0) * H * b;

    if (viewMode == 3)
    {
        const double angle = std::atan2 (-v, u);
        const int index = ((int) (512.0 * (angle / (2.0 * juce::MathConstants<double>::pi) + 1.0))) % 512;
        S *= 1.0 + (0.15 + 0.45 * level) * wave[(size_t) index] * (0.4 + 0.6 * std::sqrt (q));
    }

    if (n == 40)
    {
        const int bayer[4][4] = { { 0, 8, 2, 10 }, { 12, 4, 14, 6 }, { 3, 11, 1, 9 }, { 15, 7, 13, 5 } };
        S = std::floor (4.0 * std::clamp (S, 0.0, 1.0) + (bayer[j % 4][i % 4] + 0.5) / 16.0) / 4.0;
        edge = edge > 0.5 ? 1.0 : 0.0;
    }

    const double stops[5][4] = { { 0, 10, 2, 4 }, { 0.3, 110, 14, 2 }, { 0.55, 214, 70, 6 }, { 0.78, 255, 158, 32 }, { 1, 255, 236, 170 } };
    const double U = std::clamp (S, 0.0, 1.0);
    int k = 1;
    while (k < 4 && U > stops[k][0])
        ++k;
    const double t = (U - stops[k - 1][0]) / (stops[k][0] - stops[k - 1][0]);
    auto channel = [&] (int c) { return (juce::uint8) std::lround ((stops[k - 1][c] + (stops[k][c] - stops[k - 1][c]) * t) * edge); };

    return juce::Colour::fromRGBA (channel (1), channel (2), channel (3), (juce::uint8) std::lround (255.0 * edge));
}

struct TextureCase
{
    const char* name;
    int viewMode;
    float activity;
    int size;
};

class SunTexture : public ::testing::TestWithParam<TextureCase> {};

TEST_P (SunTexture, EveryPixelFollowsTheRecipe)
{
    const auto& k = GetParam();
    SkyWheel wheel;
    wheel.setSize (340, 340);

    SkyWheel::Waveform wave {};
    for (int i = 0; i < 512; ++i)
        wave[(size_t) i] = std::sin (3.0f * juce::MathConstants<float>::twoPi * (float) i / 512.0f);

    wheel.setSkyState (spreadSky(), fullPartials(), wave);
    wheel.setViewMode (k.viewMode);
    wheel.tick(); // clock 1/30 (mode 3 adds nothing at level 0)
    wheel.renderSunTexture (k.activity);

    const auto& texture = wheel.getSunTexture();
    ASSERT_EQ (texture.getWidth(), k.size);
    ASSERT_EQ (texture.getHeight(), k.size);

    int checked = 0;

    for (int j = 0; j < k.size; ++j)
    {
        for (int i = 0; i < k.size; ++i)
        {
            const juce::Image::BitmapData data (texture, juce::Image::BitmapData::readOnly);
            const auto* px = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (i, j));
            const auto expected = referenceSunPixel (i, j, k.size, wheel.getClock(), k.activity, k.viewMode, wave, 0.0);

            // Premultiplied, as the reference computes it.
            const int tolerance = k.size == 40 ? 0 : 2;
            ASSERT_NEAR ((int) px->getAlpha(), (int) expected.getAlpha(), tolerance) << i << ", " << j;
            ASSERT_NEAR ((int) px->getRed(), (int) expected.getRed(), tolerance + 1) << i << ", " << j;
            ASSERT_NEAR ((int) px->getGreen(), (int) expected.getGreen(), tolerance + 1) << i << ", " << j;
            ASSERT_NEAR ((int) px->getBlue(), (int) expected.getBlue(), tolerance + 1) << i << ", " << j;
            ++checked;
        }
    }

    EXPECT_EQ (checked, k.size * k.size);
}

INSTANTIATE_TEST_SUITE_P (Modes, SunTexture, ::testing::Values (
    TextureCase { "smooth_calm", 0, 0.0f, 96 },
    TextureCase { "smooth_stormy", 2, 1.2f, 96 },
    TextureCase { "dithered", 1, 0.3f, 40 },
    TextureCase { "dithered_wave", 3, 0.5f, 40 }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (SunTexture, IsMadeEverySecondTickAndNotWhileAPhotographShows)
{
    SkyWheel wheel;
    wheel.setSize (340, 340);
    wheel.setViewMode (0);

    auto snapshot = [&] { return wheel.getSunTexture().createCopy(); };
    wheel.tick();   // none yet: made at once
    ASSERT_TRUE (wheel.getSunTexture().isValid());
    auto previous = snapshot();

    const bool renewed[] = { true, false, true, false, true };

    for (bool expected : renewed)
    {
        wheel.tick();
        const auto now = snapshot();
        EXPECT_EQ (paintprobe::countChanged (now, previous, now.getBounds(), 0) > 0, expected);
        previous = now;
    }

    // With a photograph, modes 0 and 2 show it and make no texture ...
    juce::Image photo (juce::Image::RGB, 64, 64, true);
    wheel.setSunImage (photo);

    for (int mode : { 0, 2 })
    {
        wheel.setViewMode (mode);
        wheel.tick();
        wheel.tick();
        EXPECT_FALSE (wheel.getSunTexture().isValid()) << mode;
    }

    // ... the pixelated modes make theirs all the same.
    wheel.setViewMode (3);
    wheel.tick();
    EXPECT_EQ (wheel.getSunTexture().getWidth(), 40);
}

TEST (WheelAnimation, TheLevelFollowsTheOutputPeakAndFallsSlowly)
{
    SkyWheel wheel;
    float peak = 1.0f;
    wheel.getLevel = [&] { return peak; };

    wheel.tick();
    EXPECT_FLOAT_EQ (wheel.getAnimationLevel(), 1.0f);

    peak = 0.0f;
    wheel.tick();
    EXPECT_FLOAT_EQ (wheel.getAnimationLevel(), 0.93f);

    // -24 dB is half way up the 48 dB range.
    peak = std::pow (10.0f, -24.0f / 20.0f);
    for (int i = 0; i < 60; ++i)
        wheel.tick();
    EXPECT_NEAR (wheel.getAnimationLevel(), 0.5f, 1e-4f);

    peak = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 200; ++i)
        wheel.tick();
    EXPECT_NEAR (wheel.getAnimationLevel(), 0.0f, 1e-4f);
}

TEST (WheelAnimation, ParticlesComeFourATimeUpToTheWindsDensity)
{
    SkyWheel wheel;
    wheel.setSize (340, 340);
    auto sky = spreadSky();
    wheel.setSkyState (sky, fullPartials(), silentWaveform());

    for (int tick = 1; tick <= 8; ++tick)
    {
        wheel.tick();
        EXPECT_EQ ((int) wheel.getParticles().size(), std::min (4 * tick, 20)) << tick;
    }

    // The list is reserved once and never grows past 140.
    sky.solarWindDensity = 50.0f;
    sky.solarWindSpeed = 900.0f;
    sky.kp = 9.0f;
    wheel.setSkyState (sky, fullPartials(), silentWaveform());
    const auto* storage = wheel.getParticles().data();
    size_t most = 0;

    for (int tick = 0; tick < 400; ++tick)
    {
        wheel.tick();
        most = std::max (most, wheel.getParticles().size());

        for (const auto& p : wheel.getParticles())
        {
            ASSERT_LE (p.age, p.life);
            ASSERT_TRUE (p.x >= -20.0f && p.x <= 360.0f && p.y >= -20.0f && p.y <= 360.0f);
        }
    }

    EXPECT_LE (most, 140u);
    EXPECT_GT (most, 60u);
    EXPECT_EQ (wheel.getParticles().data(), storage);

    // They leave from the Sun.
    SkyWheel fresh;
    fresh.setSize (340, 340);
    fresh.setSkyState (spreadSky(), fullPartials(), silentWaveform());
    fresh.tick();
    const auto sun = fresh.bodyPosition (0, SkyWheel::bodyCircleRadius * 340.0f);

    for (const auto& p : fresh.getParticles())
        EXPECT_LT (juce::Point<float> (p.x, p.y).getDistanceFrom (sun), 2.0f);
}

TEST (WheelAnimation, ViewModesAreClampedAndDropTheTexture)
{
    SkyWheel wheel;
    EXPECT_EQ (wheel.getViewMode(), 1);

    wheel.tick();
    ASSERT_TRUE (wheel.getSunTexture().isValid());

    wheel.setViewMode (7);
    EXPECT_EQ (wheel.getViewMode(), 3);
    EXPECT_FALSE (wheel.getSunTexture().isValid());

    wheel.setViewMode (-2);
    EXPECT_EQ (wheel.getViewMode(), 0);
}

} // namespace

//==============================================================================
// A frame repaints the animated parts where they were and where they are; a
// window that keeps its picture from those partial paints shows what a whole
// paint of the wheel shows, in every look of the sun disc and at both pixel
// densities, under the stormiest sky (aurora, a full wind of particles, the
// flare ring).
namespace
{
// The wheel in a window, at a pixel density: 2 puts it inside a holder that
// scales it, as the editor's canvas does on a large window.
struct WheelInWindow
{
    explicit WheelInWindow (int scale, int size = 340)
    {
        wheel.setSize (size, size);
        holder.setSize (size * scale, size * scale);
        holder.addAndMakeVisible (wheel);
        wheel.setTransform (juce::AffineTransform::scale ((float) scale));
        window = std::make_unique<HeadlessWindow> (holder);
    }

    SkyWheel wheel;
    juce::Component holder;
    std::unique_ptr<HeadlessWindow> window;
};

AstroState stormySky()
{
    auto sky = spreadSky();
    sky.solarWindSpeed = 1500.0f;
    sky.solarWindDensity = 30.0f;
    sky.bz = -25.0f;
    sky.kp = 9.0f;
    sky.sunspotNumber = 150.0f;
    sky.xrayFluxLong = 1e-3f;
    sky.cloudCover = 40.0f;
    return sky;
}

// The stormy sky with a loud output and a waveform, in a look.
void showStormySky (SkyWheel& wheel, int mode)
{
    wheel.getLevel = [] { return 0.4f; };
    SkyWheel::Waveform wave {};
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = 0.6f * std::sin ((float) i * 0.07f);
    wheel.setSkyState (stormySky(), fullPartials(), wave);
    wheel.setViewMode (mode);
}
} // namespace

TEST (WheelFrames, PartialPaintsKeepTheWholePictureInEveryLookAtBothDensities)
{
    paintprobe::ScopedTheme night (true);

    for (int scale : { 1, 2 })
    {
        for (int mode : { 0, 1, 2, 3 })
        {
            SCOPED_TRACE ("view mode " + std::to_string (mode) + " at scale " + std::to_string (scale));
            WheelInWindow w (scale);
            auto& wheel = w.wheel;
            wheel.stopTimer();
            showStormySky (wheel, mode);

            w.window->paintRequestedAreas();
            const auto whole = juce::Rectangle<int> (0, 0, 340 * scale, 340 * scale);

            for (int frame = 0; frame < 45; ++frame)
            {
                wheel.tick();
                const auto painted = w.window->paintRequestedAreas();

                // After the first frame (the space weather came in with the
                // sky), only parts of the wheel.
                if (frame > 1)
                {
                    std::int64_t area = 0;
                    for (const auto& r : painted)
                        area += (std::int64_t) r.getWidth() * r.getHeight();

                    EXPECT_LT (area, (std::int64_t) whole.getWidth() * whole.getHeight()) << "frame " << frame;
                }
            }

            EXPECT_TRUE (paintprobe::samePicture (w.window->getPicture(), paintprobe::paint (*w.window)));
        }
    }
}

// The particles fly apart over the whole wheel: on a large wheel at twice
// the density a frame repaints the cells their dots touch, not a box round
// them all, and the window's picture stays whole. Where a repaint's edge
// cuts through a dot on its right, the renderer's edge table, held to the
// clip's bounds, puts the dot's edge a 256th of a pixel inside the cut: the
// pixel there takes up to a level of coverage less than in a whole paint,
// and where dots spawned at one point still overlap at the cut, their
// levels add. The pictures are compared as stored, premultiplied: to the
// bit where no dot reaches, and within a level for each dot whose pixels
// reach a pixel.
namespace
{
::testing::AssertionResult sameButForTheDotsEdges (const juce::Image& a, const juce::Image& b,
                                                   const std::vector<SkyWheel::WindParticle>& dots, int scale)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat() || a.getFormat() != juce::Image::ARGB)
        return ::testing::AssertionFailure() << "pictures of different sizes or formats";

    // How many dots reach each pixel: a dot's pixels are the square its
    // paint holds the clip to.
    const int width = a.getWidth();
    std::vector<int> allowed ((size_t) (width * a.getHeight()), 0);

    for (const auto& dot : dots)
    {
        const auto pixels = (juce::Rectangle<float> (dot.x - 0.8f, dot.y - 0.8f, 1.6f, 1.6f)
                                 .getSmallestIntegerContainer().expanded (1) * scale).getIntersection (a.getBounds());

        for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
            for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                ++allowed[(size_t) (y * width + x)];
    }

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    int differing = 0, largest = 0;
    juce::Point<int> first;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < width; ++x)
            for (int channel = 0; channel < 4; ++channel)
            {
                const int d = std::abs ((int) pa.getLinePointer (y)[4 * x + channel] - (int) pb.getLinePointer (y)[4 * x + channel]);

                if (d > allowed[(size_t) (y * width + x)])
                {
                    if (differing++ == 0)
                        first = { x, y };

                    largest = std::max (largest, d);
                }
            }

    if (differing == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << differing << " bytes differ by more than their dots allow, by up to " << largest
                                         << ", the first at " << first.toString() << " where "
                                         << allowed[(size_t) (first.y * width + first.x)] << " dots reach";
}
} // namespace

TEST (WheelFrames, ALargeWheelsFramesRepaintTheParticlesCellsAndKeepTheWholePicture)
{
    paintprobe::ScopedTheme night (false);
    WheelInWindow w (2, 850);
    auto& wheel = w.wheel;
    wheel.stopTimer();
    wheel.getLevel = [] { return 0.3f; };
    wheel.setSkyState (stormySky(), fullPartials(), silentWaveform());
    w.window->paintRequestedAreas();

    // Up to a full wind of particles spread over the wheel.
    for (int frame = 0; frame < 90; ++frame)
        wheel.tick();

    w.window->paintRequestedAreas();
    std::int64_t largest = 0;

    for (int frame = 0; frame < 12; ++frame)
    {
        wheel.tick();
        std::int64_t area = 0;

        for (const auto& r : w.window->paintRequestedAreas())
            area += (std::int64_t) r.getWidth() * r.getHeight();

        largest = std::max (largest, area);
    }

    EXPECT_GT (wheel.getParticles().size(), 100u);
    // (A box round the particles covered nearly all of it.)
    EXPECT_LT (largest, (std::int64_t) 1700 * 1700 * 3 / 5);
    EXPECT_TRUE (sameButForTheDotsEdges (w.window->getPicture(), paintprobe::paint (*w.window), wheel.getParticles(), 2));
}

TEST (WheelFrames, AStillSkyLeavesTheChartAloneAndChangingTheSpaceWeatherRepaintsTheWholeWheel)
{
    paintprobe::ScopedTheme night (true);
    WheelInWindow w (1);
    auto& wheel = w.wheel;
    wheel.stopTimer();
    wheel.setSkyState (stormySky(), fullPartials(), silentWaveform());
    w.window->paintRequestedAreas();
    const int redraws = wheel.getBackgroundRedrawCount();

    for (int frame = 0; frame < 10; ++frame)
    {
        wheel.setSkyState (stormySky(), fullPartials(), silentWaveform());
        wheel.tick();
        const auto painted = w.window->paintRequestedAreas();

        std::int64_t area = 0;
        for (const auto& r : painted)
            area += (std::int64_t) r.getWidth() * r.getHeight();

        if (frame > 0)
        {
            EXPECT_LT (area, 340 * 340) << "frame " << frame;
        }
    }

    EXPECT_EQ (wheel.getBackgroundRedrawCount(), redraws);

    // A calmer sun: the particles, the aurora and the disc's rings change.
    auto calmer = stormySky();
    calmer.kp = 3.0f;
    wheel.setSkyState (calmer, fullPartials(), silentWaveform());
    wheel.tick();
    EXPECT_EQ (w.window->paintRequestedAreas().getBounds(), wheel.getBounds());
}

// On its own ground the wheel keeps the chart with the corona laid over it
// from its second paint on, and lays the chart again and the corona over
// the particles that fly through it: a frame drawn so is the picture the
// same frame drawn afresh shows (the chart drawn again first, so that the
// next paint lays the chart and the corona one by one), to the bit, in the
// pixelated and the smooth look at both densities.
TEST (WheelFrames, OnItsGroundTheKeptChartUnderTheCoronaShowsWhatDrawingAfreshShows)
{
    paintprobe::ScopedTheme night (true);

    for (float scale : { 1.0f, 2.0f })
    {
        for (int mode : { 1, 0 })
        {
            SCOPED_TRACE ("view mode " + std::to_string (mode) + " at scale " + std::to_string (scale));
            SkyWheel wheel;
            wheel.setSize (340, 340);
            showStormySky (wheel, mode);
            wheel.setOpaqueGround (true);

            // The wind's particles in flight, many of them through the
            // corona round the body they start from.
            for (int i = 0; i < 40; ++i)
                wheel.tick();

            paintprobe::paintScaled (wheel, scale);
            const int redraws = wheel.getBackgroundRedrawCount();
            juce::Image kept;

            for (int frame = 0; frame < 3; ++frame)
            {
                wheel.tick();
                kept = paintprobe::paintScaled (wheel, scale);
            }

            EXPECT_EQ (wheel.getBackgroundRedrawCount(), redraws) << "the frames kept the chart";

            wheel.sendLookAndFeelChange();
            const auto afresh = paintprobe::paintScaled (wheel, scale);
            EXPECT_EQ (wheel.getBackgroundRedrawCount(), redraws + 1);
            EXPECT_TRUE (paintprobe::samePicture (kept, afresh, 0));
        }
    }
}

// The smooth sun's texture is stretched again into the disc's kept layer on
// every second tick, that layer cleared only where the stretch lays pixels:
// after frames of that, the disc shows what a wheel stretching it once into
// a clear layer shows. (Only the disc's inside is compared: the particles
// beneath its edge fly at random.)
TEST (WheelFrames, TheSmoothSunStretchedAgainIntoItsKeptLayerShowsWhatAFreshOneShows)
{
    paintprobe::ScopedTheme night (true);

    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE ("scale " + std::to_string (scale));
        SkyWheel framed, fresh;

        for (auto* wheel : { &framed, &fresh })
        {
            wheel->setSize (340, 340);
            showStormySky (*wheel, 0);
            wheel->setOpaqueGround (true);
        }

        for (int i = 0; i < 40; ++i)
            framed.tick();

        paintprobe::paintScaled (framed, scale);
        juce::Image kept;

        for (int frame = 0; frame < 7; ++frame)
        {
            framed.tick();
            kept = paintprobe::paintScaled (framed, scale);
        }

        for (int i = 0; i < 47; ++i)
            fresh.tick();

        const auto once = paintprobe::paintScaled (fresh, scale);

        // The square inside the disc, less its breathing edge and the rings.
        const float half = (SkyWheel::sunDiscRadius * 340.0f - 4.0f) / std::sqrt (2.0f);
        const auto inside = juce::Rectangle<float> (170.0f - half, 170.0f - half, 2.0f * half, 2.0f * half)
                                .transformedBy (juce::AffineTransform::scale (scale))
                                .getSmallestIntegerContainer();
        EXPECT_TRUE (paintprobe::samePicture (kept.getClippedImage (inside), once.getClippedImage (inside), 0));
    }
}

//==============================================================================
// A frame that repaints the one rectangle round its areas leaves out the
// corners of that rectangle that no area reaches and that lie outside the
// wheel's outermost ring: the bands it asks for hold every area, lie apart
// within the rectangle, and every pixel they leave out lies outside the ring.
TEST (WheelFrames, TheBandsOfAFramesRectangleHoldEveryAreaAndLeaveOutOnlyEmptyCornersOutsideTheRing)
{
    using Rect = juce::Rectangle<int>;
    const juce::Point<float> centre { 170.0f, 170.0f };
    const float reach = 172.0f;

    struct Case
    {
        const char* name;
        Rect all;
        std::vector<Rect> parts, cells;
        int cornersLeftOut;
    };

    const std::vector<Case> cases {
        { "the whole square, particles nowhere near its corners", { 0, 0, 340, 340 },
          { { 70, 70, 200, 200 }, { 40, 8, 260, 12 }, { 8, 40, 12, 260 } }, { { 0, 160, 24, 24 }, { 316, 160, 24, 24 }, { 160, 316, 24, 24 } }, 4 },
        { "a particle in the top left corner", { 0, 0, 340, 340 },
          { { 70, 70, 200, 200 } }, { { 0, 0, 24, 24 }, { 316, 316, 24, 24 }, { 316, 0, 24, 24 }, { 0, 316, 24, 24 } }, 0 },
        { "two particles in opposite corners", { 0, 0, 340, 340 },
          { { 70, 70, 200, 200 } }, { { 0, 0, 24, 24 }, { 316, 316, 24, 24 }, { 0, 160, 24, 24 }, { 316, 160, 24, 24 } }, 2 },
        { "a rectangle well within the ring", { 85, 85, 203, 203 },
          { { 85, 85, 170, 170 } }, { { 264, 264, 24, 24 } }, 0 },
        { "corners of different sizes", { 0, 0, 340, 340 },
          { { 70, 70, 200, 200 } }, { { 30, 0, 24, 24 }, { 0, 300, 24, 24 }, { 316, 150, 24, 24 }, { 150, 316, 24, 24 } }, 4 },
        { "an empty rectangle", {}, {}, {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::RectangleList<int> parts;
        for (const auto& r : c.parts)
            parts.add (r);

        const auto bands = SkyWheel::bandsWithoutEmptyCorners (c.all, parts, c.cells, centre, reach);

        juce::RectangleList<int> covered;
        std::int64_t area = 0;

        for (std::size_t i = 0; i < bands.size(); ++i)
        {
            EXPECT_TRUE (c.all.contains (bands[i])) << bands[i].toString();
            area += (std::int64_t) bands[i].getWidth() * bands[i].getHeight();
            covered.add (bands[i]);

            // Top to bottom, meeting on whole rows.
            if (i > 0)
                EXPECT_LE (bands[i - 1].getBottom(), bands[i].getY());
        }

        EXPECT_EQ (covered.getBounds(), c.all);

        for (const auto& r : c.parts)
            EXPECT_TRUE (covered.containsRectangle (r)) << "part " << r.toString();

        for (const auto& r : c.cells)
            EXPECT_TRUE (covered.containsRectangle (r.getIntersection (c.all))) << "cell " << r.toString();

        // What is left out lies outside the ring, in the corners.
        juce::RectangleList<int> leftOut (c.all);
        leftOut.subtract (covered);
        std::int64_t leftOutArea = 0;

        for (const auto& r : leftOut)
            leftOutArea += (std::int64_t) r.getWidth() * r.getHeight();

        EXPECT_EQ (area + leftOutArea, (std::int64_t) c.all.getWidth() * c.all.getHeight()) << "the bands overlap";

        for (const auto& r : leftOut)
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                {
                    const float dx = juce::jmax (0.0f, (float) x - centre.x, centre.x - (float) (x + 1));
                    const float dy = juce::jmax (0.0f, (float) y - centre.y, centre.y - (float) (y + 1));
                    ASSERT_GE (dx * dx + dy * dy, reach * reach) << "pixel " << x << ", " << y << " lies within the ring";
                }

        int corners = 0;
        for (const auto& p : { c.all.getTopLeft(), c.all.getTopRight().translated (-1, 0), c.all.getBottomLeft().translated (0, -1),
                               c.all.getBottomRight().translated (-1, -1) })
            if (! c.all.isEmpty() && ! covered.containsPoint (p))
                ++corners;

        EXPECT_EQ (corners, c.cornersLeftOut);
    }
}

// The texture's colours eight at a time are the ones worked out one at a
// time, for shades across the ramp and at its stops (and past its ends, and
// not finite), at fades from clear to whole.
TEST (SunNoise, ARowOfColoursIsItsPixelsOneByOne)
{
    std::vector<float> shades;

    for (int k = 0; k <= 4000; ++k)
        shades.push_back ((float) k / 4000.0f);

    for (const float stop : { 0.0f, 0.3f, 0.55f, 0.78f, 1.0f })
        shades.insert (shades.end(), { std::nextafter (stop, -1.0f), stop, std::nextafter (stop, 2.0f) });

    shades.insert (shades.end(), { -0.2f, -0.0f, 1.7f, std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() });

    for (const float fade : { 0.0f, 1.0f / 255.0f, 0.5f, 0.73f, 1.0f })
    {
        for (size_t from = 0; from < shades.size(); from += 96)
        {
            const int n = (int) std::min<size_t> (96, shades.size() - from);
            std::array<float, 96> fades;
            fades.fill (fade);
            std::array<juce::uint32, 96> row {};
            SkyWheel::sunColourRow (shades.data() + from, fades.data(), row.data(), n);

            for (int i = 0; i < n; ++i)
            {
                const auto colour = SkyWheel::sunTextureColour (shades[from + (size_t) i]);
                juce::PixelARGB expected;
                expected.setARGB ((juce::uint8) juce::roundToInt (255.0f * fade), (juce::uint8) juce::roundToInt (colour.getRed() * fade),
                                  (juce::uint8) juce::roundToInt (colour.getGreen() * fade),
                                  (juce::uint8) juce::roundToInt (colour.getBlue() * fade));
                ASSERT_EQ (row[(size_t) i], expected.getNativeARGB()) << "shade " << shades[from + (size_t) i] << " at fade " << fade;
            }
        }
    }
}
