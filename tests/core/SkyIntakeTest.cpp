/*
 * Drives the processor's two world intakes, quake events and sky snapshots, and checks what each
 * leaves behind. Quake events go through handleQuakeEvents, which obeys the feed mask, or
 * postWorldEvent, which doesn't, and end as a magnitude and a countdown in samples in a slot of
 * worldEvents. A sky snapshot goes through handleSkyState into the modulation record, the sky
 * wavetable, the generation count and the state tree. The last test enters by the engine's
 * callbacks instead and looks for the same effects.
 */
#include "core/CorvaneProcessor.h"

#include "engine/SkyPartial.h"
#include "world/AstroState.h"
#include "world/SkyDerivations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    // A slot is taken while its countdown is zero or more; a negative one marks it free. Zero must
    // count, since an event due at once is stored with countdown 0.
    int queued (const CorvaneProcessor& p)
    {
        int n = 0;
        for (auto& slot : p.worldEvents.slots)
            n += slot.countdown.load() >= 0 ? 1 : 0;
        return n;
    }

    // The time and place have to be set before computeSky, which works the sky out from them. The
    // same arguments must give the same sky, as the repeated-snapshot check relies on it.
    AstroState skyAt (int64_t utcMs, double latitude, double longitude, const char* name)
    {
        AstroState s;
        s.skyTimeUtcMs = utcMs;
        s.latitude = latitude;
        s.longitude = longitude;
        s.locationName = name;
        computeSky (s);
        return s;
    }

    // Counts the property changes the state tree reports, by name.
    struct PropertyChanges : juce::ValueTree::Listener
    {
        // Kept in order of arrival with repeats, so a comparison covers the order and number of
        // the writes too.
        juce::StringArray names;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override { names.add (id.toString()); }
    };

    constexpr int64_t moment = 1700000000000LL;
}

TEST (WorldEventIntake, QuakeEventsReachTheQueue)
{
    struct Case
    {
        const char* what;
        double preparedRate;              // 0: before prepareToPlay
        AstroEngine::QuakeEvents events;
        int quakeMask;                    // the QUAKE bit of the sky feed mask
        std::vector<int64_t> countdowns;  // of the first slots, in order
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] {
        { "a negative delay sounds at once", 48000.0, { { 5.0f, -1.0f } }, 16, { 0 } },
        { "45 s is held to 30 s", 48000.0, { { 5.0f, 45.0f } }, 16, { 1440000 } },
        { "before prepareToPlay at 44.1 kHz", 0.0, { { 5.0f, 1.5f } }, 16, { 66150 } },
        { "truncated to whole samples", 44100.0, { { 5.0f, 0.00001f } }, 16, { 0 } },
        { "a delay that is not a number sounds at once", 48000.0, { { 5.0f, nan } }, 16, { 0 } },
        { "a magnitude that is not a number is dropped", 48000.0, { { nan, 1.0f }, { 4.0f, 2.0f } }, 16, { 96000 } },
        { "in the order found", 96000.0, { { 3.0f, 0.5f }, { 4.0f, 0.25f } }, 16, { 48000, 24000 } },
        { "the QUAKE feed off queues nothing", 48000.0, { { 5.0f, 1.0f } }, 0, {} },
    };

    for (const auto& c : cases)
    {
        auto p = std::make_unique<CorvaneProcessor>();
        if (c.preparedRate > 0.0)
        {
            p->setRateAndBufferSizeDetails (c.preparedRate, 512);
            p->prepareToPlay (c.preparedRate, 512);
        }
        // Only the QUAKE bit varies and the other four stay on: 15 | 16 = 31, or 15 | 0 = 15.
        p->skyFeedMask.store ((31 & ~16) | c.quakeMask);
        p->handleQuakeEvents (c.events);

        EXPECT_EQ (queued (*p), (int) c.countdowns.size()) << c.what;
        for (size_t i = 0; i < c.countdowns.size(); ++i)
            EXPECT_EQ (p->worldEvents.slots[i].countdown.load(), c.countdowns[i]) << c.what;
    }
}

TEST (WorldEventIntake, TheMapStripQueuesWhateverTheFeedMaskSays)
{
    auto p = std::make_unique<CorvaneProcessor>();
    p->skyFeedMask.store (31 & ~16);
    p->handleQuakeEvents ({ { 6.0f, 1.0f } });
    EXPECT_EQ (queued (*p), 0);

    p->postWorldEvent (6.5f, 0.0f);
    ASSERT_EQ (queued (*p), 1);
    EXPECT_EQ (p->worldEvents.slots[0].countdown.load(), 0);
    EXPECT_FLOAT_EQ (p->worldEvents.slots[0].magnitude.load(), 6.5f);
}

TEST (WorldEventIntake, AFullQueueDropsTheRest)
{
    auto p = std::make_unique<CorvaneProcessor>();
    AstroEngine::QuakeEvents events;
    // Magnitude and delay differ for each event, so a slot shows which event it holds. The 33rd
    // finds no room and must not overwrite an earlier one.
    for (int i = 0; i < 33; ++i)
        events.push_back ({ 2.0f + 0.1f * (float) i, 0.01f * (float) i });
    p->handleQuakeEvents (events);

    ASSERT_EQ (queued (*p), 32);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_FLOAT_EQ (p->worldEvents.slots[i].magnitude.load(), 2.0f + 0.1f * (float) i) << i;
        // The product is formed in float and then widened, because truncation exposes the
        // rounding: 0.01f is slightly under 0.01, so event 1 gives 440 samples, not 441.
        EXPECT_EQ (p->worldEvents.slots[i].countdown.load(), (int64_t) ((double) (0.01f * (float) i) * 44100.0)) << i;
    }

    // A slot the audio thread has freed is the first one the next event finds.
    p->worldEvents.slots[7].countdown.store (-1);
    p->worldEvents.slots[3].countdown.store (-1);
    p->postWorldEvent (7.0f, 0.0f);
    EXPECT_FLOAT_EQ (p->worldEvents.slots[3].magnitude.load(), 7.0f);
    EXPECT_EQ (p->worldEvents.slots[7].countdown.load(), -1);
}

TEST (SkyIntake, EachSnapshotFlipsTheModulationSlotAndCountsAGeneration)
{
    auto p = std::make_unique<CorvaneProcessor>();
    const int generation = p->skyGeneration.load();
    EXPECT_EQ (p->skyMod.getActiveSlot(), 0);

    const auto first = skyAt (moment, 48.85, 2.35, "Paris");
    // Forty days are 3456000000 ms, too many for a 32-bit int, hence the LL. Another time and
    // place keep the two skies apart, so a stale first record can't pass for the second.
    const auto second = skyAt (moment + 86400000LL * 40, -33.87, 151.21, "Sydney");
    p->handleSkyState (first);
    EXPECT_EQ (p->skyMod.getActiveSlot(), 1);
    p->handleSkyState (second);
    EXPECT_EQ (p->skyMod.getActiveSlot(), 0);
    EXPECT_EQ (p->skyGeneration.load(), generation + 2);

    // The audio side's copy is the record of the latest sky.
    SkyModRecord expected;
    computeBodyBrightness (expected, second, nullptr);
    SkyModRecord seen;
    ASSERT_TRUE (p->skyMod.readInto (seen));
    EXPECT_EQ (std::memcmp (&seen, &expected, sizeof (seen)), 0);

    // The sky wavetable holds the latest sky's partials.
    auto reference = std::make_unique<SkyWavetable>();
    reference->build (skyToPartials (second));
    for (int channel = 0; channel < 2; ++channel)
        for (int band = 0; band < 3; ++band)
            EXPECT_EQ (std::memcmp (p->skyWavetable.latestTable (channel, band), reference->latestTable (channel, band),
                                    SkyWavetable::tableSize * sizeof (float)), 0) << channel << " " << band;
}

TEST (SkyIntake, SnapshotsLandInTheStateWithoutUndo)
{
    auto p = std::make_unique<CorvaneProcessor>();
    PropertyChanges changes;
    p->parameters.state.addListener (&changes);

    const auto paris = skyAt (moment, 48.85, 2.35, "Paris");
    p->handleSkyState (paris);
    EXPECT_EQ (changes.names, juce::StringArray ({ "astroSnapshotJson", "latitude", "longitude", "locationName" }));
    EXPECT_EQ (p->parameters.state["astroSnapshotJson"].toString(), paris.toJson());
    EXPECT_DOUBLE_EQ ((double) p->parameters.state["latitude"], 48.85);
    EXPECT_DOUBLE_EQ ((double) p->parameters.state["longitude"], 2.35);
    EXPECT_EQ (p->parameters.state["locationName"].toString(), "Paris");

    // The same place an hour later changes only the snapshot.
    changes.names.clear();
    // A ValueTree reports a property only when its value differs, so writing the same coordinates
    // and name again stays silent.
    p->handleSkyState (skyAt (moment + 3600000LL, 48.85, 2.35, "Paris"));
    EXPECT_EQ (changes.names, juce::StringArray ({ "astroSnapshotJson" }));

    // The very same snapshot changes nothing.
    changes.names.clear();
    p->handleSkyState (skyAt (moment + 3600000LL, 48.85, 2.35, "Paris"));
    EXPECT_TRUE (changes.names.isEmpty());

    EXPECT_FALSE (p->undoManager.canUndo());
    EXPECT_EQ (p->undoManager.getNumActionsInCurrentTransaction(), 0);
    // Locals are destroyed in reverse order, so changes goes before the processor; left
    // registered, the tree would keep a pointer to a dead listener.
    p->parameters.state.removeListener (&changes);
}

TEST (SkyIntake, TheEngineCallbacksReachTheIntake)
{
    auto p = std::make_unique<CorvaneProcessor>();
    const int generation = p->skyGeneration.load();
    ASSERT_TRUE (p->astro.onState != nullptr);
    ASSERT_TRUE (p->astro.onQuakeEvents != nullptr);

    p->astro.onState (skyAt (moment, 10.0, 20.0, "Somewhere"));
    EXPECT_EQ (p->skyGeneration.load(), generation + 1);
    EXPECT_EQ (p->parameters.state["locationName"].toString(), "Somewhere");

    // The feed mask is left as constructed, so this also needs the QUAKE bit to be on by default.
    p->astro.onQuakeEvents ({ { 5.5f, 2.0f } });
    EXPECT_EQ (queued (*p), 1);
}
