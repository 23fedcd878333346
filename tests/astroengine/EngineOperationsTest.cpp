/*
 * These tests call the engine's operations from the test's own thread and read back what each one
 * leaves behind: the snapshot, the status, the flags and the published signals. The expected sky
 * is often built beside the engine with the same helper functions, so a mismatch points at how the
 * engine combines them. Apart from the one test that calls start, the engine's thread never runs,
 * so a raised sample request stays raised until an operation drops it. EngineLog gathers the
 * callbacks, and the glide and version read with the signals show how a change was published.
 */
#include "tests/astroengine/EngineTestSupport.h"
#include "tests/sky/SkyFixtures.h"

#include "world/CivilDate.h"
#include "world/DegreeMath.h"
#include "world/PlanetPositions.h"
#include "world/SkyDerivations.h"

#include <cmath>
#include <limits>
#include <thread>

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Compares through the saved text, so two missing values (NaN) count as equal, which == on the
// floats would deny. Houses, tide and field are not in that text; a test that cares about them
// compares them separately.
bool sameSky (const AstroState& a, const AstroState& b)
{
    return a.toJson() == b.toJson();
}
} // namespace

TEST (EngineOperations, AfterConstructionTheModeledPresentAtGreenwichIsPublishedOnce)
{
    // The engine reads the clock itself, so the test can only bracket the moment. Both bounds are
    // inclusive, because construction may finish within one millisecond.
    const auto before = juce::Time::currentTimeMillis();
    AstroEngine engine;
    const auto after = juce::Time::currentTimeMillis();

    EXPECT_EQ (engine.getStatusText(), "not sampled yet");
    EXPECT_EQ (engine.status.load(), AstroEngine::notSampled);
    EXPECT_EQ (engine.getPlaceName(), "Greenwich");
    EXPECT_TRUE (engine.followsNow.load());

    const auto s = engine.getState();
    EXPECT_GE (s.skyTimeUtcMs, before);
    EXPECT_LE (s.skyTimeUtcMs, after);
    EXPECT_EQ (s.fetchTimeUtcMs, s.skyTimeUtcMs);
    EXPECT_DOUBLE_EQ (s.latitude, 51.4779);
    EXPECT_DOUBLE_EQ (s.longitude, 0.0);
    EXPECT_EQ (s.locationName, "Greenwich");
    EXPECT_FALSE (s.isLiveWeather);
    EXPECT_FLOAT_EQ (s.solarWindSpeed, 400.0f);
    EXPECT_FLOAT_EQ (s.cloudCover, 20.0f);
    // The modeled sunspot number depends on the moment, so it is worked out from the snapshot's
    // own time and not written as a literal.
    EXPECT_FLOAT_EQ (s.sunspotNumber, modeledSunspotNumber (s.skyTimeUtcMs));

    // No place is set here: the comparison relies on a default AstroState already standing at
    // Greenwich with the engine's starting coordinates.
    AstroState expected;
    expected.skyTimeUtcMs = expected.fetchTimeUtcMs = s.skyTimeUtcMs;
    computeSky (expected);
    applyModeledWeather (expected);
    EXPECT_TRUE (sameSky (s, expected));

    // The glide starts at 0 so that the check for 50 proves readFeatures wrote it. Version 1 means
    // that construction published exactly one set of signals.
    int32_t glide = 0;
    EXPECT_EQ (engine.getFeatureVersion(), 1);
    EXPECT_EQ (publishedSignals (engine, glide), signalsOf (s));
    EXPECT_EQ (glide, 50);
}

// The engine's thread starts only when its owner says so, after the owner has
// set the callbacks its results reach.
TEST (EngineOperations, ThreadRunsOnlyOnceItsOwnerStartsIt)
{
    AstroEngine engine;
    EXPECT_FALSE (engine.isThreadRunning());

    engine.onState = [] (const AstroState&) {};
    engine.start();
    EXPECT_TRUE (engine.isThreadRunning());
    EXPECT_EQ (engine.getThreadName(), "AstroFetch");

    engine.shutdown();
    EXPECT_FALSE (engine.isThreadRunning());
    // Shutdown also empties the callback, so the engine no longer holds whatever the owner
    // captured in it.
    EXPECT_FALSE (engine.onState);
}

TEST (EngineOperations, RelocateFinishesTheSkyForTheNewPlaceAtTheSameMoment)
{
    AstroEngine engine;
    EngineLog log;
    log.attach (engine);
    const auto before = engine.getState();
    const auto version = engine.getFeatureVersion();

    engine.relocate (-33.87, 151.21, "Sydney", false);

    const auto s = engine.getState();
    // No message loop has run since the call, so on the message thread relocate must hand the
    // snapshot over before it returns.
    ASSERT_EQ (log.states.size(), 1u);
    EXPECT_TRUE (sameSky (log.states[0], s));
    EXPECT_EQ (engine.getPlaceName(), "Sydney");
    EXPECT_EQ (engine.getStatusLine(), "relocated to Sydney");
    // A move rewrites the status line but not the status code, because no sample has been taken.
    EXPECT_EQ (engine.status.load(), AstroEngine::notSampled);

    EXPECT_EQ (s.skyTimeUtcMs, before.skyTimeUtcMs);
    EXPECT_DOUBLE_EQ (s.latitude, -33.87);
    EXPECT_DOUBLE_EQ (s.longitude, 151.21);
    EXPECT_EQ (s.locationName, "Sydney");
    // Solar wind is carried over from the old snapshot, while rain and quake rumble are expected
    // at fixed values after a move, whatever the earlier place had.
    EXPECT_FLOAT_EQ (s.solarWindSpeed, before.solarWindSpeed);
    EXPECT_EQ (s.isLiveWeather, before.isLiveWeather);
    EXPECT_FLOAT_EQ (s.rainHere, 0.0f);
    EXPECT_FLOAT_EQ (s.quakeRumble, 0.0f);
    EXPECT_FLOAT_EQ (s.quakeRumbleBright, 0.3f);

    // Same positions, seen from the other side of the Earth.
    AstroState expected = before;
    // Starting from a copy of the old snapshot keeps its planet positions; finishSky then redoes
    // only what follows from them, the moment and the place.
    expected.latitude = -33.87;
    expected.longitude = 151.21;
    finishSky (dayNumber (expected.skyTimeUtcMs), expected);

    for (int b = 0; b < AstroState::numBodies; ++b)
    {
        // Exact equality is deliberate: the natural longitudes do not depend on the place and must
        // pass through a move unchanged.
        EXPECT_EQ (s.naturalLongDeg[b], before.naturalLongDeg[b]) << b;
        EXPECT_DOUBLE_EQ (s.altitudeDeg[b], expected.altitudeDeg[b]) << b;
    }
    // Guards the loop above, which would also pass if both the engine and finishSky ignored the
    // new place.
    EXPECT_NE (s.altitudeDeg[0], before.altitudeDeg[0]);
    EXPECT_DOUBLE_EQ (s.ascendantDeg, expected.ascendantDeg);

    int32_t glide = 0;
    // One move publishes once. Its glide of 30 differs from the 50 used at construction.
    EXPECT_EQ (engine.getFeatureVersion(), version + 1);
    EXPECT_EQ (publishedSignals (engine, glide), signalsOf (s));
    EXPECT_EQ (glide, 30);
}

TEST (EngineOperations, CommittedMoveAsksForASampleOnlyWhileTheSkyFollowsThePresent)
{
    // All four combinations of the two flags; only following together with commit may raise a
    // request.
    const struct { bool following; bool commit; bool sampleAsked; } cases[] = {
        { true,  true,  true },
        { true,  false, false },
        { false, true,  false },
        { false, false, false },
    };

    for (auto& c : cases)
    {
        // A fresh engine for each case, since a request raised by one case would still be standing
        // in the next.
        AstroEngine engine;
        // Choosing a moment is what makes the engine stop following the present.
        if (! c.following)
            engine.setSkyTime (utcMs (2001, 1, 1));

        engine.relocate (48.85, 2.35, "Paris", c.commit);

        EXPECT_EQ (engine.sampleRequested.load(), c.sampleAsked) << c.following << c.commit;
        EXPECT_EQ (engine.followsNow.load(), c.following) << c.following << c.commit;
        EXPECT_DOUBLE_EQ (engine.getState().latitude, 48.85);
    }
}

TEST (EngineOperations, RelocateOffTheMessageThreadMovesOnlyThePlace)
{
    AstroEngine engine;
    EngineLog log;
    log.attach (engine);
    const auto before = engine.getState();
    const auto version = engine.getFeatureVersion();

    // The join comes before the pump, so anything the call might have posted is already queued and
    // would be delivered before the checks.
    std::thread host ([&] { engine.relocate (35.68, 139.69, "Tokyo", true); });
    host.join();
    pumpPosted();

    EXPECT_EQ (engine.getPlaceName(), "Tokyo");
    EXPECT_DOUBLE_EQ (engine.latitude.load(), 35.68);
    EXPECT_DOUBLE_EQ (engine.longitude.load(), 139.69);
    // The place and the snapshot now disagree on purpose: the engine's latitude is 35.68 while the
    // snapshot still shows Greenwich.
    EXPECT_TRUE (sameSky (engine.getState(), before));
    EXPECT_EQ (engine.getFeatureVersion(), version);
    // No request is raised although the move was committed and the sky follows the present, the
    // very case that asks for a sample on the message thread.
    EXPECT_FALSE (engine.sampleRequested.load());
    EXPECT_TRUE (log.states.empty());
}

TEST (EngineOperations, BodyOffsetsAreKeptWithinPlusMinus180)
{
    // Stored offsets lie above -180 and up to and including 180. So 190 becomes 190 - 360 = -170,
    // while -180 and 540 both become 180.
    const struct { double past; double stored; } cases[] = {
        { 190.0, -170.0 },
        { 180.0, 180.0 },
        { -180.0, 180.0 },
        { -190.0, 170.0 },
        { 540.0, 180.0 },
        { 30.0, 30.0 },
        { 0.0, 0.0 },
    };

    // A sky whose Mars stands at exactly 100 degrees, so that every longitude
    // below is exactly so many degrees past it.
    const int body = 4;
    AstroState saved;
    saved.skyTimeUtcMs = utcMs (2003, 8, 27);
    computeSky (saved);
    // Set after computeSky, which would overwrite it. Whole degrees keep the sums exact: 100 + 190
    // = 290, and 290 - 100 is 190 again, so the stored offset can be compared with EXPECT_EQ.
    saved.naturalLongDeg[body] = 100.0;

    AstroEngine engine;
    engine.restoreSky (saved);
    const auto start = engine.getState();
    // The rest of the test depends on restoreSky keeping the given longitude and not working it
    // out anew from the date.
    ASSERT_EQ (start.naturalLongDeg[body], 100.0);

    for (auto& c : cases)
    {
        // Offsets are taken against the natural longitude, so that bending
        // twice in a row does not add up.
        engine.setBodyLongitude (body, start.naturalLongDeg[body] + c.past);
        EXPECT_EQ (engine.bodyOffsetDeg[body].load(), c.stored) << c.past;

        const auto s = engine.getState();
        EXPECT_EQ (s.bodyOffsetDeg[body], c.stored) << c.past;
        // The shown longitude is wrapped to 0..360. For -190 the request is 100 - 190 = -90, shown
        // as 270, and the stored offset 170 leads to the same 270.
        EXPECT_NEAR (s.eclLongDeg[body], wrapDegrees360 (start.naturalLongDeg[body] + c.past), 1.0e-9) << c.past;
        EXPECT_EQ (s.naturalLongDeg[body], start.naturalLongDeg[body]);
    }
}

TEST (EngineOperations, OffsetChangesRecomputeTheSkyAndKeepTheStatusLine)
{
    AstroEngine engine;
    EngineLog log;
    log.attach (engine);
    // The place is the one the engine already has; the move serves to set a status line that the
    // offset changes below must leave alone.
    engine.relocate (51.4779, 0.0, "Greenwich", false);
    const auto greenwich = engine.getState();
    // Refers into the local copy, not into the engine, so it still holds the unbent longitudes
    // after the changes below.
    const auto& natural = greenwich.naturalLongDeg;

    engine.setBodyLongitude (0, natural[0] + 90.0);
    engine.setBodyLongitude (1, natural[1] - 45.0);

    int32_t glide = 0;
    auto s = engine.getState();
    EXPECT_EQ (engine.getStatusLine(), "relocated to Greenwich");
    EXPECT_EQ (publishedSignals (engine, glide), signalsOf (s));
    EXPECT_EQ (glide, 20);
    // The phase follows the bent longitudes: Moon minus Sun, wrapped, as a fraction of a turn.
    // These offsets shrink the angle by 135 degrees, so a natural 180 would become 45 and the
    // phase 0.125.
    EXPECT_NEAR (s.moonPhase, (float) (wrapDegrees360 (s.eclLongDeg[1] - s.eclLongDeg[0]) / 360.0), 1.0e-6f);

    // A body index outside 0..8 does nothing at all.
    const auto version = engine.getFeatureVersion();
    const auto count = log.states.size();
    for (int outside : { 9, -1 })
    {
        engine.resetBodyOffset (outside);
        engine.setBodyLongitude (outside, 10.0);
        EXPECT_FALSE (engine.seekBodyLongitude (outside, 10.0));
    }
    EXPECT_EQ (engine.getFeatureVersion(), version);
    EXPECT_EQ (log.states.size(), count);

    engine.resetBodyOffset (0);
    s = engine.getState();
    EXPECT_EQ (engine.bodyOffsetDeg[0].load(), 0.0);
    // Only close to -45, because the offset was found by subtracting the natural longitude from a
    // sum that may have been rounded.
    EXPECT_NEAR (engine.bodyOffsetDeg[1].load(), -45.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (s.eclLongDeg[0], natural[0]);

    engine.resetAllBodyOffsets();
    s = engine.getState();
    for (int b = 0; b < AstroState::numBodies; ++b)
    {
        EXPECT_EQ (engine.bodyOffsetDeg[b].load(), 0.0) << b;
        EXPECT_DOUBLE_EQ (s.eclLongDeg[b], natural[b]) << b;
    }
    EXPECT_EQ (engine.getStatusLine(), "relocated to Greenwich");
    // One snapshot for resetBodyOffset and one for resetAllBodyOffsets, which clears all bodies in
    // a single step and not one by one.
    EXPECT_EQ (log.states.size(), count + 2);
}

TEST (EngineOperations, ChosenMomentShowsItsSkyWithModeledWeather)
{
    AstroEngine engine;
    EngineLog log;
    log.attach (engine);
    engine.relocate (40.71, -74.01, "New York", false);
    // An offset set before the moment changes, to show that it is carried into the chosen sky.
    engine.setBodyLongitude (5, engine.getState().naturalLongDeg[5] + 10.0);

    const auto midnight1900 = utcMs (1900, 1, 1);
    const auto before = juce::Time::currentTimeMillis();
    engine.setSkyTime (midnight1900);

    const auto s = engine.getState();
    EXPECT_EQ (engine.getStatusLine(), "sky of 1 Jan 1900 0:00 UTC");
    EXPECT_EQ (engine.getStatusText(), "sky of 1 Jan 1900 0:00 UTC");
    EXPECT_EQ (engine.status.load(), AstroEngine::fixedMoment);
    EXPECT_FALSE (engine.followsNow.load());
    EXPECT_EQ (engine.getSkyTime(), midnight1900);

    EXPECT_EQ (s.skyTimeUtcMs, midnight1900);
    // The two times part here: the sky's moment is in 1900, while the fetch time is the present.
    EXPECT_GE (s.fetchTimeUtcMs, before);
    EXPECT_EQ (s.locationName, "New York");
    EXPECT_FLOAT_EQ (s.sunspotNumber, modeledSunspotNumber (midnight1900));
    EXPECT_FALSE (s.isLiveWeather);

    AstroState expected;
    expected.skyTimeUtcMs = midnight1900;
    expected.latitude = 40.71;
    expected.longitude = -74.01;
    // Taken from the engine and not written as 10.0, since rounding may have left it slightly off
    // and the longitudes below are compared closely.
    expected.bodyOffsetDeg[5] = engine.bodyOffsetDeg[5].load();
    computeSky (expected);
    for (int b = 0; b < AstroState::numBodies; ++b)
    {
        EXPECT_DOUBLE_EQ (s.eclLongDeg[b], expected.eclLongDeg[b]) << b;
        EXPECT_DOUBLE_EQ (s.altitudeDeg[b], expected.altitudeDeg[b]) << b;
    }

    int32_t glide = 0;
    EXPECT_EQ (publishedSignals (engine, glide), signalsOf (s));
    EXPECT_EQ (glide, 30);
    // Must stop the test when the log is empty, because back() on an empty vector is undefined.
    ASSERT_FALSE (log.states.empty());
    EXPECT_TRUE (sameSky (log.states.back(), s));
}

TEST (EngineOperations, MomentsAreWrittenInTheProlepticGregorianCalendar)
{
    // Minutes are padded to two digits, but hours, days and years are not, as in 9:05. The value
    // -1 is one millisecond before 1970 and must round down to 23:59 of the day before; rounding
    // toward zero would give 0:00 on 1 January.
    const struct { int64_t ms; const char* moment; const char* time; } cases[] = {
        { utcMs (1776, 7, 4, 12, 0),        "4 Jul 1776 12:00",  "12:00" },
        { utcMs (1900, 1, 1),               "1 Jan 1900 0:00",   "0:00" },
        { utcMs (1900, 2, 28) + 86400000,   "1 Mar 1900 0:00",   "0:00" },  // 1900 has no leap day
        { utcMs (2000, 2, 28) + 86400000,   "29 Feb 2000 0:00",  "0:00" },  // 2000 has one
        { utcMs (1, 1, 1),                  "1 Jan 1 0:00",      "0:00" },
        { utcMs (1582, 10, 4, 23, 59),      "4 Oct 1582 23:59",  "23:59" },
        { utcMs (4000, 12, 31, 23, 59),     "31 Dec 4000 23:59", "23:59" },
        { utcMs (2024, 3, 9, 9, 5),         "9 Mar 2024 9:05",   "9:05" },
        { -1,                               "31 Dec 1969 23:59", "23:59" },
        { 0,                                "1 Jan 1970 0:00",   "0:00" },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (AstroEngine::formatMoment (c.ms), c.moment) << c.ms;
        EXPECT_EQ (AstroEngine::formatTimeOfDay (c.ms), c.time) << c.ms;
    }

    // Every day from year 1 to 4000 follows the one before.
    int64_t day = utcMs (1, 1, 1);
    // Pretends that the day before was in December of year 0, so that 1 January of year 1 passes
    // as a new year without a special case.
    int lastDay = 0, lastMonth = 12, lastYear = 0;
    // Failures are counted, since the loop visits about 1.46 million days and a check on each
    // could flood the output.
    int broken = 0;
    for (; day <= utcMs (4000, 12, 31); day += 86400000)
    {
        int y, m, d, h, mi;
        civilFromUtcMillis (day, y, m, d, h, mi);
        // A day may follow in three ways: next day in the same month, first day of the next month,
        // or 1 January after a December.
        const bool next = (y == lastYear && m == lastMonth && d == lastDay + 1)
                       || (y == lastYear && m == lastMonth + 1 && d == 1)
                       || (y == lastYear + 1 && m == 1 && d == 1 && lastMonth == 12);
        broken += (next && h == 0 && mi == 0) ? 0 : 1;
        lastYear = y; lastMonth = m; lastDay = d;
    }
    EXPECT_EQ (broken, 0);
    EXPECT_EQ (lastYear, 4000);
}

TEST (EngineOperations, RestoredSkyKeepsItsOwnValuesAndFallsBackWhereItHasNone)
{
    AstroState saved;
    saved.skyTimeUtcMs = utcMs (1969, 7, 20, 20, 17);
    saved.latitude = 28.57;
    saved.longitude = -80.65;
    saved.locationName = "Cape Canaveral";
    saved.bodyOffsetDeg[2] = 15.0;
    saved.rainHere = 0.25f;
    saved.seismicity = 0.5f;
    computeSky (saved);
    // Nothing from the feeds: every feed value stays missing.
    ASSERT_TRUE (std::isnan (saved.solarWindSpeed));

    AstroEngine engine;
    EngineLog log;
    log.attach (engine);
    // Raises a sample request first, so that the restore has one to drop.
    engine.goLive();
    ASSERT_TRUE (engine.sampleRequested.load());

    // The trip through the text leaves the restored state with only what a saved sky really
    // carries.
    engine.restoreSky (AstroState::fromJson (saved.toJson()));

    const auto s = engine.getState();
    EXPECT_EQ (engine.getStatusLine(), "restored sky of 20 Jul 1969 20:17 UTC");
    EXPECT_EQ (engine.status.load(), AstroEngine::fixedMoment);
    EXPECT_FALSE (engine.followsNow.load());
    EXPECT_FALSE (engine.sampleRequested.load());
    EXPECT_EQ (engine.getPlaceName(), "Cape Canaveral");
    EXPECT_DOUBLE_EQ (engine.latitude.load(), 28.57);
    EXPECT_DOUBLE_EQ (engine.longitude.load(), -80.65);
    EXPECT_DOUBLE_EQ (engine.bodyOffsetDeg[2].load(), 15.0);

    // Missing feed values stay missing in the snapshot. Fallbacks are applied only when the
    // signals are made from it, as the published values below show.
    EXPECT_TRUE (std::isnan (s.solarWindSpeed));
    EXPECT_TRUE (std::isnan (s.cloudCover));
    EXPECT_FLOAT_EQ (s.rainHere, 0.25f);
    EXPECT_FLOAT_EQ (s.seismicity, 0.5f);
    // Houses, tide and field are not in the saved text; they are worked out again.
    EXPECT_EQ (s.house[0], saved.house[0]);
    EXPECT_FLOAT_EQ (s.tide, saved.tide);
    EXPECT_FLOAT_EQ (s.fieldIntensity, saved.fieldIntensity);
    EXPECT_NEAR (s.eclLongDeg[2], wrapDegrees360 (saved.naturalLongDeg[2] + 15.0), 1.0e-9);

    int32_t glide = 0;
    const auto published = publishedSignals (engine, glide);
    EXPECT_EQ (glide, 50);
    EXPECT_NEAR (published[0], 0.2727f, 1.0e-4f);   // "Solar Wind" from its fallback
    EXPECT_NEAR (published[7], 0.3f, 1.0e-6f);      // "Cloud"
    // NaN never equals NaN, so this also proves that no missing feed value reached the signals.
    EXPECT_EQ (published, signalsOf (s));
    // Only the restore handed a snapshot over; goLive merely asks for a sample.
    ASSERT_EQ (log.states.size(), 1u);
    EXPECT_TRUE (sameSky (log.states[0], s));
}

TEST (EngineOperations, ChoosingAMomentDropsAPendingSample)
{
    AstroEngine engine;
    engine.goLive();
    EXPECT_TRUE (engine.followsNow.load());
    EXPECT_TRUE (engine.sampleRequested.load());

    engine.setSkyTime (utcMs (2010, 6, 1));
    EXPECT_FALSE (engine.sampleRequested.load());
    EXPECT_FALSE (engine.followsNow.load());

    engine.goLive();
    EXPECT_TRUE (engine.followsNow.load());
    EXPECT_TRUE (engine.sampleRequested.load());
}

TEST (EngineOperations, StatusTextByStatusCode)
{
    AstroEngine engine;
    engine.relocate (51.5, -0.12, "London", false);
    const juce::String line = "relocated to London";

    // The live flag decides between "live" and "online" when the status is online and makes no
    // difference when offline. While sampling, the status line is not shown at all.
    const struct { int32_t status; bool live; juce::String text; } cases[] = {
        { AstroEngine::notSampled,  false, line },
        { AstroEngine::sampling,    true,  "sampling the sky..." },
        { AstroEngine::online,      true,  "live | " + line },
        { AstroEngine::online,      false, "online | " + line },
        { AstroEngine::offline,     true,  "offline | " + line },
        { AstroEngine::offline,     false, "offline | " + line },
        { AstroEngine::fixedMoment, true,  line },
    };

    for (auto& c : cases)
    {
        // Both values are set directly, so each case tests the text alone without a real sample.
        engine.status = c.status;
        engine.liveMode = c.live;
        EXPECT_EQ (engine.getStatusText(), c.text) << c.status << " " << c.live;
    }
}

TEST (EngineOperations, SeekingABodyMovesTheMomentUntilItStandsThere)
{
    AstroEngine engine;
    engine.setSkyTime (utcMs (2020, 3, 20));
    const auto start = engine.getState();

    // The Sun 30 degrees further on: about a month later.
    ASSERT_TRUE (engine.seekBodyLongitude (0, start.naturalLongDeg[0] + 30.0));
    auto s = engine.getState();
    // The Sun covers about 360 / 365.25 degrees a day, so 30 degrees take about 30.4 days. The
    // margin allows for its uneven speed over the year.
    EXPECT_NEAR ((double) (s.skyTimeUtcMs - start.skyTimeUtcMs) / 86400000.0, 30.5, 1.5);
    // The difference is wrapped because the Sun is near 0 degrees on this date: a plain
    // subtraction could be off by a full turn although the place is right.
    EXPECT_NEAR (wrapDegrees180 (s.naturalLongDeg[0] - start.naturalLongDeg[0] - 30.0), 0.0, 1.0);
    EXPECT_EQ (engine.status.load(), AstroEngine::fixedMoment);
    EXPECT_TRUE (engine.getStatusLine().startsWith ("sky of "));

    // With an offset, the shown longitude is what is sought.
    engine.setBodyLongitude (0, s.naturalLongDeg[0] + 20.0);
    const auto shown = engine.getState().eclLongDeg[0];
    // With an offset of 20, the natural longitude has to advance by only 10. Seeking the natural
    // longitude instead would leave the shown one 20 degrees too far.
    ASSERT_TRUE (engine.seekBodyLongitude (0, shown + 10.0));
    s = engine.getState();
    EXPECT_NEAR (wrapDegrees180 (s.eclLongDeg[0] - shown - 10.0), 0.0, 1.0);

    // A longitude that is no number is never reached: the sky stays.
    const auto kept = engine.getState();
    EXPECT_FALSE (engine.seekBodyLongitude (0, notANumber));
    EXPECT_TRUE (sameSky (engine.getState(), kept));
}
