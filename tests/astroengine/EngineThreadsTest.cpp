#include "tests/astroengine/EngineTestSupport.h"
#include "tests/sky/SkyFixtures.h"
#include "tests/support/AllocationCounter.h"

#include "world/PlaceSearch.h"
#include "world/SkyDerivations.h"

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace
{
// A sky of the present as a sample would make it.
AstroState presentSky (const AstroEngine& engine)
{
    AstroState s;
    s.skyTimeUtcMs = s.fetchTimeUtcMs = juce::Time::currentTimeMillis();
    s.latitude = engine.latitude.load();
    s.longitude = engine.longitude.load();
    s.locationName = engine.getPlaceName();
    computeSky (s);
    s.solarWindSpeed = 612.0f;
    s.kp = 6.0f;
    s.isLiveWeather = true;
    fillFeedDefaults (s);
    return s;
}
} // namespace

// Every post the engine makes finds out on delivery whether the engine still
// exists; one delivered after the engine is gone does nothing.
TEST (EngineThreads, PostsDeliveredAfterTheEngineIsGoneDoNothing)
{
    struct Received { int states = 0, names = 0, quakes = 0; };

    const struct
    {
        const char* what;
        std::function<void (EngineProbe&)> post;   // run on a thread of its own
        int Received::* counter;
    } posts[] = {
        { "restored sky", [] (EngineProbe& e) { AstroState s; s.skyTimeUtcMs = utcMs (1990, 1, 1); e.restoreSky (s); }, &Received::states },
        { "place name",   [] (EngineProbe& e) { e.postPlaceName (true, "Lisbon", false); },                              &Received::names },
        { "quake events", [] (EngineProbe& e) { e.postQuakeEvents ({ { 5.5f, 1.25f } }); },                             &Received::quakes },
    };

    for (auto& p : posts)
    {
        for (bool destroyFirst : { false, true })
        {
            Received received;
            auto engine = std::make_unique<EngineProbe>();
            engine->onState = [&] (const AstroState&) { ++received.states; };
            engine->onPlaceName = [&] (bool, const juce::String&) { ++received.names; };
            engine->onQuakeEvents = [&] (const AstroEngine::QuakeEvents&) { ++received.quakes; };

            std::thread worker ([&] { p.post (*engine); });
            worker.join();

            if (destroyFirst)
                engine.reset();

            pumpPosted();

            EXPECT_EQ (received.*(p.counter), destroyFirst ? 0 : 1) << p.what << (destroyFirst ? " after destruction" : "");
            EXPECT_EQ (received.states + received.names + received.quakes, received.*(p.counter)) << p.what;
        }
    }
}

// Requests raised before the thread looks are served once.
TEST (EngineThreads, ThreePlaceNameRequestsGiveOnePass)
{
    AstroEngine engine;
    EngineLog log;
    log.attach (engine);
    auto& names = log.names;

    engine.requestPlaceName();
    engine.requestPlaceName();
    engine.requestPlaceName();
    engine.start();

    ASSERT_TRUE (pumpUntil ([&] { return names.size() >= 1; }));

    // A later request names the place the engine holds by then; a second
    // pass left over from the first three would come before it.
    engine.relocate (-1.29, 36.82, "Nairobi", false);
    const auto statesBefore = log.states.size();
    engine.requestPlaceName();
    ASSERT_TRUE (pumpUntil ([&] { return names.size() >= 2; }));
    pumpPosted();

    // Each position is named from the atlas.
    const juce::String nairobi ("Nairobi, Nairobi County, Kenya");
    ASSERT_EQ (names.size(), 2u);
    EXPECT_EQ (names[0], std::make_pair (true, describePosition (51.4779, 0.0)));
    EXPECT_EQ (names[1], std::make_pair (true, nairobi));
    EXPECT_EQ (engine.getState().locationName, nairobi);
    EXPECT_EQ (engine.getPlaceName(), nairobi);
    // Naming a place hands no new snapshot over.
    EXPECT_EQ (log.states.size(), statesBefore);
}

TEST (EngineThreads, PlaceSearchThatFindsNothingReportsItAndLeavesThePlace)
{
    AstroEngine engine;
    EngineLog log;
    log.attach (engine);
    auto& answers = log.names;
    engine.start();

    engine.requestGeocode ("Qxzvw Hrrk");
    ASSERT_TRUE (pumpUntil ([&] { return ! answers.empty(); }));

    EXPECT_EQ (answers[0], std::make_pair (false, juce::String()));
    EXPECT_EQ (engine.getPlaceName(), "Greenwich");
    EXPECT_DOUBLE_EQ (engine.latitude.load(), 51.4779);
    EXPECT_TRUE (log.states.empty());
}

// A sample takes seconds; the user may choose a moment meanwhile. The sample
// must then not put the present back over the chosen sky. The worker below
// stands in for the engine's thread and stops inside its sample until the
// test has done what the case names.
TEST (EngineThreads, ChosenMomentIsNeverReplacedByASampleThatWasUnderWay)
{
    const auto chosen = utcMs (1815, 6, 18, 11, 30);

    AstroState saved;
    saved.skyTimeUtcMs = utcMs (1969, 7, 20, 20, 17);
    computeSky (saved);

    const struct
    {
        const char* what;
        std::function<void (AstroEngine&)> meanwhile;
        bool stored;
        int32_t status;
        juce::String line;
    } cases[] = {
        { "nothing",       [] (AstroEngine&) {},                                  true,  AstroEngine::online,      "sampled 12:00 UTC" },
        { "a chosen moment", [&] (AstroEngine& e) { e.setSkyTime (chosen); },      false, AstroEngine::fixedMoment, "sky of 18 Jun 1815 11:30 UTC" },
        { "a restored sky", [&] (AstroEngine& e) { e.restoreSky (saved); },        false, AstroEngine::fixedMoment, "restored sky of 20 Jul 1969 20:17 UTC" },
        { "going live again", [] (AstroEngine& e) { e.goLive(); },                 false, AstroEngine::sampling,    "not sampled yet" },
    };

    for (auto& c : cases)
    {
        EngineProbe engine;
        EngineLog log;
        log.attach (engine);

        std::promise<void> began, resume;
        bool stored = false;

        std::thread sampler ([&]
        {
            const auto ticket = engine.beginPresentSky (true);
            const auto sky = presentSky (engine);
            began.set_value();
            resume.get_future().wait();
            stored = engine.storePresentSky (sky, AstroEngine::online, "sampled 12:00 UTC", 50, ticket);
        });

        began.get_future().wait();
        EXPECT_EQ (engine.getStatusText(), "sampling the sky...") << c.what;
        c.meanwhile (engine);
        resume.set_value();
        sampler.join();
        pumpPosted();

        EXPECT_EQ (stored, c.stored) << c.what;
        EXPECT_EQ (engine.status.load(), c.status) << c.what;
        EXPECT_EQ (engine.getStatusLine(), c.line) << c.what;

        const auto s = engine.getState();
        EXPECT_EQ (s.isLiveWeather, c.stored) << c.what;
        int32_t glide = 0;
        EXPECT_EQ (publishedSignals (engine, glide), signalsOf (s)) << c.what;

        // The owner ends with the sky the engine holds.
        if (c.stored || ! log.states.empty())
        {
            ASSERT_FALSE (log.states.empty()) << c.what;
            EXPECT_EQ (log.states.back().toJson(), s.toJson()) << c.what;
        }
    }
}

TEST (EngineThreads, SkyOfThePresentBegunWhileAMomentIsShownIsDropped)
{
    EngineProbe engine;
    engine.setSkyTime (utcMs (2012, 12, 21));
    const auto line = engine.getStatusLine();

    const auto ticket = engine.beginPresentSky (true);
    EXPECT_EQ (engine.status.load(), AstroEngine::fixedMoment);

    // Even when the sky follows the present again by the time it is stored.
    engine.followsNow = true;
    EXPECT_FALSE (engine.storePresentSky (presentSky (engine), AstroEngine::online, "sampled 1:00 UTC", 50, ticket));
    EXPECT_EQ (engine.getStatusLine(), line);
    EXPECT_EQ (engine.getSkyTime(), utcMs (2012, 12, 21));
}

// A snapshot stored off the message thread reaches the owner by a post. If the
// message thread stores a newer one before that post arrives, the older one
// is not handed over after it.
TEST (EngineThreads, OwnerNeverReceivesAnOlderSkyAfterANewerOne)
{
    EngineProbe engine;
    EngineLog log;
    log.attach (engine);

    std::thread worker ([&] { engine.storeAndNotify (presentSky (engine), "sampled 8:00 UTC", 50); });
    worker.join();

    engine.setSkyTime (utcMs (1492, 10, 12));
    pumpPosted();

    ASSERT_EQ (log.states.size(), 1u);
    EXPECT_EQ (log.states[0].skyTimeUtcMs, utcMs (1492, 10, 12));

    // Posts that arrive in order are all handed over.
    log.states.clear();
    std::thread twoInARow ([&]
    {
        auto a = presentSky (engine);
        engine.storeAndNotify (a, "sampled 8:01 UTC", 50);
        a.skyTimeUtcMs += 60000;
        engine.storeAndNotify (a, "live 8:02 UTC", 5000);
    });
    twoInARow.join();
    pumpPosted();

    ASSERT_EQ (log.states.size(), 2u);
    EXPECT_LT (log.states[0].skyTimeUtcMs, log.states[1].skyTimeUtcMs);
    EXPECT_EQ (log.states[1].toJson(), engine.getState().toJson());
}

// The audio thread copies the stored snapshot when it sees a new version of
// the signals, so the snapshot must be in place before its version appears.
// The test holds the engine lock, so that a store cannot complete: while it
// waits, no new version may be announced.
TEST (EngineThreads, SnapshotIsStoredBeforeTheVersionThatAnnouncesIt)
{
    EngineProbe engine;
    const auto version = engine.getFeatureVersion();

    AstroState next;
    next.skyTimeUtcMs = utcMs (2030, 1, 1);

    std::thread publisher;
    bool announcedEarly = false;

    {
        const juce::ScopedLock sl (engine.engineLock);
        publisher = std::thread ([&] { engine.storeAndNotify (next, "sampled 0:00 UTC", 50); });

        // A faulty order would announce the version at once; give it the
        // chance to show.
        for (int i = 0; i < 40 && ! announcedEarly; ++i)
        {
            juce::Thread::sleep (5);
            announcedEarly = engine.getFeatureVersion() != version;
        }
    }

    publisher.join();
    EXPECT_FALSE (announcedEarly);
    EXPECT_EQ (engine.getFeatureVersion(), version + 1);
    EXPECT_EQ (engine.getSkyTime(), next.skyTimeUtcMs);
}

// The audio thread's copy: the same snapshot as getState, nothing allocated
// once the destination has room for every aspect, and no wait when another
// thread holds the lock.
TEST (EngineThreads, AudioThreadCopyNeverWaitsAndAllocatesNothing)
{
    EngineProbe engine;
    engine.relocate (64.15, -21.94, "Reykjavik", false);
    ASSERT_GT (engine.getState().aspects.size(), 0);

    AstroState copy;
    copy.aspects.ensureStorageAllocated (36);

    for (int i = 0; i < 3; ++i)
    {
        ScopedAllocationCount heap;
        ASSERT_TRUE (engine.tryCopyState (copy));
        EXPECT_EQ (heap.allocations(), 0);
    }
    EXPECT_EQ (copy.toJson(), engine.getState().toJson());
    EXPECT_EQ (engine.getState().aspects.size(), copy.aspects.size());

    std::promise<void> holding, release;
    std::thread holder ([&]
    {
        const juce::ScopedLock sl (engine.engineLock);
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();

    AstroState untouched;
    EXPECT_FALSE (engine.tryCopyState (untouched));
    EXPECT_EQ (untouched.locationName, "Greenwich");

    release.set_value();
    holder.join();
    EXPECT_TRUE (engine.tryCopyState (untouched));
    EXPECT_EQ (untouched.locationName, "Reykjavik");
}
