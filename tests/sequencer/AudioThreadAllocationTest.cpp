// What the audio thread does of the sequencer and the recorder takes no memory
// from the heap and gives none back.
#include "tests/core/OfflineProcessor.h"
#include "tests/sequencer/RecorderDriver.h"
#include "tests/sequencer/SequencerHarness.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr int64_t bar120 = 96000;     // one bar at 120 bpm and 48 kHz

// Every lane busy: ratchets, ties, draws, swing, a chain of three pages.
void fillBusyPattern (StepSequencer& seq)
{
    auto& pattern = seq.pattern;
    for (int page = 0; page < 4; ++page)
        for (int row = 0; row < 8; ++row)
            for (int s = 0; s < 32; ++s)
            {
                setCell (pattern.levels[page][row][s], (s + row) % 3 == 0 ? 0.9f : 0.0f);
                setCell (pattern.ratchets[page][row][s], 1 + (s + page) % 4);
                setCell (pattern.probabilities[page][row][s], s % 5 == 0 ? 50 : 100);
                setCell (pattern.ties[page][s], s % 4 == 1 ? 1 : 0);
                setCell (pattern.notes[page][s], (float) (s % 25));
            }
    setCell (pattern.pageLengths[1], 12);
    for (const int page : { 0, 1, 3 })
        seq.appendChainPage (page);
    seq.setChainEnabled (true);
}
} // namespace

TEST (AudioThreadAllocation, TheSchedulerTakesNoMemoryInAnyMode)
{
    for (const int blockSize : blockSizes)
    {
        SequencerRun run (blockSize);
        run.transport.playing = true;
        run.set (SequencerRun::Slot::seqSwing, 0.3f);
        fillBusyPattern (run.seq());
        run.played.reserve (200000);
        run.block();

        // About 5 s of blocks: drum and synth mode, a stopped host with
        // PLAY, a seek, a frozen part, idle blocks.
        const int total = 240000 / blockSize;
        ScopedAllocationCount heap;
        for (int i = 0; i < total; ++i)
        {
            const double f = (double) i / total;
            run.set (SequencerRun::Slot::engineMode, (int) (f * 10) % 2 == 0 ? 1.0f : 0.0f);
            run.transport.playing = f < 0.6;
            run.seq().playing.store (f >= 0.5);
            if (i == total / 3)
                run.recorder().seekCount.fetch_add (1);
            run.recorder().freezeDrums.store (f >= 0.75 && f < 0.85);
            run.set (SequencerRun::Slot::seqOn, f >= 0.9 ? 0.0f : 1.0f);
            run.block();
        }
        EXPECT_EQ (heap.allocations(), 0) << "blocks of " << blockSize;
        EXPECT_EQ (heap.releases(), 0) << "blocks of " << blockSize;
        EXPECT_GT (run.played.size(), 50u) << "it did play";
    }
}

TEST (AudioThreadAllocation, APatternRenderTakesNoMemory)
{
    SequencerRun run (256);
    fillBusyPattern (run.seq());
    run.armPatternRender (2, 32, false);
    run.played.reserve (100000);

    // The render, its completion into the slot and the loop playing.
    ScopedAllocationCount heap;
    run.play (40 * 6000);
    EXPECT_EQ (heap.allocations(), 0);
    EXPECT_EQ (heap.releases(), 0);
    EXPECT_FALSE (run.played.empty());
    EXPECT_NE (run.recorder().slots[0].current, nullptr);
}

TEST (AudioThreadAllocation, EveryCommandCapturePlaybackAndFoldTakesNoMemory)
{
    RecorderDriver d (512);
    d.keepOutput = false;
    d.keepReplayed = false;
    auto& r = d.recorder;

    // The message thread's part, done first: layers, a take, the MIDI to
    // play.
    d.startTake();
    auto* synthLoop = d.barLoop (1, 120.0, 1);
    auto* freeLoop = d.freeLoop (3, 4.0);
    auto* drumLoop = d.barLoop (1, 120.0, 0);
    auto* ready = d.readyLayer (1, 120.0, 0.2f);
    auto* edited = d.readyLayer (1, 120.0, 0.3f);
    auto* trimmed = d.readyLayer (2, 120.0, 0.1f);
    for (int i = 0; i < 400; ++i)
    {
        const uint8_t on[3] { 0x90, (uint8_t) (40 + i % 40), 100 }, off[3] { 0x80, (uint8_t) (40 + i % 40), 0 };
        edited->midi.add (i * 200, on, 3, 1);
        edited->midi.add (i * 200 + 150, off, 3, i % 2);
    }
    for (int i = 0; i < 40; ++i)
    {
        d.synthEvent (i * 4000 + 17, juce::MidiMessage::noteOn (1 + i % 3, 50 + i % 20, (juce::uint8) 90));
        d.synthEvent (i * 4000 + 3017, juce::MidiMessage::noteOff (1 + i % 3, 50 + i % 20));
        d.drumHit (i * 4000 + 1000, 36 + i % 10, 0.8f);
    }
    d.busSignal = [] (int64_t t) { return (t % 4800) < 5 ? 0.9f : 0.02f; };

    ScopedAllocationCount heap;
    d.arm (synthLoop);
    d.run (bar120 + 10000);                     // capture, completion, the tail being captured
    d.arm (freeLoop, 1);                        // folds that tail capped
    d.run (3000);
    d.post (cmdFinishCapture);                  // fitted among the first, its tail behind it
    d.run (20000);
    d.post (cmdReplaceLayer, 2, ready);
    d.post (cmdEditLayer, 2, edited);           // MIDI mode, chased
    d.post (cmdTrimLayer, 3, trimmed);
    d.post (cmdUndoLayer, 3);
    d.post (cmdClearLayer, 3);
    d.post (cmdSeekTransport, 0, nullptr, 2.0);  // ignored: a take runs
    d.chaseNext = true;
    d.run (30000);
    d.arm (drumLoop, 3);
    d.run (5000);
    d.post (cmdCancelCapture);
    d.post (cmdStopTake);
    d.run (1000);
    d.post (cmdClearAllLayers);
    d.run (1000);
    EXPECT_EQ (heap.allocations(), 0);
    EXPECT_EQ (heap.releases(), 0);

    EXPECT_GT (d.replayedCount, 100) << "the edited layer played its notes";
    EXPECT_GT (r.takeMidi->size(), 200) << "and the take took them";
    EXPECT_EQ (r.changeCount.load(), 8);
    r.performHousekeeping();
    EXPECT_TRUE (r.ownedLayers.empty()) << "every layer came back";
}

TEST (AudioThreadAllocation, FourFullMidiLayersReplayWithChaseWithoutMemory)
{
    RecorderDriver d (512);
    d.keepOutput = false;
    d.keepReplayed = false;
    for (int slot = 0; slot < LoopRecorder::numSlots; ++slot)
    {
        auto* layer = d.readyLayer (1, 120.0, 0.0f);
        for (int i = 0; i < MidiEventStore::capacity / 2; ++i)
        {
            const auto at = (int64_t) i * bar120 / (MidiEventStore::capacity / 2);
            const uint8_t on[3] { (uint8_t) (0x90 + slot), (uint8_t) (i % 128), 100 }, off[3] { (uint8_t) (0x80 + slot), (uint8_t) (i % 128), 0 };
            layer->midi.add (at, on, 3, (uint8_t) (i % 4 != 0));
            layer->midi.add (std::min<int64_t> (at + 600, bar120 - 1), off, 3, (uint8_t) (i % 4 != 0));
        }
        ASSERT_EQ (layer->midi.size(), MidiEventStore::capacity);
        d.post (cmdReplaceLayer, slot, layer);
        d.recorder.slots[slot].midiMode.store (true);
    }
    d.recorder.transportRunning.store (true);
    d.startTake();
    d.block (512);

    ScopedAllocationCount heap;
    for (int i = 0; i < 400; ++i)
    {
        d.chaseNext = i % 25 == 0;
        d.block (512);
    }
    EXPECT_EQ (heap.allocations(), 0);
    EXPECT_EQ (heap.releases(), 0);
    EXPECT_GE (d.replayedCount, 4L * 2 * MidiEventStore::capacity) << "two whole loops of four layers";
}

// Through the whole instrument: a loop layer whose 32768 events lie within
// 10 ms, played from its MIDI through the layer's voices, and a take played
// in place of the instrument, take no memory and no lock beyond what an idle
// block takes.
TEST (AudioThreadAllocation, ADenseMidiLoopAndTakePlaybackTakeNoMemoryAndNoLockOfTheirOwn)
{
    ScratchFolder scratch ("meridane-dense-loop");
    auto p = preparedProcessor (48000.0, 512);
    auto& r = p->recorder;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    struct Count
    {
        long heapCalls = 0, mostLocks = 0, mostTryLocks = 0;     // the most locks of one block
        float loudest = 0.0f;
    };
    const auto blocks = [&] (int count)
    {
        Count c;
        for (int b = 0; b < count; ++b)
        {
            midi.clear();
            ScopedAllocationCount heap;
            ScopedLockCount lockCount;
            p->processBlock (buffer, midi);
            c.heapCalls += heap.allocations() + heap.releases();
            c.mostLocks = std::max (c.mostLocks, lockCount.locks());
            c.mostTryLocks = std::max (c.mostTryLocks, lockCount.tryLocks());
            c.loudest = std::max (c.loudest, buffer.getMagnitude (0, 512));
        }
        return c;
    };
    blocks (8);
    const auto idle = blocks (50);

    auto* layer = r.createOwnedLayer (bar120, "full", "no memory");
    layer->bars = 1;
    layer->frames = (int32_t) bar120;
    for (int i = 0; i < MidiEventStore::capacity / 2; ++i)
    {
        const auto at = (int64_t) i * 480 / (MidiEventStore::capacity / 2);
        const uint8_t on[3] { (uint8_t) (0x90 + i % 16), (uint8_t) (i % 128), 100 }, off[3] { (uint8_t) (0x80 + i % 16), (uint8_t) (i % 128), 0 };
        layer->midi.add (at, on, 3, (uint8_t) (i % 7 != 0));
        layer->midi.add (at + 1, off, 3, (uint8_t) (i % 7 != 0));
    }
    RecorderCommand command;
    command.type = cmdReplaceLayer;
    command.layer = layer;
    ASSERT_TRUE (r.postCommand (command));
    r.slots[0].midiMode.store (true);
    r.transportRunning.store (true);
    const auto dense = blocks (200);     // the dense stretch and the rest of the bar

    // A take of a second, played in place of the instrument.
    const auto file = scratch / "listen.wav";
    {
        auto* played = r.createOwnedLayer (48000, "full", "no memory");
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 48000; ++i)
                played->audio.setSample (ch, i, 0.25f * std::sin ((float) i * 0.01f));
        ASSERT_TRUE (LoopRecorder::writeLayerToWav (file, *played));
    }
    ASSERT_TRUE (r.playTakeFile (file, true));
    // Blocks rendered faster than the device plays them may outrun the
    // read-ahead (they are then silent); the first quarter second is read
    // before the take starts.
    const auto take = blocks (20);
    EXPECT_TRUE (r.takePlayer.isPlaying());
    EXPECT_GT (take.loudest, 0.2f) << "the take is heard";

    EXPECT_EQ (dense.heapCalls, 0);
    EXPECT_EQ (take.heapCalls, 0);
    if (LockCounter::available())
    {
        EXPECT_LE (dense.mostLocks, idle.mostLocks) << "a block's own, and no more";
        EXPECT_LE (dense.mostTryLocks, idle.mostTryLocks);
        EXPECT_LE (take.mostLocks, idle.mostLocks);
        EXPECT_LE (take.mostTryLocks, idle.mostTryLocks);
    }
}
