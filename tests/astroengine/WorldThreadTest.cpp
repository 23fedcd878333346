#include "tests/astroengine/EngineTestSupport.h"
#include "tests/feeds/FeedPaths.h"
#include "tests/feeds/FeedTestSupport.h"
#include "tests/sky/SkyFixtures.h"

#include "world/ForecastCache.h"
#include "world/PlaceSearch.h"
#include "world/QuakeFeed.h"
#include "world/WorldImagery.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
// 9 March 2024 7:05 UTC: the moment the tests' clock shows.
const std::int64_t sampleMoment = utcMs (2024, 3, 9, 7, 5);

const char* const forecastAnswer =
    R"({"type": "Feature", "properties": {"meta": {}, "timeseries": [{"time": "2024-03-09T07:00:00Z",
        "data": {"instant": {"details": {"cloud_area_fraction": 75, "air_temperature": 4}}}}]}})";

// The thread's services, all on one loopback server: space weather, the
// forecast, the quake feed, the sun image and the rain tiles.
class WorldThread : public FeedSettingsGuard
{
protected:
    LoopbackHttpServer server;

    void SetUp() override
    {
        FeedSettingsGuard::SetUp();
        ForecastCache::shared().reset();
        pointEveryFeedAt (server);
    }

    static void pointEveryFeedAt (const LoopbackHttpServer& s)
    {
        for (int row : { FeedTable::spaceWeather, FeedTable::weather, FeedTable::earthquakes,
                         FeedTable::sunPhoto, FeedTable::globalRain })
            pointAt (row, s);
    }

    void TearDown() override
    {
        FeedSettingsGuard::TearDown();
        pointFeedsNowhere();
        ForecastCache::shared().reset();
    }

    // Space weather, the solar cycle and the forecast answer; the X-ray
    // document is missing.
    void serveAnswers()
    {
        server.serve (windPath, R"([{"proton_speed": 612, "proton_density": 7.5}])");
        server.serve (magPath, R"([{"bz_gsm": -4, "bt": 9}])");
        server.serve (kpPath, R"([["time_tag", "Kp"], ["2024-03-09 06:00:00.000", "5.33"]])");
        server.serve (indicesPath, R"([{"ssn": 150, "f10.7": 180}])");
        server.serve (dailyPath, R"([{"flux": 175}])");
        server.serve (forecastPath, forecastAnswer);
    }

    // Starts the engine's own thread with a sample whose retry pause is so
    // long that only a wake ends it within a test; true once the sample's
    // first round of requests is done and the pause begins.
    bool startSampleAwaitingItsRetry (EngineProbe& engine, EngineLog& log)
    {
        log.attach (engine);
        engine.sampleRetryWaitMs = 600000;
        engine.goLive();
        engine.start();
        return pumpUntil ([&] { return server.requestCount (forecastPath) == 1; }, 10000);
    }

    // The plasma, field and K index documents answer with error pages.
    void breakSpaceWeather()
    {
        for (auto* path : { windPath, magPath, kpPath })
            server.serve (path, "<html>busy</html>", 503, "text/html");
    }

    static void expectFeedValuesEqual (const AstroState& a, const AstroState& b, const char* what)
    {
        for (auto field : { &AstroState::solarWindSpeed, &AstroState::solarWindDensity, &AstroState::bz, &AstroState::bt,
                            &AstroState::kp, &AstroState::sunspotNumber, &AstroState::f107, &AstroState::xrayFluxLong,
                            &AstroState::cloudCover, &AstroState::temperature, &AstroState::pressure,
                            &AstroState::precipitation, &AstroState::cape, &AstroState::windSpeed10m })
        {
            ASSERT_TRUE (std::isfinite (b.*field)) << what;
            EXPECT_EQ (a.*field, b.*field) << what;
        }
    }
};

// An engine for passes the test runs itself, on the test's own (message)
// thread, at a moment the test sets.
struct SteppedEngine
{
    std::int64_t now = sampleMoment;
    EngineProbe engine;
    EngineLog log;

    SteppedEngine()
    {
        engine.wallClock = [this] { return now; };
        engine.sampleRetryWaitMs = 0;
        log.attach (engine);
    }

    void pass()
    {
        engine.runPass();
        pumpPosted();
    }
};
} // namespace

// A sample that reaches no service models the sky: the values stay those of
// the stored sky (the modeled start-up sky's cloud cover of 20, not the
// default of 30), after one retry.
TEST_F (WorldThread, SampleWithoutAnswersIsModeledFromThePreviousValues)
{
    const struct { const char* what; std::function<void()> cutOff; bool reachesServer; } cases[] = {
        { "nothing listens",    [] { pointFeedsNowhere(); },  false },
        { "error pages",        [] {},                        true },
        { "feeds switched off", [] { setFeedMask (0); },      false },
    };

    for (auto& c : cases)
    {
        server.clearRecord();
        ForecastCache::shared().reset();
        pointEveryFeedAt (server);
        setFeedMask (255);
        c.cutOff();

        SteppedEngine stepped;
        auto& engine = stepped.engine;
        const auto before = engine.getState();
        ASSERT_EQ (before.cloudCover, 20.0f);

        engine.goLive();
        stepped.pass();

        const auto s = engine.getState();
        EXPECT_EQ (engine.status.load(), AstroEngine::offline) << c.what;
        EXPECT_EQ (engine.getStatusText(), "offline | no network (firewall?) - modeled sample 7:05 UTC") << c.what;
        EXPECT_FALSE (s.isLiveWeather) << c.what;
        EXPECT_EQ (s.skyTimeUtcMs, sampleMoment) << c.what;
        EXPECT_EQ (s.fetchTimeUtcMs, sampleMoment) << c.what;
        expectFeedValuesEqual (s, before, c.what);

        ASSERT_EQ (stepped.log.states.size(), 1u) << c.what;
        EXPECT_EQ (stepped.log.states[0].toJson(), s.toJson()) << c.what;
        int32_t glide = 0;
        EXPECT_EQ (publishedSignals (engine, glide), signalsOf (s)) << c.what;
        EXPECT_EQ (glide, 50) << c.what;

        // One retry of the space weather; no solar cycle after a retry that
        // brought nothing; then the imagery with its images.
        EXPECT_EQ (server.requestCount (windPath), c.reachesServer ? 2 : 0) << c.what;
        EXPECT_EQ (server.requestCount (indicesPath), c.reachesServer ? 1 : 0) << c.what;
        EXPECT_EQ (server.requestCount (sunImagePath), c.reachesServer ? 1 : 0) << c.what;
        EXPECT_EQ (server.requestCount(), c.reachesServer ? 4 + 2 + 1 + 4 + 6 : 0) << c.what;
    }
}

// What the services answer goes into the sample; what they leave out keeps
// the stored value, and the merged sky is complete.
TEST_F (WorldThread, AnsweredSampleIsOnlineWithTheFetchedValues)
{
    serveAnswers();
    SteppedEngine stepped;
    auto& engine = stepped.engine;
    const auto before = engine.getState();

    engine.relocate (48.86, 2.35, "Paris", false);
    engine.goLive();
    stepped.pass();

    const auto s = engine.getState();
    EXPECT_EQ (engine.getStatusText(), "online | sampled 7:05 UTC");
    EXPECT_TRUE (s.isLiveWeather);
    EXPECT_EQ (s.locationName, "Paris");
    EXPECT_EQ (s.latitude, 48.86);
    EXPECT_EQ (s.solarWindSpeed, 612.0f);
    EXPECT_EQ (s.bz, -4.0f);
    EXPECT_FLOAT_EQ (s.kp, 5.33f);
    EXPECT_EQ (s.sunspotNumber, 150.0f);
    EXPECT_EQ (s.f107, 175.0f);
    EXPECT_EQ (s.cloudCover, 75.0f);
    EXPECT_EQ (s.temperature, 4.0f);
    EXPECT_EQ (s.xrayFluxLong, before.xrayFluxLong);
    EXPECT_EQ (s.pressure, before.pressure);

    // Answered at once: no retry.
    EXPECT_EQ (server.requestCount (windPath), 1);
    EXPECT_EQ (server.requests().back().path, rainTilePath + juce::String ("1/1.png"));
}

// The retry's pause ends as soon as a request comes in; the retry then runs,
// and the request is served by the next pass.
TEST_F (WorldThread, RequestEndsTheRetryWaitAtOnce)
{
    EngineProbe engine;
    EngineLog log;
    ASSERT_TRUE (startSampleAwaitingItsRetry (engine, log));

    // The request that started the sample does not end its pause.
    juce::Thread::sleep (300);
    EXPECT_EQ (server.requestCount (windPath), 1);
    EXPECT_EQ (engine.getStatusText(), "sampling the sky...");

    // The retry finds answers: the solar cycle is asked for again.
    serveAnswers();
    engine.requestPlaceName();

    ASSERT_TRUE (pumpUntil ([&] { return ! log.states.empty() && ! log.names.empty(); }, 10000));
    EXPECT_EQ (server.requestCount (windPath), 2);
    EXPECT_EQ (server.requestCount (indicesPath), 2);
    EXPECT_EQ (engine.status.load(), AstroEngine::online);
    EXPECT_TRUE (engine.getStatusLine().startsWith ("sampled "));
    EXPECT_TRUE (log.states[0].isLiveWeather);
    EXPECT_EQ (log.states[0].solarWindSpeed, 612.0f);
    EXPECT_EQ (log.names[0].second, describePosition (51.4779, 0.0));
    engine.shutdown();
}

// Live refreshes come at least 55 s apart by the wall clock; the first
// answered one and every tenth after it fetch the images, and a refresh
// nobody answered is shown but neither counts nor fetches imagery.
TEST_F (WorldThread, LiveRefreshCadenceAndImages)
{
    serveAnswers();
    SteppedEngine stepped;
    auto& engine = stepped.engine;
    const auto first = engine.getState();
    engine.liveMode = true;

    std::vector<int> imageRefreshes;    // answered refreshes that fetched the sun image
    int answered = 0;

    for (int attempt = 1; attempt <= 12; ++attempt)
    {
        const bool unanswered = attempt == 4;

        if (unanswered)
            breakSpaceWeather();
        else
            serveAnswers();

        // Just short of the spacing: nothing happens.
        stepped.now = sampleMoment + (attempt - 1) * 55000 - 1;
        server.clearRecord();
        const auto statesBefore = stepped.log.states.size();

        if (attempt > 1)
        {
            stepped.pass();
            EXPECT_EQ (server.requestCount(), 0) << attempt;
            EXPECT_EQ (stepped.log.states.size(), statesBefore) << attempt;
        }

        stepped.now += 1;
        stepped.pass();

        ASSERT_EQ (stepped.log.states.size(), statesBefore + 1) << attempt;
        const auto s = engine.getState();
        EXPECT_EQ (s.skyTimeUtcMs, stepped.now) << attempt;
        EXPECT_EQ (engine.getStatusLine(), "live " + AstroEngine::formatTimeOfDay (stepped.now) + " UTC") << attempt;
        EXPECT_EQ (engine.status.load(), unanswered ? AstroEngine::offline : AstroEngine::online) << attempt;
        EXPECT_EQ (s.isLiveWeather, ! unanswered) << attempt;
        EXPECT_EQ (server.requestCount (quakeFeedPath), unanswered ? 0 : 1) << attempt;

        // The solar cycle is not fetched; the start-up sky's stays.
        EXPECT_EQ (server.requestCount (indicesPath), 0) << attempt;
        EXPECT_EQ (s.sunspotNumber, first.sunspotNumber) << attempt;

        int32_t glide = 0;
        EXPECT_EQ (publishedSignals (engine, glide), signalsOf (s)) << attempt;

        if (! unanswered)
        {
            ++answered;
            EXPECT_EQ (s.solarWindSpeed, 612.0f) << attempt;

            if (server.requestCount (sunImagePath) > 0)
                imageRefreshes.push_back (answered);
        }
        else
        {
            // Nothing answered: the previous refresh's values stay.
            EXPECT_EQ (s.solarWindSpeed, 612.0f) << attempt;
            EXPECT_EQ (glide, 5000) << attempt;
        }
    }

    EXPECT_EQ (answered, 11);
    EXPECT_EQ (imageRefreshes, (std::vector<int> { 1, 11 }));
    EXPECT_EQ (engine.getStatusText(), "live | live 7:15 UTC");

    // The clock set back an hour: the refreshes go on from there.
    stepped.now = sampleMoment - 3600000;
    stepped.pass();
    EXPECT_EQ (engine.getStatusText(), "live | live 6:05 UTC");
}

// The closing wait of a pass: short while nothing is live, longer while live
// refreshes run, none while a request is pending.
TEST (WorldThreadWait, ClosingWaitFollowsLiveModeAndPendingRequests)
{
    EngineProbe engine;
    EXPECT_EQ (engine.passWaitMs(), 2000);

    engine.liveMode = true;
    EXPECT_EQ (engine.passWaitMs(), 5000);

    const struct { const char* what; std::atomic<bool> AstroEngine::* flag; } requests[] = {
        { "sample", &AstroEngine::sampleRequested },
        { "geocode", &AstroEngine::geocodeRequested },
        { "place name", &AstroEngine::placeNameRequested },
        { "imagery", &AstroEngine::imageryRequested },
        { "place atlas", &AstroEngine::placeAtlasRequested },
    };

    for (auto& r : requests)
    {
        (engine.*(r.flag)).store (true);
        EXPECT_EQ (engine.passWaitMs(), 0) << r.what;
        (engine.*(r.flag)).store (false);
    }

    // A chosen moment ends the live refreshes.
    engine.setSkyTime (utcMs (1969, 7, 20, 20, 17));
    EXPECT_EQ (engine.passWaitMs(), 2000);
}

// The editor's request: the thread's next pass loads the place atlas, so
// that the message thread's readers never do; once it is loaded, asking again
// raises nothing.
TEST (WorldThreadAtlas, ThePassLoadsThePlaceAtlasWhenAskedForIt)
{
    ASSERT_EQ (loadedPlaceAtlas(), nullptr) << "each test runs in a process of its own";

    EngineProbe engine;
    engine.requestPlaceAtlas();
    EXPECT_TRUE (engine.placeAtlasRequested.load());
    EXPECT_EQ (loadedPlaceAtlas(), nullptr) << "asking loads nothing";

    std::thread pass ([&engine] { engine.runPass(); });
    pass.join();
    ASSERT_NE (loadedPlaceAtlas(), nullptr);
    EXPECT_FALSE (loadedPlaceAtlas()->places.empty());
    EXPECT_FALSE (engine.placeAtlasRequested.load());
    EXPECT_EQ (loadedPlaceAtlas()->builtSearchIndex(), nullptr) << "the index waits for the first search";

    engine.requestPlaceAtlas();
    EXPECT_FALSE (engine.placeAtlasRequested.load());
}

TEST_F (WorldThread, ChosenMomentStopsLiveRefreshes)
{
    serveAnswers();
    SteppedEngine stepped;
    stepped.engine.liveMode = true;
    stepped.engine.setSkyTime (utcMs (1969, 7, 20, 20, 17));
    stepped.pass();

    EXPECT_EQ (server.requestCount(), 0);
    EXPECT_EQ (stepped.engine.getStatusLine(), "sky of 20 Jul 1969 20:17 UTC");
}

// Switching live mode on is seen within one short wait of the thread.
TEST (WorldThreadLive, SwitchingLiveModeOnTakesEffectOnTheNextPass)
{
    AstroEngine engine;
    engine.start();
    ASSERT_TRUE (pumpUntil ([&] { return engine.imageryVersion.load() >= 1; }));

    engine.liveMode = true;
    ASSERT_TRUE (pumpUntil ([&] { return engine.getStatusLine().startsWith ("live "); }, 5000));
    EXPECT_EQ (engine.status.load(), AstroEngine::offline);
    EXPECT_TRUE (engine.getStatusText().startsWith ("offline | live "));
}

// A found place moves the engine at once on its thread; the message thread
// then finishes the sky there, asks for a sample, and reports the name.
TEST_F (WorldThread, GeocodeMovesThenRelocatesThenNames)
{
    const auto paris = searchPlaceAtlas ("Paris, France");
    ASSERT_TRUE (paris.found);

    for (bool following : { true, false })
    {
        SteppedEngine stepped;
        auto& engine = stepped.engine;
        std::vector<juce::String> events;
        engine.onState = [&] (const AstroState& s) { events.push_back ("sky at " + s.locationName); };
        engine.onPlaceName = [&] (bool found, const juce::String& name) { events.push_back ((found ? "found " : "not found ") + name); };

        if (! following)
            engine.setSkyTime (utcMs (1900, 1, 1));

        events.clear();
        engine.requestGeocode ("Paris, France");
        engine.runPass();

        // Moved on the thread; nothing delivered yet.
        EXPECT_EQ (engine.latitude.load(), paris.latitude);
        EXPECT_EQ (engine.longitude.load(), paris.longitude);
        EXPECT_EQ (engine.getPlaceName(), paris.displayName);
        EXPECT_TRUE (events.empty());

        pumpPosted();
        EXPECT_EQ (events, (std::vector<juce::String> { "sky at " + paris.displayName, "found " + paris.displayName }));
        EXPECT_EQ (engine.getStatusLine(), "relocated to " + paris.displayName);
        EXPECT_EQ (engine.getState().latitude, paris.latitude);
        EXPECT_EQ (engine.sampleRequested.load(), following) << following;
    }
}

// Naming the position changes the stored name and tells the place plate; the
// owner gets no new sky, but the next one carries the name.
TEST_F (WorldThread, PlaceNameReachesThePlateWithoutANewSky)
{
    SteppedEngine stepped;
    auto& engine = stepped.engine;
    engine.relocate (35.68, 139.69, "somewhere", false);
    const auto states = stepped.log.states.size();
    const auto version = engine.getFeatureVersion();

    engine.requestPlaceName();
    stepped.pass();

    const auto name = describePosition (35.68, 139.69);
    EXPECT_TRUE (name.contains ("Japan")) << name;
    ASSERT_EQ (stepped.log.names.size(), 1u);
    EXPECT_EQ (stepped.log.names[0], std::make_pair (true, name));
    EXPECT_EQ (stepped.log.states.size(), states);
    EXPECT_EQ (engine.getFeatureVersion(), version);
    EXPECT_EQ (engine.getState().locationName, name);
    EXPECT_EQ (engine.getPlaceName(), name);

    pointFeedsNowhere();
    engine.goLive();
    stepped.pass();
    ASSERT_EQ (stepped.log.states.size(), states + 1);
    EXPECT_EQ (stepped.log.states.back().locationName, name);
}

// The user chooses a moment while the thread's sample waits for its retry:
// the sample ends, but the chosen sky stays.
TEST_F (WorldThread, MomentChosenDuringASampleIsKept)
{
    EngineProbe engine;
    EngineLog log;
    ASSERT_TRUE (startSampleAwaitingItsRetry (engine, log));
    serveAnswers();
    engine.setSkyTime (utcMs (1815, 6, 18, 11, 30));
    engine.wake();

    // The sample is done when its imagery step asks for the quake feed.
    ASSERT_TRUE (pumpUntil ([&] { return server.requestCount (quakeFeedPath) == 2; }, 10000));
    pumpPosted();

    EXPECT_EQ (server.requestCount (windPath), 2);
    EXPECT_EQ (engine.status.load(), AstroEngine::fixedMoment);
    EXPECT_EQ (engine.getStatusLine(), "sky of 18 Jun 1815 11:30 UTC");
    EXPECT_EQ (engine.getSkyTime(), utcMs (1815, 6, 18, 11, 30));
    ASSERT_FALSE (log.states.empty());
    EXPECT_EQ (log.states.back().toJson(), engine.getState().toJson());
    engine.shutdown();
}

// The user moves the observer on the map while the thread's sample for the
// old place waits for its retry: that sample is not stored over the move
// (the place would snap back), and a sample of the new place follows in its
// stead though the move asked for none.
TEST_F (WorldThread, PlaceMovedDuringASampleIsKept)
{
    EngineProbe engine;
    EngineLog log;
    ASSERT_TRUE (startSampleAwaitingItsRetry (engine, log));
    serveAnswers();
    engine.relocate (48.86, 2.35, "Paris", false);
    const auto movedAt = log.states.size();
    engine.wake();

    ASSERT_TRUE (pumpUntil ([&] { return engine.status.load() == AstroEngine::online; }, 10000))
        << engine.getStatusText();
    ASSERT_TRUE (pumpUntil ([&] { return server.requestCount (quakeFeedPath) == 3; }, 10000));
    pumpPosted();

    // The forecast was asked for the old place (its retry is held off by the
    // failed request) and then for the new one.
    juce::StringArray forecastTargets;
    for (auto& r : server.requests())
        if (r.path == forecastPath)
            forecastTargets.add (r.target);
    ASSERT_EQ (forecastTargets.size(), 2);
    EXPECT_TRUE (forecastTargets[0].contains ("lat=51.4")) << forecastTargets[0];
    EXPECT_TRUE (forecastTargets[1].contains ("lat=48.86")) << forecastTargets[1];
    const auto s = engine.getState();
    EXPECT_EQ (s.latitude, 48.86);
    EXPECT_EQ (s.longitude, 2.35);
    EXPECT_EQ (s.locationName, "Paris");
    EXPECT_TRUE (s.isLiveWeather);
    EXPECT_EQ (s.cloudCover, 75.0f);

    ASSERT_GT (log.states.size(), movedAt);
    for (auto i = movedAt; i < log.states.size(); ++i)
        EXPECT_EQ (log.states[i].latitude, 48.86) << "state " << i << " of " << log.states.size();

    engine.shutdown();
}

// The owner destroys the engine while its thread waits on a service that
// took the connection and never answers (or in the retry pause): the
// request is given up and the destructor returns at once. Waiting for the
// service would hold it until the request's own time-out (15 s without a
// byte from its start), and the pause until the stop's limit (20 s); the
// test gives it two thirds of the first, however busy the machine.
TEST_F (WorldThread, DestructorReturnsPromptlyWhileAServiceHangs)
{
    constexpr int requestTimeOutMs = 15000;
    const struct
    {
        const char* what;
        const char* hangingPath;    // null: the retry pause
        bool sample, live;
    } cases[] = {
        { "first imagery", quakeFeedPath, false, false },
        { "sample",        windPath,      true,  false },
        { "retry pause",   nullptr,       true,  false },
        { "live refresh",  kpPath,        false, true },
    };

    for (auto& c : cases)
    {
        LoopbackHttpServer hanging;
        pointEveryFeedAt (hanging);
        ForecastCache::shared().reset();

        // Silent for longer than anything that could end the wait but the stop.
        if (c.hangingPath != nullptr)
            hanging.silent (c.hangingPath, 10 * requestTimeOutMs);

        auto engine = std::make_unique<EngineProbe>();
        engine->sampleRetryWaitMs = 10 * requestTimeOutMs;

        if (c.sample)
            engine->goLive();

        engine->liveMode = c.live;
        engine->start();

        // Until the thread sits in the hanging request or the pause.
        const juce::String awaited = c.hangingPath != nullptr ? c.hangingPath : forecastPath;
        ASSERT_TRUE (pumpUntil ([&] { return hanging.requestCount (awaited) >= 1; })) << c.what;
        juce::Thread::sleep (100);

        // Destroyed on a thread of its own, so that a destructor that waits
        // can be told apart from one that returns.
        std::atomic<bool> destroyed { false };
        std::thread owner ([&] { engine.reset(); destroyed.store (true); });
        const auto giveUp = juce::Time::getMillisecondCounterHiRes() + requestTimeOutMs * 2 / 3;
        while (! destroyed.load() && juce::Time::getMillisecondCounterHiRes() < giveUp)
            juce::Thread::sleep (5);
        EXPECT_TRUE (destroyed.load()) << c.what << ": the destructor waited for the service as long as the request would";
        owner.join();

        if (c.hangingPath != nullptr)
        {
            // The request was cancelled, not left behind.
            ASSERT_TRUE (hanging.waitForRequests (hanging.requestCount())) << c.what;

            for (auto& r : hanging.requests())
                EXPECT_TRUE (r.path != c.hangingPath || r.clientHungUp) << c.what;
        }
    }
}
