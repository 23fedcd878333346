// What the audio thread does of the sequencer and the recorder takes no memory
// from the heap and gives none back.
#include "tests/sequencer/RecorderDriver.h"
#include "tests/sequencer/SequencerHarness.h"
#include "tests/support/AllocationCounter.h"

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
