// Every world layer at once through the real processor, at the usual rates
// and block sizes on one and two channels: every sample finite and bounded,
// nothing allocated and no lock taken by the audio thread, and the strike
// hand-over between the audio thread, the worker and a message thread.
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"
#include "tests/worldlayers/WorldLayersTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace WorldLayersTest;

namespace
{
// Every layer busy: storm, rain, rumble, quakes, the three gestures and an
// aux sample, at the sky's and the parameters' ends.
void everythingAtOnce (CorvaneProcessor& p, const juce::File& auxFile, int rainMode)
{
    setRaw (p, Slot::astroInfluence, 2.0f);
    setRaw (p, Slot::ceilingOn, 1.0f);
    setRaw (p, Slot::rainLevel, 2.0f);
    setRaw (p, Slot::stormLevel, 2.0f);
    setRaw (p, Slot::quakeLevel, 2.0f);
    setRaw (p, Slot::auxLevel, 1.5f);
    setRaw (p, Slot::rainMode, (float) rainMode);
    setRaw (p, Slot::rainDrive, 1.0f);
    setRaw (p, Slot::rainColor, 1.0f);
    holdSky (p, silentSky().with (skyRain, 1.0f).with (skyCloud, 1.0f).with (skyStorm, 1.0f)
                           .with (skyRumble, 1.0f).with (skyRumbleHi, 1.0f));
    for (auto& level : p.worldBoostLevels)
        level.store (1.0f);
    p.loadAuxTexture (auxFile);
    for (int i = 0; i < 6; ++i)
        p.postWorldEvent (9.0f, 0.01f * (float) i);
    p.requestStrike (0.2f, 1.0f, 0.0f);
    p.requestStrike (1.0f, 1.0f, 180.0f);
}
} // namespace

TEST (WorldLayersRender, EveryLayerAtOnceStaysFiniteAndBoundedAtEveryRateAndBlockSize)
{
    ScratchFolder scratch;
    const auto aux = writeWav (scratch.folder.getChildFile ("aux.wav"), 44100.0, 2, 44100, 0.9f);
    struct Case
    {
        double rate;
        int blockSize, channels, rainMode;
    };
    const Case cases[] = {
        { 44100.0, 1, 2, 0 }, { 44100.0, 64, 1, 2 }, { 48000.0, 512, 2, 1 }, { 48000.0, 512, 1, 0 },
        { 96000.0, 4096, 2, 2 }, { 96000.0, 128, 1, 1 }, { 48000.0, 10000, 2, 2 },
    };
    for (const auto& c : cases)
    {
        const auto where = juce::String (c.rate) + " Hz, blocks of " + juce::String (c.blockSize) + ", "
                         + juce::String (c.channels) + " channel(s), rain mode " + juce::String (c.rainMode);
        auto p = worldProcessor (c.rate, c.blockSize, c.channels);
        ASSERT_EQ (p->getTotalNumOutputChannels(), c.channels) << where;
        everythingAtOnce (*p, aux, c.rainMode);

        // Until the requested strikes play, then on for a while.
        const auto untilStrike = renderUntilAStrikeSounds (*p, c.blockSize);
        ASSERT_FALSE (untilStrike.left.empty()) << where;
        const auto out = renderSeconds (*p, c.blockSize == 1 ? 0.2 : 2.0, c.blockSize, false);
        EXPECT_TRUE (untilStrike.allFinite && out.allFinite) << where;
        EXPECT_LE (std::max (untilStrike.peak, out.peak), 1.0f) << where;
        EXPECT_GT (out.peak, 0.1f) << where;
    }
}

TEST (WorldLayersRender, AOneChannelBusGetsBothSidesOfRainAndRumbleAndAThumpOnce)
{
    // The same layers with the same noise on a stereo and a mono bus: the
    // mono bus holds the sum of the stereo sides of rain and rumble, and a
    // thump (the same on both sides) once.
    for (bool thump : { false, true })
    {
        std::vector<float> stereo, mono;
        for (int channels : { 2, 1 })
        {
            auto p = worldProcessor (48000.0, 512, channels);
            p->rumble.random.setSeed (3);
            p->rain.random.setSeed (4);
            setRaw (*p, Slot::astroInfluence, 1.0f);
            if (thump)
                p->postWorldEvent (6.0f, 0.0f);
            else
                holdSky (*p, silentSky().with (skyRain, 0.8f).with (skyRumble, 1.0f));
            const auto out = renderSeconds (*p, 1.0);
            for (size_t i = 0; i < out.left.size(); ++i)
                (channels == 2 ? stereo : mono).push_back (channels == 1 || thump ? out.left[i] : out.left[i] + out.right[i]);
        }
        ASSERT_EQ (stereo.size(), mono.size());
        EXPECT_GT (peakOf (mono), 0.01f);
        for (size_t i = 0; i < stereo.size(); ++i)
            ASSERT_NEAR (mono[i], stereo[i], 2.0e-6f) << (thump ? "thump" : "rain and rumble") << ", sample " << i;
    }
}

TEST (WorldLayersRender, TheAudioThreadAllocatesNothingAndTakesNoLock)
{
    ScratchFolder scratch;
    const auto auxA = writeWav (scratch.folder.getChildFile ("a.wav"), 48000.0, 2, 48000, 0.5f);
    const auto auxB = writeWav (scratch.folder.getChildFile ("b.wav"), 22050.0, 1, 22050, 0.5f);

    for (int blockSize : { 64, 512 })
    {
        auto p = worldProcessor (48000.0, blockSize);
        everythingAtOnce (*p, auxA, 2);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        p->processBlock (buffer, midi);

        long allocations = 0, releases = 0, locks = 0, tryLocks = 0;
        int blocks = 0, strikesStarted = 0;
        for (int round = 0; round < 3; ++round)
        {
            // Off the audio thread: a new aux sample, quakes, a strike request
            // and the gestures.
            p->loadAuxTexture (round % 2 == 0 ? auxB : auxA);
            p->postWorldEvent (7.0f, 0.0f);
            p->requestStrike (2.0f, 1.0f, 30.0f * (float) round);
            p->worldBoostLevels[2].store (round % 2 == 0 ? 0.0f : 1.0f);

            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
            bool started = false;
            while (! started && std::chrono::steady_clock::now() < giveUp)
            {
                ScopedAllocationCount heap;
                ScopedLockCount lockCount;
                p->processBlock (buffer, midi);
                allocations += heap.allocations();
                releases += heap.releases();
                locks += lockCount.locks();
                tryLocks += lockCount.tryLocks();
                ++blocks;
                started = strikesStartedInLastBlock (*p, blockSize) > 0;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            strikesStarted += started ? 1 : 0;
        }
        EXPECT_EQ (strikesStarted, 3) << blockSize;
        EXPECT_EQ (allocations, 0) << blockSize;
        EXPECT_EQ (releases, 0) << blockSize;
        if (LockCounter::available())
        {
            // The keyboard state's own lock, once a block, and nothing else.
            EXPECT_EQ (locks, blocks) << blockSize;
            EXPECT_EQ (tryLocks, 0) << blockSize;
        }
    }
}

TEST (WorldLayersRender, StrikesHandedOverWhileAnotherThreadKeepsAskingForThem)
{
    // The audio thread renders while a message thread asks for strikes and
    // loads aux samples, and the worker renders strikes: every strike that
    // sounds is whole, and none is lost but those the full queue refused.
    ScratchFolder scratch;
    const auto aux = writeWav (scratch.folder.getChildFile ("aux.wav"), 48000.0, 1, 4800, 0.5f);
    auto p = worldProcessor (48000.0, 256);
    setRaw (*p, Slot::stormLevel, 1.0f);
    setRaw (*p, Slot::ceilingOn, 1.0f);

    std::atomic<bool> done { false };
    std::atomic<int> asked { 0 };
    std::thread messageThread ([&]
    {
        juce::Random random (5);
        while (! done.load())
        {
            if (p->requestStrike (0.2f + 5.0f * random.nextFloat(), random.nextFloat(), (float) random.nextInt (360)))
                asked.fetch_add (1);
            if (random.nextInt (8) == 0)
                p->loadAuxTexture (aux);
            p->worldBoostLevels[2].store (random.nextBool() ? 1.0f : 0.0f);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    setRaw (*p, Slot::auxLevel, 1.0f);
    int started = 0;
    bool finite = true;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    while (started < 12 && std::chrono::steady_clock::now() < giveUp)
    {
        p->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                finite = finite && std::isfinite (buffer.getSample (ch, i)) && std::abs (buffer.getSample (ch, i)) <= 1.0f;
        for (int i = 0; i < StrikeBank::numVoices; ++i)
        {
            const auto& v = p->strikes.voice (i);
            if (v.active && v.position == 256)
            {
                ++started;
                EXPECT_GE (v.length, (int) (2.83 * 48000.0));
                EXPECT_LE (v.length, (int) (12.0 * 48000.0));
            }
        }
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }
    done.store (true);
    messageThread.join();

    EXPECT_TRUE (finite);
    EXPECT_GE (started, 12);
    EXPECT_GE (asked.load(), started);
}
