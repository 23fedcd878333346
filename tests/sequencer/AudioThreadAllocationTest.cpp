// What the audio thread does of the sequencer and the recorder takes no memory
// from the heap and gives none back.
#include "tests/sequencer/SequencerHarness.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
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
    auto layer = makeLoopLayer();
    layer->sequenceSlot = 2;
    layer->sequenceSteps = 32;
    layer->origin = 3000.0;
    auto& recorder = run.recorder();
    recorder.tempoSet.store (true);
    recorder.transportRunning.store (true);
    recorder.captureLayer = layer.get();
    recorder.armCount = 7;
    run.played.reserve (100000);

    ScopedAllocationCount heap;
    run.play (40 * 6000);
    EXPECT_EQ (heap.allocations(), 0);
    EXPECT_EQ (heap.releases(), 0);
    EXPECT_FALSE (run.played.empty());
    recorder.captureLayer = nullptr;
}

TEST (AudioThreadAllocation, TheRecordersAudioThreadCallsTakeNoMemory)
{
    LoopRecorder recorder;
    std::vector<LoopLayer*> layers;
    for (int i = 0; i < 40; ++i)
        layers.push_back (recorder.createOwnedLayer (64, "full", "no memory"));
    for (int i = 0; i < 63; ++i)
    {
        RecorderCommand command;
        command.type = i % 12;
        command.slot = i % 4;
        command.layer = layers[(size_t) (i % 40)];
        ASSERT_TRUE (recorder.postCommand (command));
    }
    auto store = makeMidiEventStore();
    juce::MidiBuffer midi, replay;
    midi.ensureSize (1024);
    replay.ensureSize (1024);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    juce::AudioBuffer<float> out (2, 512), bus (2, 512);

    ScopedAllocationCount heap;
    recorder.processCommands (2.5);
    recorder.clearHeldNotes();
    recorder.captureMidi (midi, 1, 512);
    for (int slot = 0; slot < LoopRecorder::numSlots; ++slot)
    {
        recorder.replayLayerMidi (slot, replay, 512, false, true);
        recorder.copyLayerMidiToTake (replay, slot);
    }
    recorder.processAudio (out, bus);
    for (int i = 0; i < 30; ++i)
        recorder.retireLayer (layers[(size_t) i]);
    recorder.captureLayer = layers[35];
    recorder.cancelCapture();
    for (int i = 0; i < 20000; ++i)
        store->add (i, juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) 90), 1);
    store->closeHangingNotes (20000);
    EXPECT_EQ (heap.allocations(), 0);
    EXPECT_EQ (heap.releases(), 0);
    EXPECT_EQ (recorder.commandQueue.size(), 0);
    EXPECT_EQ (recorder.retireQueue.size(), 31);
}
