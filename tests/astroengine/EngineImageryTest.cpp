#include "tests/astroengine/EngineTestSupport.h"
#include "tests/feeds/FeedTestSupport.h"
#include "tests/feeds/ImageryFixtures.h"
#include "tests/sky/SkyFixtures.h"

#include "world/QuakeFeed.h"
#include "world/WorldImagery.h"

#include <cmath>

namespace
{
const juce::String quakePath = quakeFeedPath;
const juce::String sunPath = sunImagePath;

juce::String tilePath (int row, int col)
{
    return juce::String (rainTilePath) + juce::String (row) + "/" + juce::String (col) + ".png";
}

constexpr double tokyoLat = 35.68, tokyoLon = 139.69;

// The engine with the quake feed, the sun image service and the tile service
// on one loopback server, and a record of the events it posts.
class EngineImagery : public FeedSettingsGuard
{
protected:
    LoopbackHttpServer server;
    EngineProbe engine;
    EngineLog log;
    std::vector<AstroEngine::QuakeEvents> posted;

    void SetUp() override
    {
        FeedSettingsGuard::SetUp();
        pointAt (FeedTable::earthquakes, server);
        pointAt (FeedTable::sunPhoto, server);
        pointAt (FeedTable::globalRain, server);

        engine.relocate (tokyoLat, tokyoLon, "Tokyo", false);
        log.attach (engine);
        engine.onQuakeEvents = [this] (const AstroEngine::QuakeEvents& e) { posted.push_back (e); };
    }

    void TearDown() override
    {
        FeedSettingsGuard::TearDown();
        pointFeedsNowhere();
    }

    void serveQuakes (std::initializer_list<FixtureQuake> quakes) { server.serve (quakePath, quakeFeed (quakes)); }

    // The four tiles in their colours; a transparent colour is served as a
    // missing tile.
    void serveTiles (juce::Colour topLeft, juce::Colour topRight, juce::Colour bottomLeft, juce::Colour bottomRight)
    {
        const juce::Colour colours[2][2] = { { topLeft, topRight }, { bottomLeft, bottomRight } };

        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col)
                if (! colours[row][col].isTransparent())
                    server.serveBytes (tilePath (row, col), pngOf (filledImage (256, 256, colours[row][col])), 200, "image/png");
    }

    // One imagery step as the engine's thread takes it, then whatever it
    // posted delivered.
    void refresh (bool withImages)
    {
        engine.fetchImagery (withImages);
        pumpPosted();
    }
};

const auto now = [] { return (std::int64_t) juce::Time::currentTimeMillis(); };
} // namespace

// The first answer only says which quakes were there before the engine
// listened; a quake that is new in a later answer sounds once, louder and
// sooner the nearer it is.
TEST_F (EngineImagery, FirstAnswerPrimesAndLaterNewQuakesSound)
{
    const std::int64_t t = now() - 3600000;
    const FixtureQuake a { 10.0, 10.0, 5.0, t }, b { -30.0, -70.0, 4.0, t + 1 };
    const FixtureQuake here { tokyoLat, tokyoLon, 6.0, t + 2 };
    const FixtureQuake antipode { -tokyoLat, tokyoLon - 180.0, 4.5, t + 3 };
    const FixtureQuake sameTime { 0.0, 0.0, 3.0, t + 2 };   // one event time, one quake

    serveQuakes ({ a, b });
    refresh (false);
    EXPECT_TRUE (posted.empty());
    EXPECT_EQ (engine.getQuakes().quakes.size(), 2u);

    serveQuakes ({ sameTime, a, antipode, b, here });
    refresh (false);

    ASSERT_EQ (posted.size(), 1u);
    ASSERT_EQ (posted[0].size(), 2u);
    EXPECT_FLOAT_EQ (posted[0][0].first, 6.0f);                 // largest first
    EXPECT_NEAR (posted[0][0].second, 0.0f, 1.0e-6f);
    EXPECT_NEAR (posted[0][1].first, 4.5f - 2.0f, 0.002f);
    EXPECT_NEAR (posted[0][1].second, 4.0f, 0.004f);

    // Heard once only.
    refresh (false);
    EXPECT_EQ (posted.size(), 1u);
    // The owner gets no new snapshot from an imagery step.
    EXPECT_TRUE (log.states.empty());
}

TEST_F (EngineImagery, QuakeFirstSeenWhileAnotherMomentIsShownNeverSounds)
{
    const std::int64_t t = now() - 60000;
    const FixtureQuake a { 10.0, 10.0, 5.0, t }, b { 20.0, 20.0, 5.5, t + 1 }, c { 30.0, 30.0, 4.0, t + 2 };

    serveQuakes ({ a });
    refresh (false);

    engine.setSkyTime (utcMs (1969, 7, 20, 20, 17));
    serveQuakes ({ a, b });
    refresh (false);

    engine.goLive();
    refresh (false);
    EXPECT_TRUE (posted.empty());

    serveQuakes ({ a, b, c });
    refresh (false);
    ASSERT_EQ (posted.size(), 1u);
    ASSERT_EQ (posted[0].size(), 1u);
    EXPECT_FLOAT_EQ (posted[0][0].first, 4.0f - 2.0f * (float) (greatCircleKm (tokyoLat, tokyoLon, 30.0, 30.0) / 20000.0));
}

// The place's quake values go into the stored sky and its signals with a slow
// glide; a magnitude no quake has is left out instead of making them NaN.
TEST_F (EngineImagery, QuakeValuesOfThePlaceAreStoredAndPublished)
{
    const double halfGlobe = 6371.0 * juce::MathConstants<double>::pi, farOff = halfGlobe / 1500.0;

    const struct { const char* what; juce::String feed; float activity, rumble, bright; } cases[] = {
        { "no quakes", quakeFeed ({}), 0.0f, 0.0f, 0.3f },
        { "M4 here, now", quakeFeed ({ { tokyoLat, tokyoLon, 4.0, now() } }),
          (float) (std::log10 (1.0 + std::pow (10.0, -1.5)) / 3.0), 0.1368326f, 1.0f },
        { "M5 half the globe away, now", quakeFeed ({ { -tokyoLat, tokyoLon - 180.0, 5.0, now() } }),
          0.1003433f, (float) (std::log10 (1.0 + std::pow (10.0, 1.5) / (1.0 + farOff * farOff)) / 2.2),
          (float) (1.6 / (1.0 + halfGlobe / 800.0)) },
        { "M4 here and an absurd magnitude",
          quakeFeedOf ({ quakeFeature ({ tokyoLat, tokyoLon, 4.0, now() }), quakeFeature ({ tokyoLat, tokyoLon, 1.0e30, now() + 1 }) }),
          (float) (std::log10 (1.0 + std::pow (10.0, -1.5)) / 3.0), 0.1368326f, 1.0f },
    };

    for (auto& c : cases)
    {
        server.serve (quakePath, c.feed);
        const auto versionBefore = engine.getFeatureVersion();
        refresh (false);

        const auto s = engine.getState();
        EXPECT_NEAR (s.seismicity, c.activity, 1.0e-6) << c.what;
        EXPECT_NEAR (s.quakeRumble, c.rumble, 2.0e-4) << c.what;
        EXPECT_NEAR (s.quakeRumbleBright, c.bright, 1.0e-3) << c.what;
        EXPECT_EQ (s.locationName, "Tokyo") << c.what;

        int32_t glide = 0;
        EXPECT_EQ (engine.getFeatureVersion(), versionBefore + 1) << c.what;
        EXPECT_EQ (publishedSignals (engine, glide), signalsOf (s)) << c.what;
        EXPECT_EQ (glide, 5000) << c.what;
    }

    EXPECT_TRUE (log.states.empty());
    EXPECT_EQ (engine.imageryVersion.load(), 4);
}

// With images: the quake feed, the sun image and the four tiles in order;
// the tiles make one world frame. Without: the quake feed alone, and the
// images stay.
TEST_F (EngineImagery, ImagesArriveWithTheFullStepOnly)
{
    juce::Image sun (juce::Image::RGB, 64, 64, true, juce::SoftwareImageType());
    sun.clear (sun.getBounds(), juce::Colours::orange);
    server.serveBytes (sunPath, jpegOf (sun), 200, "image/jpeg");
    serveTiles (juce::Colours::red, juce::Colours::blue, juce::Colours::lime, juce::Colours::transparentBlack);
    serveQuakes ({});

    const auto before = now();
    refresh (true);
    const auto after = now();

    std::vector<juce::String> paths;

    for (auto& r : server.requests())
        paths.push_back (r.path);

    EXPECT_EQ (paths, (std::vector<juce::String> { quakePath, sunPath, tilePath (0, 0), tilePath (1, 0), tilePath (0, 1), tilePath (1, 1) }));

    const auto image = engine.getSunImage();
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 64);

    const auto map = engine.getRainMap();
    ASSERT_TRUE (map.valid);
    ASSERT_EQ (map.frames.size(), 1u);
    ASSERT_EQ (map.frameTimesMs.size(), 1u);
    EXPECT_GE (map.frameTimesMs[0], before);
    EXPECT_LE (map.frameTimesMs[0], after);
    EXPECT_DOUBLE_EQ (map.mercBottom, -juce::MathConstants<double>::pi);
    EXPECT_DOUBLE_EQ (map.mercTop, juce::MathConstants<double>::pi);

    const auto& frame = map.frames[0];
    EXPECT_EQ (frame.getWidth(), 512);
    EXPECT_EQ (frame.getHeight(), 512);
    EXPECT_EQ (frame.getPixelAt (10, 10), juce::Colours::red);
    EXPECT_EQ (frame.getPixelAt (255, 255), juce::Colours::red);
    EXPECT_EQ (frame.getPixelAt (256, 0), juce::Colours::blue);
    EXPECT_EQ (frame.getPixelAt (0, 511), juce::Colours::lime);
    EXPECT_EQ (frame.getPixelAt (400, 400).getAlpha(), 0);      // its tile was missing

    // The place's rain from the frame; the observer's stored with it.
    EXPECT_EQ (engine.rainAtLocation (45.0, -90.0), 1.0f);
    EXPECT_EQ (engine.rainAtLocation (-45.0, 90.0), 0.0f);
    EXPECT_EQ (engine.getState().rainHere, 1.0f);              // Tokyo: top right

    server.clearRecord();
    refresh (false);
    ASSERT_EQ (server.requestCount(), 1);
    EXPECT_EQ (server.requests()[0].path, quakePath);
    EXPECT_EQ (engine.getSunImage(), image);
    EXPECT_EQ (engine.getRainMap().frames[0], frame);
}

// Whatever goes wrong keeps what the last good step brought; the version
// moves on all the same.
TEST_F (EngineImagery, FailedAnswersKeepThePreviousData)
{
    server.serveBytes (sunPath, jpegOf (filledImage (32, 32, juce::Colours::white, juce::Image::RGB)), 200, "image/jpeg");
    serveTiles (juce::Colours::red, juce::Colours::blue, juce::Colours::lime, juce::Colours::white);
    serveQuakes ({ { tokyoLat, tokyoLon, 4.0, now() } });
    refresh (true);

    const auto sun = engine.getSunImage();
    const auto frame = engine.getRainMap().frames[0];
    const auto sky = engine.getState();
    ASSERT_TRUE (sun.isValid());

    const struct { const char* what; std::function<void()> breakFeeds; } failures[] = {
        { "error pages", [&]
          {
              for (auto& path : { quakePath, sunPath, tilePath (0, 0), tilePath (1, 0), tilePath (0, 1), tilePath (1, 1) })
                  server.serve (path, "<html>busy</html>", 503, "text/html");
          } },
        { "answers of the wrong kind", [&]
          {
              server.serve (quakePath, "{\"type\": \"FeatureCollection\"}");
              server.serve (sunPath, "{}");
              const auto photo = jpegOf (filledImage (8, 8, juce::Colours::black, juce::Image::RGB));
              const juce::MemoryBlock cutShort (photo.getData(), 40);

              for (int i = 0; i < 4; ++i)
                  server.serveBytes (tilePath (i / 2, i % 2), cutShort);
          } },
        { "feeds switched off", [&] { setFeedMask (255 & ~(4 | 8 | 16)); } },
    };

    for (auto& f : failures)
    {
        f.breakFeeds();
        const auto versionBefore = engine.getFeatureVersion();
        const auto imageryBefore = engine.imageryVersion.load();
        refresh (true);

        EXPECT_EQ (engine.getSunImage(), sun) << f.what;
        ASSERT_EQ (engine.getRainMap().frames.size(), 1u) << f.what;
        EXPECT_EQ (engine.getRainMap().frames[0], frame) << f.what;
        EXPECT_EQ (engine.getQuakes().quakes.size(), 1u) << f.what;
        EXPECT_EQ (engine.getState().toJson(), sky.toJson()) << f.what;
        EXPECT_EQ (engine.getFeatureVersion(), versionBefore) << f.what;
        EXPECT_EQ (engine.imageryVersion.load(), imageryBefore + 1) << f.what;
    }

    EXPECT_TRUE (posted.empty());
}

// Moving the observer takes the new place's rain and quake values from the
// stored imagery.
// A sun picture or a tile claiming far more pixels than the service sends
// is not taken: the previous sun stays, and the oversized tile's quadrant
// stays empty.
TEST_F (EngineImagery, OversizedPicturesAreNotTaken)
{
    server.serveBytes (sunPath, jpegOf (filledImage (32, 32, juce::Colour (0xff2080c0), juce::Image::RGB)), 200, "image/jpeg");
    refresh (true);
    ASSERT_TRUE (engine.getSunImage().isValid());

    const auto sky = filledImage (4096, 4096, juce::Colours::white, juce::Image::RGB);
    server.serveBytes (sunPath, pngOf (sky), 200, "image/png");
    serveTiles (juce::Colours::blue, juce::Colours::blue, juce::Colours::blue, juce::Colours::transparentBlack);
    server.serveBytes (tilePath (1, 1), pngOf (filledImage (4096, 4096, juce::Colours::blue)), 200, "image/png");
    refresh (true);

    EXPECT_EQ (engine.getSunImage().getWidth(), 32);
    const auto map = engine.getRainMap();
    ASSERT_TRUE (map.valid);
    EXPECT_EQ (map.frames.back().getPixelAt (100, 100).getAlpha(), 255);
    EXPECT_EQ (map.frames.back().getPixelAt (400, 400).getAlpha(), 0);
}

TEST_F (EngineImagery, RelocationReadsThePlaceFromTheImagery)
{
    serveTiles (juce::Colours::transparentBlack, juce::Colours::transparentBlack, juce::Colours::transparentBlack, juce::Colour (0xff000000));
    serveQuakes ({ { -33.9, 18.4, 4.0, now() } });
    refresh (true);

    EXPECT_EQ (engine.getState().rainHere, 0.0f);
    EXPECT_LT (engine.getState().quakeRumble, 0.01f);

    engine.relocate (-33.9, 18.4, "Cape Town", false);
    const auto s = engine.getState();
    EXPECT_NEAR (s.rainHere, 0.49f, 1.0e-6);
    EXPECT_NEAR (s.quakeRumble, 0.137f, 5.0e-4);
    EXPECT_EQ (s.quakeRumbleBright, 1.0f);
    ASSERT_FALSE (log.states.empty());
    EXPECT_NEAR (log.states.back().rainHere, 0.49f, 1.0e-6);
}

// On the engine's own thread: the first step at start primes, a requested
// step reports the new quake to the owner on the message thread, while the
// owner moves the observer and reads the imagery meanwhile.
TEST_F (EngineImagery, TheThreadsStepsReachTheOwner)
{
    const std::int64_t t = now();
    serveTiles (juce::Colours::red, juce::Colours::red, juce::Colours::red, juce::Colours::red);
    serveQuakes ({ { 10.0, 10.0, 5.0, t } });

    const auto busyOwner = [this] (const std::function<bool()>& done)
    {
        return pumpUntil ([&]
        {
            engine.relocate (tokyoLat, tokyoLon, "Tokyo", false);
            const auto map = engine.getRainMap();
            const auto quakes = engine.getQuakes();
            return done();
        }, 10000);
    };

    engine.start();
    ASSERT_TRUE (busyOwner ([this] { return engine.imageryVersion.load() >= 1; }));
    EXPECT_TRUE (engine.getRainMap().valid);
    EXPECT_EQ (engine.getState().rainHere, 1.0f);

    serveQuakes ({ { 10.0, 10.0, 5.0, t }, { tokyoLat, tokyoLon, 3.5, t + 1 } });
    engine.requestImagery();
    ASSERT_TRUE (busyOwner ([this] { return ! posted.empty(); }));

    ASSERT_EQ (posted.size(), 1u);
    ASSERT_EQ (posted[0].size(), 1u);
    EXPECT_FLOAT_EQ (posted[0][0].first, 3.5f);
    engine.shutdown();
}
