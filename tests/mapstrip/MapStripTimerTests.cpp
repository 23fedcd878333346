#include <gtest/gtest.h>

#include <memory>

#include "tests/feeds/FeedTestSupport.h"
#include "tests/feeds/ImageryFixtures.h"
#include "tests/mapstrip/MapStripFixtures.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/toolkit/PaintProbe.h"
#include "toolkit/Theme.h"
#include "views/MapStrip.h"
#include "world/QuakeFeed.h"
#include "world/WorldImagery.h"

using namespace mapfixtures;
using namespace paintprobe;

namespace
{
class MapTimer : public StripOnProcessor {};

void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

// The sky is copied on every twelfth tick (0.48 s), not before.
TEST_F (MapTimer, SkyIsCopiedEveryTwelveTicks)
{
    processor.astro.relocate (-33.87, 151.21, "Sydney", false);
    ASSERT_EQ (strip.getSky().locationName, "Greenwich");

    for (int i = 0; i < 11; ++i)
        strip.tick();

    EXPECT_EQ (strip.getSky().locationName, "Greenwich");
    strip.tick();
    EXPECT_EQ (strip.getSky().locationName, "Sydney");
    EXPECT_DOUBLE_EQ (strip.getSky().latitude, -33.87);
    EXPECT_NEAR (strip.getClock(), 0.48f, 1e-5f);

    // And again twelve ticks later, however long the run.
    processor.astro.relocate (64.15, -21.94, "Reykjavik", false);
    for (int i = 0; i < 11; ++i)
        strip.tick();
    EXPECT_EQ (strip.getSky().locationName, "Sydney");
    strip.tick();
    EXPECT_EQ (strip.getSky().locationName, "Reykjavik");

    for (int i = 0; i < 1200; ++i)
        strip.tick();
    processor.astro.relocate (1.0, 2.0, "Gulf of Guinea", false);
    for (int i = 0; i < 11; ++i)
        strip.tick();
    EXPECT_EQ (strip.getSky().locationName, "Reykjavik");
    strip.tick();
    EXPECT_EQ (strip.getSky().locationName, "Gulf of Guinea");
}

// Rain and quakes are copied when the engine's imagery version moves, and only
// then.
TEST_F (MapTimer, ImageryIsCopiedWhenItsVersionMoves)
{
    const int version = processor.astro.imageryVersion.load();
    strip.quakes = quakeListOf ({ { 1.0, 2.0, 5.0f, 0 } });
    strip.seenImageryVersion = version;

    strip.tick();
    EXPECT_TRUE (strip.getQuakeList().valid);   // nothing new: the strip keeps its copy

    ++processor.astro.imageryVersion;
    strip.tick();
    EXPECT_FALSE (strip.getQuakeList().valid);  // the engine's (still empty) list
    EXPECT_FALSE (strip.getRain().valid);
}

// The timer does nothing while the strip is not on screen.
TEST_F (MapTimer, TimerWorksOnlyWhileShowing)
{
    strip.timerCallback();
    EXPECT_EQ (strip.getClock(), 0.0f);

    {
        HeadlessWindow hidden (strip, false);
        strip.timerCallback();
        EXPECT_EQ (strip.getClock(), 0.0f);
    }

    HeadlessWindow window (strip);
    strip.timerCallback();
    EXPECT_NEAR (strip.getClock(), MapStrip::tickSeconds, 1e-7f);

    // Its own timer runs it at 40 ms.
    pumpFor (400);
    EXPECT_GT (strip.getClock(), 4.0f * MapStrip::tickSeconds);
    EXPECT_LT (strip.getClock(), 12.0f * MapStrip::tickSeconds);
}

//==============================================================================
// Rain and quakes served through the feeds: the engine's thread fetches them
// at its start, the strip copies them on its next tick and draws the frame
// over the map.

namespace
{
juce::String tilePath (int row, int col)
{
    return juce::String (rainTilePath) + juce::String (row) + "/" + juce::String (col) + ".png";
}

class MapImageryFeeds : public FeedSettingsGuard
{
protected:
    LoopbackHttpServer server;
    std::unique_ptr<CorvaneProcessor> processor;
    std::unique_ptr<MapStripProbe> strip;

    void SetUp() override
    {
        FeedSettingsGuard::SetUp();
        pointFeedsNowhere();
        pointAt (FeedTable::earthquakes, server);
        pointAt (FeedTable::globalRain, server);

        // Rain over the western half of the world, north and south: the
        // lower half of the top left tile red (the equator to the ordinate
        // pi / 2, 66.5 degrees north), the bottom left tile blue; none in the
        // east.
        auto northWest = filledImage (256, 256, juce::Colours::transparentBlack);
        northWest.clear ({ 0, 128, 256, 128 }, juce::Colour (0xffff0000));
        server.serveBytes (tilePath (0, 0), pngOf (northWest), 200, "image/png");
        server.serveBytes (tilePath (1, 0), pngOf (filledImage (256, 256, juce::Colour (0xff0000ff))), 200, "image/png");
        server.serve (quakeFeedPath, quakeFeed ({ { 35.0, 140.0, 6.0, nowMs() - 3600000 },
                                                  { -20.0, -70.0, 4.0, nowMs() - 7200000 } }));

        processor = std::make_unique<CorvaneProcessor>();
        strip = std::make_unique<MapStripProbe> (*processor);
        strip->setSize (stripWidth, stripHeight);
    }

    void TearDown() override
    {
        strip.reset();
        processor.reset();
        FeedSettingsGuard::TearDown();
        pointFeedsNowhere();
    }
};
} // namespace

TEST_F (MapImageryFeeds, RainFromTheFeedIsDrawnOverTheMap)
{
    // The version moves once the step has stored what it fetched.
    const auto until = juce::Time::getMillisecondCounter() + 60000;
    while (processor->astro.imageryVersion.load() == 0 && juce::Time::getMillisecondCounter() < until)
        pumpFor (20);

    ASSERT_GT (processor->astro.imageryVersion.load(), 0) << "the engine never stored the imagery it fetched";
    ASSERT_TRUE (processor->astro.getRainMap().valid);

    // Until the tick the strip has nothing to show.
    EXPECT_FALSE (strip->getRain().valid);
    strip->tick();

    ASSERT_TRUE (strip->getRain().valid);
    ASSERT_EQ (strip->getRain().frames.size(), 1u);
    ASSERT_TRUE (strip->getQuakeList().valid);
    EXPECT_EQ (strip->getQuakeList().quakes.size(), 2u);
    EXPECT_TRUE (strip->getStatusText().contains ("2 quakes / 24 h"));
    EXPECT_TRUE (strip->getStatusText().contains ("rain at you (NASA): "));

    // The strip's frame shares the engine's pixels.
    EXPECT_EQ (strip->getRain().frames[0], processor->astro.getRainMap().frames[0]);

    const ScopedTheme theme (false);
    strip->sky.skyTimeUtcMs = utcMs (2024, 3, 20, 12, 10);   // midday over Africa
    strip->sky.kp = 0.0f;
    const auto image = paint (*strip);
    const auto ground = getPalette()[0];
    auto pixelAt = [&] (double lat, double lon) { return image.getPixelAt ((int) strip->lonToX (lon), (int) strip->latToY (lat)); };

    // Open sea in the west at 28 % of the tile's colour, none in the east;
    // the frame's edges lie on the web map's, so the red band ends at 66.5
    // degrees north.
    const auto red = over (ground, juce::Colour (0xffff0000).withAlpha (0.28f));
    EXPECT_TRUE (near (pixelAt (40.0, -40.0), red, 3));
    EXPECT_TRUE (near (pixelAt (58.0, -20.0), red, 3));
    EXPECT_TRUE (near (pixelAt (70.0, -10.0), ground, 2));
    EXPECT_TRUE (near (pixelAt (-40.0, -20.0), over (ground, juce::Colour (0xff0000ff).withAlpha (0.28f)), 3));
    EXPECT_TRUE (near (pixelAt (-20.0, 75.0), ground, 2));

    saveArtifact (image, "mapstrip-rain-day.png");
}

// A tick repaints the pin's pulse, the quakes' ripples and, when its pulse
// shows, the aurora, where they were and where they are; the picture a
// window keeps from those partial paints is what a whole paint shows. The
// next rain frame repaints the whole strip.
TEST_F (MapTimer, TicksRepaintTheMovingPartsAndThePictureStaysWhole)
{
    ScopedTheme day (false);
    HeadlessWindow window (strip);

    strip.sky.kp = 9.0f;
    strip.sky.latitude = 48.0;
    strip.sky.longitude = 11.0;
    strip.quakes = quakeListOf ({ { 35.0, 139.0, 6.8f, nowMs() }, { -20.0, -70.0, 4.1f, nowMs() - 3600000 },
                                  { 61.0, -150.0, 5.2f, nowMs() - 86400000 } });
    strip.seenImageryVersion = processor.astro.imageryVersion.load();
    strip.copyTimer = -1000.0f; // the test's sky, not the engine's

    window.paintRequestedAreas();
    const auto whole = strip.getLocalBounds();
    bool partial = false;

    for (int i = 0; i < 60; ++i)
    {
        strip.tick();
        const auto painted = window.paintRequestedAreas();
        partial = partial || (! painted.isEmpty() && painted.getBounds() != whole);

        std::int64_t area = 0;
        for (const auto& r : painted)
            area += (std::int64_t) r.getWidth() * r.getHeight();

        EXPECT_LT (area, (std::int64_t) whole.getWidth() * whole.getHeight()) << "tick " << i;
    }

    EXPECT_TRUE (partial);
    EXPECT_TRUE (samePicture (window.getPicture(), paint (window)));

    // Two rain frames, 0.6 s each: the change of frame repaints everything.
    strip.rain.valid = true;
    strip.rain.frames = { juce::Image (juce::Image::ARGB, 36, 18, true), juce::Image (juce::Image::ARGB, 36, 18, true) };
    strip.rain.frames[0].setPixelAt (3, 3, juce::Colours::white);
    strip.rain.frames[1].setPixelAt (20, 10, juce::Colours::white);
    strip.rain.mercTop = juce::MathConstants<double>::pi;
    strip.rain.mercBottom = -juce::MathConstants<double>::pi;
    strip.repaint();
    window.paintRequestedAreas();

    bool everything = false;

    for (int i = 0; i < 20; ++i)
    {
        strip.tick();
        const auto painted = window.paintRequestedAreas();
        everything = everything || painted.getBounds() == whole;
    }

    EXPECT_TRUE (everything);
    EXPECT_TRUE (samePicture (window.getPicture(), paint (window)));
}

// With the sky standing still, the ticks repaint the pin's pulse and the
// pulsing ovals by copying the still picture (the ground and the night side)
// and blending the ovals beneath the night side pixel by pixel: no kept
// picture is drawn again, no piece is drawn layer by layer unless a quake's
// ripple reaches into it, and what the screen keeps from those pieces is, to
// the pixel, a whole paint's picture. The winter sky puts the northern oval
// in the polar night, under the hatching, with the pin beside it; the quake
// lies on the equator, away from the ovals (a piece drawn layer by layer
// blends an image's pixels on its left edge at one level more, as the
// renderer does at the start of a run of the clip).
TEST_F (MapTimer, IdleTicksCopyTheStillPictureAndDrawTheMovingPartsOverIt)
{
    struct Case { const char* what; float kp; bool quake; float scale; };

    for (const auto& c : { Case { "offline sky", notANumber, false, 1.0f }, Case { "offline sky", notANumber, false, 2.0f },
                           Case { "Kp 9 and a quake", 9.0f, true, 1.0f }, Case { "Kp 9 and a quake", 9.0f, true, 2.0f } })
    {
        SCOPED_TRACE (juce::String (c.what) + " x" + juce::String (c.scale));

        for (const bool nightTheme : { false, true })
        {
            ScopedTheme theme (nightTheme);
            MapStripProbe idle (processor);
            idle.setSize (stripWidth, stripHeight);
            idle.sky.skyTimeUtcMs = utcMs (2024, 12, 21, 6, 0);
            idle.sky.latitude = 58.0;
            idle.sky.longitude = -95.0;
            idle.sky.kp = c.kp;
            idle.quakes = c.quake ? quakeListOf ({ { 2.0, 20.0, 6.5f, nowMs() } }) : QuakeList {};
            idle.seenImageryVersion = processor.astro.imageryVersion.load();
            idle.copyTimer = -1000.0f; // the test's sky, not the engine's

            const int w = (int) std::lround ((float) stripWidth * c.scale), h = (int) std::lround ((float) stripHeight * c.scale);
            juce::Image screen (juce::Image::ARGB, w, h, true);

            const auto paintInto = [&] (juce::Image& image, const juce::RectangleList<int>& clip)
            {
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (c.scale));

                if (! clip.isEmpty())
                    g.reduceClipRegion (clip);

                idle.paintEntireComponent (g, false);
            };

            paintInto (screen, {});
            idle.tick();
            paintInto (screen, idle.getRequestedPieces());

            const auto before = idle.getPaintCounts();

            for (int i = 0; i < 100; ++i)
            {
                idle.tick();
                const auto pieces = idle.getRequestedPieces();
                ASSERT_FALSE (pieces.isEmpty()) << "tick " << i; // never the whole strip
                paintInto (screen, pieces);
            }

            const auto after = idle.getPaintCounts();
            EXPECT_EQ (after.picturesDrawn, before.picturesDrawn);
            EXPECT_GT (after.piecesFromStill, before.piecesFromStill + 100);

            if (! c.quake)
                EXPECT_EQ (after.piecesLayered, before.piecesLayered);
            else
                EXPECT_GT (after.piecesLayered, before.piecesLayered);

            juce::Image whole (juce::Image::ARGB, w, h, true);
            paintInto (whole, {});
            EXPECT_TRUE (samePicture (screen, whole, 0)) << (nightTheme ? "night" : "day");
        }
    }
}
