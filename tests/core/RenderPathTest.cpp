// The render path through the real processor: offline blocks on prepared
// buffers, a fake play head, no audio device.
#include "OfflineProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"
#include "tests/support/ScopedFakeTuningMaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
using Slot = RawParameterTable::Slot;

struct FakePlayHead : juce::AudioPlayHead
{
    bool hasPosition = true;
    juce::Optional<double> bpm;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm.hasValue())
            info.setBpm (*bpm);
        return info;
    }
};

void render (CorvaneProcessor& p, int numSamples, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// Renders a total of numSamples in blocks of at most blockSize.
void renderSamples (CorvaneProcessor& p, int64_t numSamples, int blockSize = 512)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    while (numSamples > 0)
    {
        const int n = (int) std::min<int64_t> (blockSize, numSamples);
        buffer.setSize (2, n, false, false, true);
        p.processBlock (buffer, midi);
        numSamples -= n;
    }
}

// A sky whose Kp signal is 1 (Kp 9), or 0 (Kp 0).
AstroState skyWithKp (float kp)
{
    AstroState state;
    state.kp = kp;
    return state;
}

float kpRamp (const CorvaneProcessor& p) { return p.skyRamps[skyKp].getCurrentValue(); }
} // namespace

// Holds the engine lock on another thread, as a view copying the sky would.
struct EngineLockHolder
{
    template <typename Function>
    static void holdWhile (AstroEngine& engine, Function&& whileHeld)
    {
        const juce::ScopedLock sl (engine.engineLock);
        whileHeld();
    }
};

//==============================================================================
TEST (RenderPath, AFiveSecondGlideTakesExactly240000SamplesAt48kHz)
{
    auto p = preparedProcessor();
    const float start = kpRamp (*p);
    ASSERT_LT (start, 0.5f);

    p->astro.publishFeatures (skyWithKp (9.0f), 5000);
    renderSamples (*p, 120000);
    EXPECT_NEAR (kpRamp (*p), start + (1.0f - start) * 0.5f, 1.0e-4f) << "linear, halfway at 2.5 s";

    renderSamples (*p, 119999);
    EXPECT_TRUE (p->skyRamps[skyKp].isSmoothing()) << "one sample short";
    EXPECT_NEAR (kpRamp (*p), 1.0f, 1.0e-4f);
    renderSamples (*p, 1);
    EXPECT_FALSE (p->skyRamps[skyKp].isSmoothing());
    EXPECT_EQ (kpRamp (*p), 1.0f);
}

TEST (RenderPath, ANewVersionMidRampGlidesFromTheValueReached)
{
    auto p = preparedProcessor();
    p->astro.publishFeatures (skyWithKp (9.0f), 1000);
    renderSamples (*p, 24000);
    const float reached = kpRamp (*p);
    ASSERT_GT (reached, 0.5f);
    ASSERT_LT (reached, 1.0f);

    // Blocks without a new version go on along the same ramp.
    const float before = kpRamp (*p);
    render (*p, 480);
    const float stepped = kpRamp (*p) - before;
    render (*p, 480);
    EXPECT_NEAR (kpRamp (*p) - before, 2.0f * stepped, 1.0e-5f);

    // 100 ms down to 0 from wherever it got to.
    const float from = kpRamp (*p);
    p->astro.publishFeatures (skyWithKp (0.0f), 100);
    render (*p, 480);
    EXPECT_NEAR (kpRamp (*p), from * 0.9f, 1.0e-5f);
    renderSamples (*p, 4320);
    EXPECT_EQ (kpRamp (*p), 0.0f);
}

TEST (RenderPath, AGlideOfZeroRampsOverOneMillisecond)
{
    auto p = preparedProcessor();
    p->astro.publishFeatures (skyWithKp (9.0f), 0);
    render (*p, 47);
    EXPECT_TRUE (p->skyRamps[skyKp].isSmoothing());
    render (*p, 1);
    EXPECT_FALSE (p->skyRamps[skyKp].isSmoothing());
    EXPECT_EQ (kpRamp (*p), 1.0f);
}

TEST (RenderPath, PrepareStartsTheRampsOnThePublishedSky)
{
    auto p = std::make_unique<CorvaneProcessor>();
    p->astro.shutdown();
    p->astro.publishFeatures (skyWithKp (9.0f), 5000);
    p->prepareToPlay (44100.0, 256);
    EXPECT_EQ (kpRamp (*p), 1.0f);
    render (*p, 256);
    EXPECT_EQ (kpRamp (*p), 1.0f) << "no glide on the first block";
}

//==============================================================================
TEST (RenderPath, DrumModeTurnsNoteOnsIntoAtMost32HitsInPositionOrder)
{
    auto p = preparedProcessor();
    setRaw (*p, Slot::engineMode, 1.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 400);
    midi.addEvent (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 0), 1);     // a note-off in disguise
    midi.addEvent (juce::MidiMessage::noteOff (1, 61), 2);
    for (int i = 0; i < 32; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (2, 40 + i, (juce::uint8) 64), 10 + i);
    p->processBlock (buffer, midi);

    ASSERT_EQ (p->hitCount, 32);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (p->hits[i].note, (40 + i) % 12 + 36);
        EXPECT_EQ (p->hits[i].position, 10 + i);
        EXPECT_FLOAT_EQ (p->hits[i].velocity, 64.0f / 127.0f);
    }
    EXPECT_TRUE (midi.isEmpty()) << "the instrument emits no MIDI";

    // Note 61 plays drum 37 when it is among the first 32.
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 127), 300);
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 5);
    p->processBlock (buffer, midi);
    ASSERT_EQ (p->hitCount, 2);
    EXPECT_EQ (p->hits[0].note, 36);
    EXPECT_EQ (p->hits[1].note, 37);
    EXPECT_EQ (p->hits[1].position, 300);
    EXPECT_FLOAT_EQ (p->hits[1].velocity, 1.0f);

    // Synth mode: notes play the synth, not the kit.
    setRaw (*p, Slot::engineMode, 0.0f);
    midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 127), 0);
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->hitCount, 0);
}

//==============================================================================
TEST (RenderPath, Ceiling)
{
    struct Case { float in, out; };
    const Case cases[] {
        { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 0.85f, 0.85f }, { -0.85f, -0.85f },
        { 0.9f, 0.85f + 0.15f * std::tanh (1.0f / 3.0f) }, { -0.9f, -(0.85f + 0.15f * std::tanh (1.0f / 3.0f)) },
        { 10.0f, 1.0f }, { -10.0f, -1.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (CorvaneProcessor::ceiling (c.in), c.out) << c.in;
    EXPECT_NEAR (CorvaneProcessor::ceiling (0.9f), 0.898f, 0.0005f);
}

TEST (RenderPath, GainOfDecibels)
{
    EXPECT_EQ (CorvaneProcessor::gainOfDecibels (-100.0f), 0.0f);
    EXPECT_EQ (CorvaneProcessor::gainOfDecibels (-140.0f), 0.0f);
    EXPECT_GT (CorvaneProcessor::gainOfDecibels (-99.0f), 0.0f);
    EXPECT_NEAR (CorvaneProcessor::gainOfDecibels (-6.0f), 0.501f, 0.0005f);
    EXPECT_FLOAT_EQ (CorvaneProcessor::gainOfDecibels (0.0f), 1.0f);
}

namespace
{
juce::AudioBuffer<float> constantBlock (float value, int n = 512)
{
    juce::AudioBuffer<float> buffer (2, n);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, n);
    return buffer;
}
} // namespace

TEST (RenderPath, OutputStageAppliesMasterGainCeilingAndMeters)
{
    auto p = preparedProcessor();      // "master_gain" -6 dB, ceiling on

    auto block = constantBlock (1.0f);
    p->applyOutputStage (block, 512);
    EXPECT_NEAR (block.getSample (0, 0), 0.501f, 0.0005f);
    EXPECT_NEAR (block.getSample (1, 511), 0.501f, 0.0005f);
    EXPECT_NEAR (p->outputPeaks[0].load(), 0.501f, 0.0005f);
    EXPECT_NEAR (p->outputPeaks[1].load(), 0.501f, 0.0005f);

    // Far above full scale, the ceiling holds every sample at or below 1.
    auto loud = constantBlock (-40.0f);
    p->applyOutputStage (loud, 512);
    EXPECT_FLOAT_EQ (loud.getSample (0, 100), -1.0f);
    EXPECT_FLOAT_EQ (p->outputPeaks[0].load(), 1.0f);

    setRaw (*p, Slot::ceilingOn, 0.0f);
    auto open = constantBlock (4.0f);
    p->applyOutputStage (open, 512);
    EXPECT_NEAR (open.getSample (0, 100), 4.0f * 0.501f, 0.002f);

    // A cleared block meters 0.
    juce::AudioBuffer<float> silent (2, 64);
    silent.clear();
    p->applyOutputStage (silent, 64);
    EXPECT_EQ (p->outputPeaks[0].load(), 0.0f);
}

TEST (RenderPath, MasterGainRampsOver20msAndIsSilentAtMinus100dB)
{
    auto p = preparedProcessor();
    p->setParameterValue ("master_gain", 0.0f);

    // -6 dB to 0 dB over 960 samples at 48 kHz, linearly.
    auto block = constantBlock (0.5f, 960);
    p->applyOutputStage (block, 960);
    EXPECT_NEAR (block.getSample (0, 0), 0.5f * 0.501f, 0.001f);
    EXPECT_NEAR (block.getSample (0, 480), 0.5f * (0.501f + 1.0f) / 2.0f, 0.002f);
    EXPECT_NEAR (block.getSample (0, 959), 0.5f, 0.001f);
    auto after = constantBlock (0.5f);
    p->applyOutputStage (after, 512);
    EXPECT_FLOAT_EQ (after.getSample (1, 0), 0.5f);

    setRaw (*p, Slot::masterGain, -100.0f);
    auto down = constantBlock (0.5f, 960);
    p->applyOutputStage (down, 960);
    auto silent = constantBlock (0.5f);
    p->applyOutputStage (silent, 512);
    EXPECT_EQ (silent.getMagnitude (0, 512), 0.0f);
}

//==============================================================================
namespace
{
// The processor's block clock in a test's hands: it reads `now`, and each
// read moves it on by `perRead` ticks (the render of a block is the time
// between its two reads).
struct ManualBlockClock
{
    static inline int64_t now = 0, perRead = 0;

    static int64_t read() noexcept
    {
        const auto t = now;
        now += perRead;
        return t;
    }

    static int64_t ticks (double seconds) { return juce::Time::secondsToHighResolutionTicks (seconds); }

    // A processor on this clock, standing at 1000 s.
    static std::unique_ptr<CorvaneProcessor> processor (int blockSize = 512)
    {
        auto p = preparedProcessor (48000.0, blockSize);
        p->blockClock = read;
        now = ticks (1000.0);
        perRead = 0;
        return p;
    }
};
} // namespace

TEST (RenderPath, LateBlocksCountGapsBetween1Point5BlocksPlus2msAndOneSecond)
{
    // 512 samples at 48 kHz last 10.7 ms: late beyond 18 ms, ignored from 1 s.
    // 256 last 5.3 ms: late beyond 10 ms.
    const struct
    {
        int blockSize;
        double gapMs;   // from one block's start to the next one's
        bool offline;
        int late;
    } cases[] {
        { 512, 5.0, false, 0 },    { 512, 10.7, false, 0 },  { 512, 17.9, false, 0 },
        { 512, 18.1, false, 1 },   { 512, 30.0, false, 1 },  { 512, 999.0, false, 1 },
        { 512, 1000.1, false, 0 }, { 512, 1200.0, false, 0 }, { 512, 30.0, true, 0 },
        { 256, 9.9, false, 0 },    { 256, 10.1, false, 1 },
    };

    for (const auto& c : cases)
    {
        auto p = ManualBlockClock::processor (c.blockSize);
        p->setNonRealtime (c.offline);
        render (*p, c.blockSize);
        ManualBlockClock::now += ManualBlockClock::ticks (c.gapMs / 1000.0);
        render (*p, c.blockSize);
        EXPECT_EQ (p->xrunCount.load(), c.late) << "blocks of " << c.blockSize << ", " << c.gapMs << " ms apart"
                                                 << (c.offline ? " offline" : "");

        // Each late gap counts once; on-time blocks between them add nothing.
        for (int i = 0; i < 3; ++i)
        {
            ManualBlockClock::now += ManualBlockClock::ticks (c.gapMs / 1000.0);
            render (*p, c.blockSize);
            ManualBlockClock::now += ManualBlockClock::ticks (c.blockSize / 48000.0);
            render (*p, c.blockSize);
        }
        EXPECT_EQ (p->xrunCount.load(), 4 * c.late) << "blocks of " << c.blockSize << ", " << c.gapMs << " ms apart";
    }
}

TEST (RenderPath, LoadIsMeasuredEveryBlock)
{
    // The load is render time over the block's duration: a quarter of the
    // block's 10.7 ms, block after block, smoothed by 5 % a block; the peak
    // holds each block's own and decays by 0.995 a block.
    auto p = ManualBlockClock::processor();
    const double blockSeconds = 512.0 / 48000.0;
    // A render of `share` of the block, in whole ticks of the clock.
    const auto renderTaking = [&] (double share)
    {
        ManualBlockClock::perRead = ManualBlockClock::ticks (share * blockSeconds);
        render (*p, 512);
        return (float) (juce::Time::highResolutionTicksToSeconds (ManualBlockClock::perRead) / blockSeconds);
    };

    float expected = 0.0f;
    for (int block = 0; block < 100; ++block)
    {
        const float load = renderTaking (0.25);
        expected += (load - expected) * 0.05f;
        ASSERT_NEAR (p->cpuLoad.load(), expected, 1.0e-5f) << block;
        ASSERT_NEAR (p->cpuPeak.load(), load, 1.0e-5f) << block;
    }
    EXPECT_NEAR (expected, 0.25f, 0.002f);

    // One block that takes three times its length.
    const float slow = renderTaking (3.0);
    expected += (slow - expected) * 0.05f;
    EXPECT_NEAR (p->cpuLoad.load(), expected, 1.0e-5f);
    EXPECT_NEAR (p->cpuPeak.load(), 3.0f, 1.0e-3f);

    for (int block = 0; block < 10; ++block)
        renderTaking (0.25);
    EXPECT_NEAR (p->cpuPeak.load(), slow * std::pow (0.995f, 10.0f), 1.0e-4f);

    // On the real clock a block takes some time, and the load says so.
    auto real = preparedProcessor();
    renderSamples (*real, 48000);
    EXPECT_GT (real->cpuLoad.load(), 0.0f);
    EXPECT_TRUE (std::isfinite (real->cpuLoad.load()));
    EXPECT_GT (real->cpuPeak.load(), 0.0f);
    EXPECT_TRUE (std::isfinite (real->cpuPeak.load()));
}

//==============================================================================
namespace
{
// The master unit's settings show the tempo-synced delay of the last block.
float syncedDelay (CorvaneProcessor& p) { return p.masterFx.settings.delayTimeL; }
} // namespace

TEST (RenderPath, TempoComesFromThePlayHeadClampedTo20To400)
{
    auto p = preparedProcessor();
    setRaw (*p, Slot::dlySync, 1.0f);     // a sixteenth: a quarter of a beat

    render (*p, 64);
    EXPECT_FLOAT_EQ (syncedDelay (*p), 0.125f) << "no play head: 120 bpm";

    FakePlayHead head;
    p->setPlayHead (&head);
    struct Case { bool position; double bpm; bool hasBpm; float delay; };
    const Case cases[] {
        { false, 0.0, false, 0.125f },      // no position
        { true, 0.0, false, 0.125f },       // no tempo
        { true, 90.0, true, 60.0f / 90.0f / 4.0f },
        { true, 1000.0, true, 60.0f / 400.0f / 4.0f },
        { true, 5.0, true, 60.0f / 20.0f / 4.0f },
    };
    for (const auto& c : cases)
    {
        head.hasPosition = c.position;
        head.bpm = c.hasBpm ? juce::Optional<double> (c.bpm) : juce::Optional<double>();
        render (*p, 64);
        EXPECT_FLOAT_EQ (syncedDelay (*p), c.delay) << c.bpm;
    }
    p->setPlayHead (nullptr);
}

TEST (RenderPath, PublishesTheBlockSettingsBeforeTheTempoSync)
{
    auto p = preparedProcessor();
    setRaw (*p, Slot::astroInfluence, 0.0f);     // the sky keeps its hands off
    setRaw (*p, Slot::filtCutoff, 2345.0f);
    setRaw (*p, Slot::revSize, 0.75f);
    setRaw (*p, Slot::dlySync, 7.0f);     // a quarter note
    const auto before = p->effectiveSettings.publications();
    render (*p, 256);

    EffectiveSettings::Record shown;
    ASSERT_TRUE (p->effectiveSettings.read (shown));
    EXPECT_EQ (p->effectiveSettings.publications(), before + 1);
    EXPECT_FLOAT_EQ (shown.voice.cutoff, 2345.0f);
    EXPECT_FLOAT_EQ (shown.fx.reverbSize, 0.75f);
    EXPECT_FLOAT_EQ (shown.fx.delayTimeL, 0.35f) << "the free time, not the synced one";
    EXPECT_FLOAT_EQ (syncedDelay (*p), 0.5f);
}

//==============================================================================
TEST (RenderPath, RenderingBeforePrepareClearsTheBlockAndItsMidi)
{
    CorvaneProcessor p;
    auto block = constantBlock (0.7f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 3);
    p.processBlock (block, midi);
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (p.effectiveSettings.publications(), 0u);
}

TEST (RenderPath, AnyRateBlockSizeAndChannelCountRendersFiniteAndBounded)
{
    struct Case { double fs; int prepared; int block; int channels; };
    const Case cases[] {
        { 44100.0, 512, 1, 2 }, { 44100.0, 512, 64, 2 }, { 48000.0, 512, 512, 2 },
        { 96000.0, 4096, 4096, 2 }, { 48000.0, 512, 10000, 2 },    // longer than the scratch buffers
        { 48000.0, 512, 512, 1 }, { 96000.0, 64, 0, 2 },
    };
    for (const auto& c : cases)
    {
        // The default patch stays within full scale on its own: the ceiling,
        // which would fold any finite sample into it, is off.
        auto p = preparedProcessor (c.fs, c.prepared);
        setRaw (*p, Slot::ceilingOn, 0.0f);
        juce::AudioBuffer<float> buffer (c.channels, c.block);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        for (int b = 0; b < 8; ++b)
        {
            midi.clear();
            if (c.block > 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + b, 0.8f), b % c.block);
            p->processBlock (buffer, midi);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < c.block; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= 1.0f) << c.fs << " Hz, block " << c.block;
                }
        }
    }
}

//==============================================================================
namespace
{
// A busy block: notes, wheel, drum mode every other stretch, the constellation
// on, a new sky every few blocks and the modulation matrix in use.
void busyBlocks (CorvaneProcessor& p, int blocks, bool constellationOn, long& allocations, long& releases, long& locks, long& tryLocks)
{
    setRaw (p, Slot::constOn, constellationOn ? 1.0f : 0.0f);
    // Eight matrix slots, three of them LFOs on voice destinations, so that
    // the synth renders in sub-blocks.
    const float slots[8][3] { { 1, 1.0f, 1 }, { 2, -0.5f, 4 }, { 3, 0.7f, 6 }, { 1, 1.0f, 16 },
                              { 26, 1.0f, 14 }, { 7, 1.0f, 2 }, { 20, -1.0f, 19 }, { 25, 1.0f, 23 } };
    for (int i = 0; i < 8; ++i)
    {
        setRaw (p, Slot::mtx1Src + i, slots[i][0]);
        setRaw (p, Slot::mtx1Depth + i, slots[i][1]);
        setRaw (p, Slot::mtx1Dest + i, slots[i][2]);
    }
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    allocations = releases = locks = tryLocks = 0;

    for (int b = 0; b < blocks; ++b)
    {
        if (b % 4 == 0)
            p.astro.publishFeatures (skyWithKp ((float) (b % 9)), 50);
        setRaw (p, Slot::engineMode, (b / 16) % 2 == 0 ? 0.0f : 1.0f);
        midi.clear();
        for (int k = 0; k < 6; ++k)
            midi.addEvent (juce::MidiMessage::noteOn (1 + k, 40 + (b + k) % 40, 0.7f), (k * 61) % 512);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, b % 128), 100);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + b), 200);

        ScopedAllocationCount heap;
        ScopedLockCount lockCount;
        p.processBlock (buffer, midi);
        allocations += heap.allocations();
        releases += heap.releases();
        locks += lockCount.locks();
        tryLocks += lockCount.tryLocks();
    }
}
} // namespace

TEST (RenderPath, ABlockAllocatesNothingAndLocksOnlyTheKeyboardState)
{
    // A tuning master retunes every note: its table is read without a lock
    // or an allocation too.
    ScopedFakeTuningMaster master;
    ASSERT_TRUE (master.loaded());
    master.connectQuarterToneSharp();

    auto p = preparedProcessor();
    long allocations = 0, releases = 0, locks = 0, tryLocks = 0;
    busyBlocks (*p, 64, false, allocations, releases, locks, tryLocks);
    EXPECT_TRUE (p->mtsClient->isOnline());
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (releases, 0);
    if (LockCounter::available())
    {
        EXPECT_EQ (locks, 64) << "the on-screen keyboard state's own lock, once a block";
        EXPECT_EQ (tryLocks, 0) << "the engine lock is left alone while the constellation is off";
    }
}

TEST (RenderPath, TheConstellationCopiesEachNewSkyWithoutWaitingOrAllocating)
{
    auto p = preparedProcessor();
    long allocations = 0, releases = 0, locks = 0, tryLocks = 0;
    busyBlocks (*p, 64, true, allocations, releases, locks, tryLocks);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (releases, 0);
    if (LockCounter::available())
    {
        EXPECT_EQ (locks, 64);
        EXPECT_EQ (tryLocks, 16) << "one attempt per new sky version";
    }
    EXPECT_EQ (p->constellation.lastSeenSkyVersion, p->astro.getFeatureVersion());
    EXPECT_GT (p->constellationSky.aspects.size(), 0);
}

TEST (RenderPath, ABusyEngineLockLeavesTheSkyVersionUnseenForTheNextBlock)
{
    auto p = preparedProcessor();
    setRaw (*p, Slot::constOn, 1.0f);
    p->astro.publishFeatures (skyWithKp (3.0f), 50);
    const auto version = p->astro.getFeatureVersion();

    std::atomic<bool> holding { false }, release { false };
    std::thread holder ([&] {
        EngineLockHolder::holdWhile (p->astro, [&] {
            holding = true;
            while (! release)
                std::this_thread::yield();
        });
    });
    while (! holding)
        std::this_thread::yield();

    render (*p, 256);
    EXPECT_NE (p->constellation.lastSeenSkyVersion, version);
    release = true;
    holder.join();

    render (*p, 256);
    EXPECT_EQ (p->constellation.lastSeenSkyVersion, version);
}
