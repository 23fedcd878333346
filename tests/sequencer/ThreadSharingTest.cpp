// What the threads share: the two rings, the store's published count, the
// pattern the message thread edits while the audio thread plays it, and the
// layers the message thread makes, the audio thread captures and places, and
// the message thread frees and rebuilds the peaks of. Run
// these under ThreadSanitizer (MERIDANE_TSAN) too: every shared word is an
// atomic or ordered by one.
#include "sequencer/LoopRecorder.h"
#include "sequencer/PatternText.h"
#include "sequencer/StepSequencer.h"
#include "tests/sequencer/RecorderDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

TEST (ThreadSharing, CommandsArriveCompleteAndInOrder)
{
    LoopRecorder recorder;
    constexpr int total = 20000;
    std::atomic<bool> consumerDone { false };
    std::vector<double> seen;
    seen.reserve (total);

    std::thread audio ([&]
    {
        RecorderCommand command;
        while ((int) seen.size() < total)
        {
            if (recorder.commandQueue.pop (command))
            {
                // Every field of a command is the one posted with it.
                if (command.slot != (int) command.beats % 4 || command.type != (int) command.beats % 12)
                    break;
                seen.push_back (command.beats);
            }
            else
            {
                std::this_thread::yield();
            }
        }
        consumerDone.store (true);
    });

    for (int i = 0; i < total; ++i)
    {
        RecorderCommand command;
        command.type = i % 12;
        command.slot = i % 4;
        command.beats = i;
        while (! recorder.postCommand (command) && ! consumerDone.load())
            std::this_thread::yield();
    }
    audio.join();

    ASSERT_EQ ((int) seen.size(), total);
    for (int i = 0; i < total; ++i)
        ASSERT_EQ (seen[(size_t) i], i);
}

TEST (ThreadSharing, RetiredLayersAreFreedOnTheMessageThreadWhileTheAudioThreadRetires)
{
    LoopRecorder recorder;
    constexpr int total = 150;
    std::vector<LoopLayer*> layers;
    for (int i = 0; i < total; ++i)
        layers.push_back (recorder.createOwnedLayer (16, "full", "no memory"));

    std::thread audio ([&]
    {
        for (auto* layer : layers)
        {
            // Only this thread fills the ring, so room it sees stays room.
            while (recorder.retireQueue.size() >= LoopRecorder::ringSize - 1)
                std::this_thread::yield();
            recorder.retireLayer (layer);
        }
    });

    while (! recorder.ownedLayers.empty())
    {
        recorder.performHousekeeping();
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_EQ (recorder.ownedLoopBytes(), 0);
}

TEST (ThreadSharing, AStoreReaderSeesEveryEventBelowThePublishedCount)
{
    MidiEventStore store;
    std::thread writer ([&]
    {
        for (int i = 0; i < MidiEventStore::capacity; ++i)
            store.add (i, juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) (1 + i % 127)), 1);
    });

    int checked = 0, wrong = 0;
    while (checked < MidiEventStore::capacity)
    {
        const int count = store.size();
        for (; checked < count; ++checked)
        {
            const auto& event = store[checked];
            wrong += (event.position != checked || event.size != 3 || event.data[1] != checked % 128) ? 1 : 0;
        }
    }
    writer.join();
    EXPECT_EQ (wrong, 0);
}

TEST (ThreadSharing, TheSchedulerPlaysWhileTheMessageThreadEditsAndReloads)
{
    StepSequencer seq;
    LoopRecorder recorder;
    // The text the message thread keeps loading: page A full on every lane.
    {
        SequencerPattern full;
        for (int row = 0; row < 8; ++row)
            for (int s = 0; s < 32; ++s)
                setCell (full.levels[0][row][s], 1.0f);
        seq.loadPatternText (serializePattern (full));
    }
    const auto text = serializePattern (seq.pattern);

    std::atomic<bool> stop { false };
    std::atomic<int> emptyCells { 0 };
    std::thread audio ([&]
    {
        juce::MidiBuffer midi;
        midi.ensureSize (8192);
        DrumHit hits[32];
        StepSequencer::Block block;
        block.numSamples = 64;
        block.on = true;
        block.bpm = 180.0;
        while (! stop.load())
        {
            // A page reloaded from the same text never reads as emptied.
            for (int s = 0; s < 32; ++s)
                emptyCells += cellOf (seq.pattern.levels[0][0][s]) < 0.5f ? 1 : 0;
            midi.clear();
            int count = 0;
            seq.runSequencer (block, recorder, midi, hits, count);
        }
    });

    seq.playing.store (true);
    for (int i = 0; i < 300; ++i)
    {
        seq.loadPatternText (text);
        seq.setStepLevel (7, i % 32, 1.0f);
        seq.toggleRowMute (3);
        seq.setStepRatchet (2, i % 32, 1 + i % 4);
        recorder.includeEnvironment.store (i % 2 == 0);
    }
    stop.store (true);
    audio.join();
    EXPECT_EQ (emptyCells.load(), 0);
}

TEST (ThreadSharing, LoopsAreArmedCapturedAndRebuiltAcrossTheTwoThreads)
{
    // The audio thread runs blocks without a pause; the message thread arms
    // free loops one after another, finishes each, frees what comes back and
    // rebuilds the peaks of what arrives, reading the slots as a view does.
    RecorderDriver d (512);
    d.keepOutput = false;
    d.keepReplayed = false;
    d.busSignal = d.liveSignal = [] (int64_t t) { return 0.1f + 0.4f * (float) (t % 1000) / 1000.0f; };
    auto& r = d.recorder;
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        while (! stop.load())
            d.block (512);
    });

    constexpr int loops = 24;
    float seenPeak = 0.0f;
    int64_t seenLength = 0;
    for (int i = 0; i < loops; ++i)
    {
        while (r.captureSlot.load() >= 0)
            std::this_thread::yield();
        r.performHousekeeping();
        d.arm (d.freeLoop (i % 2 == 0 ? 0 : 2, 2.0), i % 4);
        while (r.captureProgress.load() < 0.5f)
            std::this_thread::yield();
        d.post (cmdFinishCapture, i % 4);

        for (auto& slot : r.slots)
            if (const auto* layer = slot.published.load(); layer != nullptr)
            {
                seenPeak = std::max (seenPeak, layer->peaks[100].load());
                seenLength = std::max (seenLength, layer->usedLength());
            }
    }
    while (r.captureSlot.load() >= 0)
        std::this_thread::yield();
    stop.store (true);
    audio.join();
    r.performHousekeeping();

    EXPECT_EQ (r.changeCount.load(), loops);
    const auto bar = std::llround (d.rate() * 240.0 / r.sessionBpm.load());
    for (auto& slot : r.slots)
    {
        const auto* layer = slot.published.load();
        ASSERT_NE (layer, nullptr);
        EXPECT_EQ (layer->usedLength(), bar) << "one bar at the tempo the first loop set";
        EXPECT_FALSE (layer->peaksStale.load());
        EXPECT_GT (layer->peaks[256].load(), 0.1f);
    }
    EXPECT_LE (r.ownedLayers.size(), 8u) << "each slot's loop and its undo copy; the rest came back and was freed";
    EXPECT_GT (seenPeak, 0.0f);
    EXPECT_EQ (seenLength, bar);
}
