// Storm strikes: when the sky brings them, the STRIKE requests and the storm
// gesture, and what one strike sounds like.
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"
#include "tests/worldlayers/WorldLayersTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace WorldLayersTest;

namespace
{
// A wet sky at the given storm value, at full sky amount; the rain itself
// kept silent.
void stormySky (CorvaneProcessor& p, float storm)
{
    setRaw (p, Slot::astroInfluence, 1.0f);
    setRaw (p, Slot::rainLevel, 0.0f);
    holdSky (p, silentSky().with (skyRain, 1.0f).with (skyCloud, 1.0f).with (skyStorm, storm));
}

// A bank prepared at the rate with its worker stopped, so that the test
// renders strikes itself.
struct Bank
{
    explicit Bank (double rate)
    {
        bank.prepare (rate);
        bank.stopWorker();
    }
    StrikeBank bank;
};
} // namespace

// The worker sleeps until a strike is asked for: with none it does not wake
// at all; a request wakes it and it renders the strike, handed to the audio
// thread at its next block; stopping wakes it to end. Asking for a strike
// takes no lock and allocates nothing.
TEST (StormStrike, TheWorkerSleepsUntilAStrikeIsAskedFor)
{
    using namespace std::chrono_literals;
    StrikeBank bank;
    bank.prepare (48000.0);

    const auto idle = bank.getWorkerWakeCount();
    std::this_thread::sleep_for (300ms);
    EXPECT_EQ (bank.getWorkerWakeCount(), idle) << "woke with nothing to do";

    {
        ScopedAllocationCount heap;
        ScopedLockCount locks;
        ASSERT_TRUE (bank.startStrike (2.0f, 1.0f, 45.0f, 1.0f));
        EXPECT_EQ (heap.allocations(), 0);

        if (LockCounter::available())
        {
            EXPECT_EQ (locks.locks(), 0);
            EXPECT_EQ (locks.tryLocks(), 0);
        }
    }

    // As the audio thread, block after block, until the strike plays.
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    bool sounding = false;

    while (! sounding && std::chrono::steady_clock::now() < giveUp)
    {
        bank.takeFinishedStrike();

        for (int i = 0; i < StrikeBank::numVoices; ++i)
            sounding = sounding || bank.voice (i).active;

        std::this_thread::sleep_for (1ms);
    }

    ASSERT_TRUE (sounding) << "the worker never handed the strike over";
    EXPECT_FALSE (bank.hasPendingStrikes());
    const auto afterStrike = bank.getWorkerWakeCount();
    EXPECT_GT (afterStrike, idle);

    std::this_thread::sleep_for (300ms);
    EXPECT_EQ (bank.getWorkerWakeCount(), afterStrike) << "woke again with nothing to do";

    bank.stopWorker();
}

TEST (StormStrike, NoRandomStrikesAtStormOrBelowWhileTheStrikeButtonStillWorks)
{
    for (float storm : { 0.0f, 0.3f, 0.45f })
    {
        auto p = worldProcessor (48000.0, 4096);
        stormySky (*p, storm);
        const auto out = renderSeconds (*p, 120.0, 4096, false);
        EXPECT_EQ (out.peak, 0.0f) << "storm " << storm << ": two minutes without a strike";
        EXPECT_FALSE (p->strikes.hasPendingStrikes());

        ASSERT_TRUE (p->requestStrike (1.5f, 0.9f, 45.0f));
        const auto strike = renderUntilAStrikeSounds (*p, 4096);
        ASSERT_FALSE (strike.left.empty()) << "storm " << storm << ": the requested strike never sounded";
        // Played at level 1.8 at least, a strike 1.5 km off is levelled to
        // its ceiling.
        const auto whole = renderSeconds (*p, 12.0, 4096, false);
        EXPECT_NEAR (std::max (strike.peak, whole.peak), 0.6f, 0.001f) << "storm " << storm;
        EXPECT_EQ (p->strikeRequests[0].flag.load(), 0) << "the request slot is free again";
    }
}

TEST (StormStrike, AStormySkyStrikesAndADrySkyDoesNot)
{
    // Storm 1 on a wet sky: three strikes a minute on average, so five
    // minutes without one would be a fault (chance e^-15).
    auto p = worldProcessor (48000.0, 4096);
    stormySky (*p, 1.0f);
    bool struck = false;
    for (int block = 0; block < 5 * 60 * 48000 / 4096 && ! struck; ++block)
    {
        renderSamples (*p, 4096, 4096);
        struck = p->strikes.hasPendingStrikes() || anyStrikeSounds (*p);
    }
    EXPECT_TRUE (struck);

    // No rain and no cloud: no storm, whatever the storm signal says.
    auto dry = worldProcessor (48000.0, 4096);
    setRaw (*dry, Slot::astroInfluence, 1.0f);
    holdSky (*dry, silentSky().with (skyStorm, 1.0f));
    EXPECT_EQ (renderSeconds (*dry, 600.0, 4096, false).peak, 0.0f);
}

TEST (StormStrike, FiveRequestsQueueFourAndAllFourSound)
{
    auto p = worldProcessor();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (p->requestStrike (2.0f, 1.0f, 90.0f * (float) i));
    EXPECT_FALSE (p->requestStrike (2.0f, 1.0f, 0.0f)) << "all four slots are taken";

    // A strike that started in a block has played exactly that block. Three
    // voices: the fourth strike takes the place of the one that has played
    // longest.
    int sounded = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (sounded < 4 && std::chrono::steady_clock::now() < giveUp)
    {
        renderSamples (*p, 512);
        sounded += strikesStartedInLastBlock (*p, 512);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_EQ (sounded, 4);
    int playing = 0;
    for (int i = 0; i < StrikeBank::numVoices; ++i)
        playing += p->strikes.voice (i).active ? 1 : 0;
    EXPECT_EQ (playing, 3);
    for (const auto& request : p->strikeRequests)
        EXPECT_EQ (request.flag.load(), 0);
}

TEST (StormStrike, TheStormGestureStrikesOnceOnItsWayUp)
{
    auto p = worldProcessor();
    p->worldBoostLevels[2].store (0.9f);
    EXPECT_FALSE (renderUntilAStrikeSounds (*p).left.empty());

    // Held high, and falling through 0.5 by its decay: no second strike.
    renderSeconds (*p, 13.0, 512, false);
    EXPECT_FALSE (anyStrikeSounds (*p));
    EXPECT_FALSE (p->strikes.hasPendingStrikes());
}

TEST (StormStrike, AStrikesPeakStaysAtOrUnderSixTenthsAndItsSoundIsNotDelayedByItsDistance)
{
    struct Case
    {
        float distance, strength, bearing, level;
    };
    const Case cases[] = {
        { 0.2f, 1.0f, 0.0f, 2.0f }, { 3.0f, 0.9f, 90.0f, 1.8f }, { 12.0f, 1.0f, 200.0f, 2.0f },
        { 40.0f, 1.0f, 300.0f, 2.0f }, { 40.0f, 0.1f, 10.0f, 0.05f }, { 5.0f, 0.0f, 0.0f, 1.0f },
    };
    for (double rate : { 44100.0, 96000.0 })
    {
        Bank b (rate);
        StrikeVoice voice;
        voice.resize (b.bank.bufferLength);
        for (const auto& c : cases)
        {
            const auto where = juce::String (c.distance) + " km, strength " + juce::String (c.strength) + ", level "
                             + juce::String (c.level) + " at " + juce::String (rate) + " Hz";
            // The channel's geometry is random; a rare one keeps even a near
            // strike under 0.6 before the levelling. Fixed seeds keep the
            // cases the same from run to run.
            b.bank.random.setSeed (0x5717 + (juce::int64) (&c - cases));
            voice.synthesize (b.bank, c.distance, c.strength, c.bearing, c.level);
            ASSERT_TRUE (voice.active) << where;
            EXPECT_EQ (voice.position, 0);
            ASSERT_GT (voice.length, (int) (2.83 * rate)) << where << ": at least the echoes and the tail";
            ASSERT_LE (voice.length, (int) (12.0 * rate)) << where;

            // A strike right overhead waits for its nearest points beyond
            // 0.35 km: up to 1.02 s.
            const double startsWithin = c.distance < 1.0f ? 1.1 : 0.5;
            float peak = 0.0f, early = 0.0f;
            bool finite = true;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < voice.length; ++i)
                {
                    const float v = voice.buffer.getSample (ch, i);
                    finite = finite && std::isfinite (v);
                    peak = std::max (peak, std::abs (v));
                    if (i < (int) (startsWithin * rate))
                        early = std::max (early, std::abs (v));
                }
            EXPECT_TRUE (finite) << where;
            EXPECT_LE (peak, 0.6f) << where;
            if (c.strength * c.level > 0.0f)
            {
                // Even 40 km away (two minutes of travel) the sound starts
                // within half a second: pulse times count from the nearest
                // point of the channel, plus a jitter of up to 4 ms a km.
                EXPECT_GT (early, 0.0f) << where;
                if (c.distance <= 3.0f)
                {
                    EXPECT_NEAR (peak, 0.6f, 1.0e-4f) << where << ": a near strike is levelled to 0.6";
                }
            }
            else
            {
                EXPECT_EQ (peak, 0.0f) << where;
            }
        }
    }
}

TEST (StormStrike, AFarStrikeIsDarkerAndQuieterThanANearOne)
{
    Bank b (48000.0);
    StrikeVoice voice;
    voice.resize (b.bank.bufferLength);

    // Energy above 2 kHz over energy below, and the overall level, of a
    // strike at a distance.
    // The same channel geometry at both distances: the same seed. A faint
    // level keeps the near strike under 0.6, where the levelling would
    // scale a channel with one very close point far down.
    const auto measure = [&] (float distance, juce::int64 seed)
    {
        b.bank.random.setSeed (seed);
        voice.synthesize (b.bank, distance, 1.0f, 0.0f, 0.05f);
        const float* x = voice.buffer.getReadPointer (0);
        double low = 0.0, high = 0.0, lowState = 0.0;
        const double k = 1.0 - std::exp (-juce::MathConstants<double>::twoPi * 2000.0 / 48000.0);
        for (int i = 0; i < voice.length; ++i)
        {
            lowState += (x[i] - lowState) * k;
            low += lowState * lowState;
            high += (x[i] - lowState) * (x[i] - lowState);
        }
        return std::pair<double, double> { high / low, low + high };
    };
    for (juce::int64 seed = 1; seed <= 12; ++seed)
    {
        const auto [nearTilt, nearEnergy] = measure (1.0f, seed);
        const auto [farTilt, farEnergy] = measure (25.0f, seed);
        EXPECT_LT (farTilt, nearTilt * 0.5) << "seed " << seed;
        EXPECT_LT (farEnergy, nearEnergy * 0.1) << "seed " << seed;
    }
}

TEST (StormStrike, APlayingStrikeOnAOneChannelBusSumsBothSides)
{
    Bank b (48000.0);
    StrikeVoice voice;
    voice.resize (b.bank.bufferLength);
    voice.synthesize (b.bank, 2.0f, 1.0f, 90.0f, 1.0f);

    juce::AudioBuffer<float> mono (1, 256);
    mono.clear();
    auto copy = voice;
    voice.play (mono);
    for (int i = 0; i < 256; ++i)
        EXPECT_FLOAT_EQ (mono.getSample (0, i), copy.buffer.getSample (0, i) + copy.buffer.getSample (1, i));
    EXPECT_EQ (voice.position, 256);

    // Played to its end, the voice stops.
    juce::AudioBuffer<float> rest (2, voice.length);
    voice.play (rest);
    EXPECT_FALSE (voice.active);
    EXPECT_EQ (voice.position, voice.length);
}
