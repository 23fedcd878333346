// What the loop recorder costs the audio thread in its worst blocks, at 32,
// 64 and 512 samples and 48 and 192 kHz, as time and as a fraction of the
// block period, with the heap calls the blocks made (there must be none):
//  - a forced fold: a free loop completes while an 8 s tail is still being
//    folded, so that tail is folded whole in that block; the completing
//    loop's full MIDI store has its hanging notes closed in the same block;
//  - a drain of 63 commands (slot changes with full MIDI layers, arms and
//    cancels, a seek, a take started and stopped on a full take store);
//  - four MIDI-mode layers of 32768 events each, replayed, and chased;
//  - all three in one block.
// A block is the recorder's part of the render path: the commands, the MIDI
// capture of synth and drums, the four slots' replay and take copy, and the
// sample loop.
#include "sequencer/LoopRecorder.h"
#include "tests/support/AllocationCounter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace
{
double secondsSince (juce::int64 start)
{
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
}

struct Figures
{
    double worst = 0.0, total = 0.0;
    long blocks = 0, allocations = 0, releases = 0;

    void add (double seconds, const ScopedAllocationCount& heap)
    {
        worst = std::max (worst, seconds);
        total += seconds;
        ++blocks;
        allocations += heap.allocations();
        releases += heap.releases();
    }
};

// One recorder with what the render path hands it each block.
class Bench
{
public:
    Bench (double fs, int blockSizeToUse) : rate (fs), blockSize (blockSizeToUse)
    {
        recorder.prepare (fs, blockSize);
        out.setSize (2, blockSize);
        bus.setSize (2, blockSize);
        synthMidi.ensureSize (4096);
        drumMidi.ensureSize (8192);
        for (auto& buffer : replay)
            buffer.ensureSize (512 * 1024);
    }

    ~Bench()
    {
        recorder.activeTakeWriter = nullptr;
        recorder.takeWriter.reset();
    }

    // A layer of whole bars at 120 bpm holding a constant level, and
    // optionally a full MIDI store of notes spread over it.
    LoopLayer* layer (int bars, float level, bool fullMidi, int64_t tailSamples = 0)
    {
        const auto length = (int64_t) std::llround (rate * 2.0 * bars);
        auto* made = recorder.createOwnedLayer (length, "full", "no memory");
        made->bars = bars;
        made->frames = (int32_t) length;
        made->source = 1;
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (made->audio.getWritePointer (ch), level, (int) length);
        if (tailSamples > 0)
        {
            made->tail.setSize (2, (int) tailSamples);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (made->tail.getWritePointer (ch), 0.05f, (int) tailSamples);
        }
        if (fullMidi)
            fillMidi (*made, length);
        return made;
    }

    // A short layer for commands that only move layers about.
    LoopLayer* smallLayer()
    {
        auto* made = recorder.createOwnedLayer (1024, "full", "no memory");
        made->bars = 1;
        return made;
    }

    void fillMidi (LoopLayer& target, int64_t length) const
    {
        target.midi.clear();
        // Short notes one after another: four sound at a time, the last
        // ones ending after the loop's wrap.
        const int pairs = MidiEventStore::capacity / 2;
        for (int i = 0; i < pairs; ++i)
        {
            const auto at = (int64_t) i * length / pairs;
            const uint8_t on[3] { (uint8_t) (0x90 + i % 4), (uint8_t) (i % 128), 100 };
            const uint8_t off[3] { (uint8_t) (0x80 + i % 4), (uint8_t) (i % 128), 0 };
            target.midi.add (at, on, 3, (uint8_t) (i % 5 != 0));
            target.midi.add ((at + 4 * length / pairs) % length, off, 3, (uint8_t) (i % 5 != 0));
        }
    }

    void post (int type, int slot = 0, LoopLayer* layer = nullptr, double beats = 0.0)
    {
        RecorderCommand command;
        command.type = type;
        command.slot = slot;
        command.layer = layer;
        command.beats = beats;
        recorder.postCommand (command);
    }

    // Four full MIDI layers playing from their MIDI.
    void midiLayers()
    {
        for (int slot = 0; slot < LoopRecorder::numSlots; ++slot)
        {
            post (cmdReplaceLayer, slot, layer (1, 0.0f, true));
            recorder.slots[slot].midiMode.store (true);
        }
        recorder.processCommands (0.0);
        recorder.transportRunning.store (true);
    }

    // The state a second completion meets: slot 0 holds a 16 s synth loop
    // whose 8 s tail has just begun to fold, and a free loop being captured
    // into slot 1, with a full MIDI store, is asked to finish.
    void forcedFold (LoopLayer* folding, LoopLayer* capturing)
    {
        // Whatever slots 0 and 1 held goes back to be freed.
        for (int slot : { 0, 1 })
        {
            auto& s = recorder.slots[slot];
            for (auto* held : { s.current, s.undo })
                if (held != folding && held != capturing)
                    recorder.retireLayer (held);
            s.current = s.undo = nullptr;
            s.published.store (nullptr);
        }

        recorder.slots[0].current = folding;
        recorder.slots[0].published.store (folding);
        recorder.tailFold = TailFoldState {};
        recorder.tailFold.layer = folding;
        recorder.tailFold.count = recorder.tailFold.capacity = folding->tail.getNumSamples();
        recorder.tailFold.source = 1;
        recorder.tailFold.fadeLength = recorder.tailFold.count / 2;
        recorder.tailFold.foldPosition = 0;

        capturing->frames = 0;
        capturing->freeLength = true;
        if (capturing->midi.size() < MidiEventStore::capacity)
            fillMidi (*capturing, capturing->audio.getNumSamples());
        recorder.captureLayer = capturing;
        recorder.captureSlotAudio = 1;
        recorder.captureSlot.store (1);
        recorder.captureStart = recorder.transportPosition;
        recorder.capturedCount = 20000;
        recorder.finishRequested = true;
        recorder.sessionBpm.store (120.0);
        recorder.tempoSet.store (true);
        recorder.transportRunning.store (true);
    }

    // 63 commands of the kinds a busy panel posts, on slots 2 and 3, ending
    // (when asked) with full MIDI layers in both; a take stops on a full take
    // store.
    void queueDrain (bool endWithFullMidi)
    {
        if (recorder.takeMidi == nullptr)
            recorder.takeMidi = makeMidiEventStore();
        while (recorder.takeMidi->size() < MidiEventStore::capacity)
            recorder.takeMidi->add (recorder.takeMidi->size(), juce::MidiMessage::noteOn (1 + recorder.takeMidi->size() % 16, recorder.takeMidi->size() % 128, (juce::uint8) 90), 1);

        int posted = 0;
        const auto send = [&] (int type, int slot, LoopLayer* with = nullptr, double beats = 0.0)
        {
            post (type, slot, with, beats);
            ++posted;
        };
        send (cmdStartTake, 0);
        for (int round = 0; posted < 59; ++round)
        {
            const int slot = 2 + round % 2;
            send (cmdReplaceLayer, slot, smallLayer());
            send (cmdEditLayer, slot, smallLayer());
            send (cmdUndoLayer, slot);
            send (cmdTrimLayer, slot, smallLayer());
            send (cmdClearLayer, slot);
            send (cmdSeekTransport, 0, nullptr, 4.0);
        }
        send (cmdStopTake, 0);
        send (cmdEditLayer, 2, endWithFullMidi ? layer (1, 0.0f, true) : smallLayer());
        send (cmdEditLayer, 3, endWithFullMidi ? layer (1, 0.0f, true) : smallLayer());
        while (posted < 63)
            send (cmdSeekTransport, 0, nullptr, 4.0);
    }

    // The recorder's part of one render block, timed.
    void block (Figures& figures, bool chase)
    {
        synthMidi.clear();
        drumMidi.clear();
        synthMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        drumMidi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), blockSize / 2);
        for (int ch = 0; ch < 2; ++ch)
        {
            juce::FloatVectorOperations::fill (bus.getWritePointer (ch), 0.2f, blockSize);
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.1f, blockSize);
        }

        ScopedAllocationCount heap;
        const auto start = juce::Time::getHighResolutionTicks();
        recorder.processCommands (0.0);
        recorder.captureMidi (synthMidi, 1, blockSize);
        recorder.captureMidi (drumMidi, 0, blockSize);
        for (int slot = 0; slot < LoopRecorder::numSlots; ++slot)
        {
            recorder.replayLayerMidi (slot, replay[slot], blockSize, false, chase);
            recorder.copyLayerMidiToTake (replay[slot], slot);
        }
        recorder.processAudio (out, bus);
        figures.add (secondsSince (start), heap);
    }

    // Back to no layers but the ones kept (the message thread frees what
    // came back).
    void clearAll (LoopLayer* keep = nullptr, LoopLayer* keepToo = nullptr)
    {
        for (auto& slot : recorder.slots)
            for (auto** held : { &slot.current, &slot.undo })
                if (*held != nullptr && (*held == keep || *held == keepToo))
                    *held = nullptr;
        if (recorder.tailFold.layer == keep || recorder.tailFold.layer == keepToo)
            recorder.tailFold = TailFoldState {};
        post (cmdClearAllLayers);
        recorder.processCommands (0.0);
        recorder.performHousekeeping();
    }

    LoopRecorder recorder;
    const double rate;
    const int blockSize;

private:
    juce::AudioBuffer<float> out, bus;
    juce::MidiBuffer synthMidi, drumMidi, replay[LoopRecorder::numSlots];
};

void print (const char* what, double rate, int blockSize, const Figures& f)
{
    const double period = blockSize / rate;
    std::printf ("%-28s %6.0f Hz %4d samples: worst %9.1f us = %7.3f x the block period (%5.1f us), mean %8.1f us, %ld blocks, %ld allocations, %ld releases\n",
                 what, rate, blockSize, f.worst * 1.0e6, f.worst / period, period * 1.0e6, f.total / std::max (1L, f.blocks) * 1.0e6,
                 f.blocks, f.allocations, f.releases);
}

void measure (double rate, int blockSize)
{
    const auto eightSeconds = (int64_t) std::llround (rate * 8.0);

    {
        // A fold in progress: 16384 samples a block until the 8 s are in.
        Bench bench (rate, blockSize);
        auto* folding = bench.layer (8, 0.1f, false, eightSeconds);
        bench.forcedFold (folding, bench.layer (1, 0.1f, false, 0));
        bench.recorder.captureLayer = nullptr;
        bench.recorder.captureSlot.store (-1);
        Figures f;
        while (bench.recorder.tailFold.layer != nullptr)
            bench.block (f, false);
        print ("fold in progress", rate, blockSize, f);
    }
    {
        Bench bench (rate, blockSize);
        auto* folding = bench.layer (8, 0.1f, false, eightSeconds);
        auto* capturing = bench.layer (1, 0.1f, true, (int64_t) (rate));
        Figures f;
        for (int round = 0; round < 12; ++round)
        {
            bench.forcedFold (folding, capturing);
            bench.block (f, false);
        }
        print ("forced 8 s fold", rate, blockSize, f);
    }
    {
        Bench bench (rate, blockSize);
        bench.recorder.transportRunning.store (true);
        Figures f;
        for (int round = 0; round < 12; ++round)
        {
            bench.queueDrain (false);
            bench.block (f, false);
            bench.clearAll();
            bench.recorder.transportRunning.store (true);
        }
        print ("drain of 63 commands", rate, blockSize, f);
    }
    {
        Bench bench (rate, blockSize);
        bench.midiLayers();
        Figures warmUp, steady, chased;
        for (int b = 0; b < 8; ++b)
            bench.block (warmUp, true);
        const long blocks = std::max (400L, (long) (2.0 * rate / blockSize));
        for (long b = 0; b < blocks; ++b)
            bench.block (steady, false);
        for (long b = 0; b < blocks / 4; ++b)
            bench.block (chased, true);
        print ("4 MIDI layers", rate, blockSize, steady);
        print ("4 MIDI layers, all chased", rate, blockSize, chased);
    }
    {
        Bench bench (rate, blockSize);
        auto* folding = bench.layer (8, 0.1f, true, eightSeconds);
        auto* capturing = bench.layer (1, 0.1f, true, (int64_t) (rate));
        Figures f;
        for (int round = 0; round < 12; ++round)
        {
            bench.midiLayers();
            bench.forcedFold (folding, capturing);
            bench.recorder.slots[0].midiMode.store (true);
            bench.queueDrain (true);
            bench.block (f, true);
            bench.clearAll (folding, capturing);
        }
        print ("all three in one block", rate, blockSize, f);
    }
}

// The most a loop's end can hold: a capture that closes 2048 open notes
// (all 16 channels x 128) puts their note-offs and 16 pedal-offs on its last
// sample. The framework's MIDI buffer finds each event's place from its
// start, so events on one sample cost in proportion to their square.
void measureCrowdedEnd (double rate, int blockSize)
{
    Bench bench (rate, blockSize);
    auto* layer = bench.layer (1, 0.0f, false);
    for (int i = 0; i < 2048; ++i)
    {
        const uint8_t on[3] { (uint8_t) (0x90 + i / 128), (uint8_t) (i % 128), 100 };
        layer->midi.add (i * 40, on, 3, 1);
    }
    layer->midi.closeHangingNotes (layer->usedLength());
    bench.post (cmdReplaceLayer, 0, layer);
    bench.recorder.processCommands (0.0);
    bench.recorder.slots[0].midiMode.store (true);
    bench.recorder.transportRunning.store (true);
    Figures f;
    for (int64_t done = 0; done < layer->usedLength() + blockSize; done += blockSize)
        bench.block (f, false);
    print ("2048 note-offs on one sample", rate, blockSize, f);
}

// Why the peaks of a folded or free loop are rebuilt on the message thread:
// a whole layer's overview is far too slow for a block.
void measurePeakOverview()
{
    for (const double rate : { 48000.0, 192000.0 })
    {
        Bench bench (rate, 512);
        auto* layer = bench.layer (15, 0.3f, false);     // 30 s
        double worst = 0.0;
        for (int round = 0; round < 5; ++round)
        {
            const auto start = juce::Time::getHighResolutionTicks();
            layer->computePeakOverview();
            worst = std::max (worst, secondsSince (start));
        }
        std::printf ("peak overview of a 30 s layer at %6.0f Hz (message thread): %.1f us\n", rate, worst * 1.0e6);
    }
}
} // namespace

int main()
{
    for (const double rate : { 48000.0, 192000.0 })
        for (const int blockSize : { 32, 64, 512 })
            measure (rate, blockSize);
    measureCrowdedEnd (48000.0, 512);
    measurePeakOverview();
    return 0;
}
