// What the loop recorder costs the audio thread per block, as fractions of
// the block period (the thread's own processor time, so that a shared
// machine's load does not count), at 48 kHz / 32 and 192 kHz / 64 (and
// 48 kHz / 512 for comparison). A block is the recorder's part of the render
// path: the commands, the MIDI capture of synth and drums, each slot's MIDI
// replay and its copy into a running take, the sample loop and the take's
// block.
//
//  - four MIDI layers: four slots play 32768 events each from their MIDI
//    while a take records; every block, and every block chased;
//  - dense layer: one layer whose 32768 events lie within 10 ms of its loop;
//  - drain: 63 commands of the kinds a busy panel posts, in one block;
//  - fold: a 16 s synth loop whose tail has rung for 7.9 s when a short free
//    loop is armed and ended into the next slot, which brings the tail's
//    fold and the free loop's own completion; every block from the arm until
//    both tails are in;
//  - all at once: the block in which that free loop completes, with the
//    three other slots playing full MIDI layers, all of them chased, and 62
//    commands before it (the stop of a take whose MIDI store is full among
//    them);
//  - the machine: no recorder, only a fixed walk through 2 MiB (48 reads a
//    sample of the block) timed as a block is, for a pass of the loop. Its
//    blocks all do the same work, so its worst block is what the machine
//    itself (interrupts, the other programs it runs) adds to one block or
//    another: a recorder block's worst over a run is read against it.
//
// Every case is run several times, the cases and rates interleaved; each
// line gives min, median and max over the runs of its worst block, the worst
// of each block at its best run (the runs do the same work block for block,
// so this leaves out what the shared machine's other work added to one run
// or another), for the steady cases min, median and max of the median block,
// and the heap calls of the timed blocks (there must be none).
//
//     recorder_bench [runs [case]]
#include "sequencer/LoopRecorder.h"
#include "tests/support/AllocationCounter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

struct Spread
{
    double min = 0.0, median = 0.0, max = 0.0;
};

Spread spreadOf (std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort (v.begin(), v.end());
    return { v.front(), v[v.size() / 2], v.back() };
}

struct Rate
{
    double sampleRate;
    int blockSize;
};

constexpr Rate rates[] { { 48000.0, 32 }, { 192000.0, 64 }, { 48000.0, 512 } };

// One run of a case: the block times as fractions of the period, and the
// heap calls they made.
struct Run
{
    std::vector<double> blocks;
    long heapCalls = 0;
};

// A recorder with what the render path hands it each block.
class Bench
{
public:
    explicit Bench (Rate r) : rate (r.sampleRate), blockSize (r.blockSize)
    {
        recorder.prepare (rate, blockSize);
        out.setSize (2, blockSize);
        bus.setSize (2, blockSize);
        synthMidi.ensureSize (64 * 1024);
        drumMidi.ensureSize (8192);
        for (auto& buffer : replay)
            buffer.ensureSize (512 * 1024);
        takeFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("meridane-recorder-bench", ".wav");
    }

    ~Bench()
    {
        if (recorder.takeState.load() == LoopRecorder::takeRecording)
        {
            recorder.stopTake();
            recorder.processCommands (0.0);
        }
        recorder.performHousekeeping();
        takeFile.deleteFile();
        takeFile.withFileExtension (".mid").deleteFile();
    }

    double period() const { return blockSize / rate; }
    int64_t bar() const { return (int64_t) std::llround (rate * 2.0); }     // one bar at 120 bpm

    // A one-bar layer at 120 bpm whose MIDI store is full: short notes on
    // four channels one after another, every fifth a drum.
    LoopLayer* fullMidiLayer()
    {
        auto* layer = recorder.createOwnedLayer (bar(), "full", "no memory");
        layer->bars = 1;
        layer->frames = (int32_t) bar();
        const int pairs = MidiEventStore::capacity / 2;
        for (int i = 0; i < pairs; ++i)
        {
            const auto at = (int64_t) i * bar() / pairs;
            const uint8_t on[3] { (uint8_t) (0x90 + i % 4), (uint8_t) (i % 128), 100 };
            const uint8_t off[3] { (uint8_t) (0x80 + i % 4), (uint8_t) (i % 128), 0 };
            layer->midi.add (at, on, 3, (uint8_t) (i % 5 != 0));
            layer->midi.add ((at + 4 * bar() / pairs) % bar(), off, 3, (uint8_t) (i % 5 != 0));
        }
        return layer;
    }

    // A one-bar layer whose 32768 events lie within the first 10 ms.
    LoopLayer* denseLayer()
    {
        auto* layer = recorder.createOwnedLayer (bar(), "full", "no memory");
        layer->bars = 1;
        layer->frames = (int32_t) bar();
        const auto span = (int64_t) (rate * 0.01);
        const int pairs = MidiEventStore::capacity / 2;
        for (int i = 0; i < pairs; ++i)
        {
            const auto at = (int64_t) i * span / pairs;
            const uint8_t on[3] { (uint8_t) (0x90 + i % 16), (uint8_t) (i % 128), 100 };
            const uint8_t off[3] { (uint8_t) (0x80 + i % 16), (uint8_t) (i % 128), 0 };
            layer->midi.add (at, on, 3, 1);
            layer->midi.add (at + 1, off, 3, 1);
        }
        return layer;
    }

    // A command as the message thread posts one.
    void post (int type, int slot = 0, LoopLayer* layer = nullptr, double beats = 0.0)
    {
        RecorderCommand command;
        command.type = type;
        command.slot = slot;
        command.layer = layer;
        command.beats = beats;
        if (! recorder.postCommand (command))
            std::printf ("a command was refused\n");
    }

    void place (int slot, LoopLayer* layer, bool midiMode)
    {
        post (cmdReplaceLayer, slot, layer);
        recorder.processCommands (0.0);
        recorder.slots[slot].midiMode.store (midiMode);
        recorder.transportRunning.store (true);
    }

    bool startTake()
    {
        takeFile.deleteFile();
        return recorder.startTakeRecording (takeFile, 2, 120.0);
    }

    // The recorder's part of one render block. The MIDI of the block, when
    // asked, is a note pair on the synth and a drum hit; replay follows the
    // render path: MIDI-mode slots replay (chased when asked), the others
    // only while a take records, for its MIDI.
    void block (bool withMidi, bool chase, bool replays, Run* timed)
    {
        synthMidi.clear();
        drumMidi.clear();
        if (withMidi)
        {
            // A note pair every 32 samples, a drum hit a block.
            for (int at = 0; at < blockSize; at += 32, ++noteCounter)
            {
                synthMidi.addEvent (juce::MidiMessage::noteOn (1 + noteCounter % 8, 30 + noteCounter % 60, (juce::uint8) 100), at);
                synthMidi.addEvent (juce::MidiMessage::noteOff (1 + noteCounter % 8, 30 + noteCounter % 60), at + 16);
            }
            drumMidi.addEvent (juce::MidiMessage::noteOn (10, 36 + noteCounter % 10, (juce::uint8) 100), blockSize / 4);
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            juce::FloatVectorOperations::fill (bus.getWritePointer (ch), busLevel, blockSize);
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.1f, blockSize);
        }

        ScopedAllocationCount heap;
        const double t0 = threadSeconds();
        recorder.processCommands (0.0);
        recorder.captureMidi (synthMidi, 1, blockSize);
        recorder.captureMidi (drumMidi, 0, blockSize);
        if (replays)
            for (int slot = 0; slot < LoopRecorder::numSlots; ++slot)
            {
                const bool midiMode = recorder.slots[slot].midiMode.load();
                if (midiMode)
                    recorder.replayLayerMidi (slot, replay[slot], blockSize, false, chase);
                else if (recorder.takeState.load() == LoopRecorder::takeRecording)
                    recorder.replayLayerMidi (slot, replay[slot], blockSize, true, false);
                else
                    continue;
                recorder.copyLayerMidiToTake (replay[slot], slot);
            }
        recorder.processAudio (out, bus);
        recorder.processTakeBlock (out, blockSize);
        const double t = threadSeconds() - t0;
        const long heapCalls = heap.allocations() + heap.releases();
        if (timed != nullptr)
        {
            timed->blocks.push_back (t / period());
            timed->heapCalls += heapCalls;
        }
    }

    void blocks (int64_t numSamples, bool withMidi, bool replays, Run* timed = nullptr)
    {
        for (int64_t done = 0; done < numSamples; done += blockSize)
            block (withMidi, false, replays, timed);
    }

    // Every layer back to the message thread, and freed.
    void clearAll()
    {
        post (cmdClearAllLayers);
        recorder.processCommands (0.0);
        recorder.performHousekeeping();
    }

    LoopRecorder recorder;
    const double rate;
    const int blockSize;
    float busLevel = 0.1f;

private:
    juce::AudioBuffer<float> out, bus;
    juce::MidiBuffer synthMidi, drumMidi, replay[LoopRecorder::numSlots];
    juce::File takeFile;
    int noteCounter = 0;
};

//==============================================================================
// The cases. Each makes a fresh recorder, so that runs do not inherit state.
Run fourMidiLayers (Rate r, bool chased)
{
    Bench bench (r);
    for (int slot = 0; slot < LoopRecorder::numSlots; ++slot)
        bench.place (slot, bench.fullMidiLayer(), true);
    bench.startTake();
    for (int i = 0; i < 4; ++i)
        bench.block (true, true, true, nullptr);

    // One pass of the loop.
    Run run;
    for (int64_t done = 0; done < bench.bar(); done += bench.blockSize)
        bench.block (true, chased, true, &run);
    return run;
}

Run denseLayer (Rate r)
{
    Bench bench (r);
    bench.place (0, bench.denseLayer(), true);
    Run run;
    for (int64_t done = 0; done < bench.bar() + bench.blockSize; done += bench.blockSize)
        bench.block (false, false, true, &run);
    return run;
}

// 63 commands: layer changes on slots 2 and 3 (some carrying full MIDI
// layers), seeks, a take stopped on a full MIDI store.
void postDrain (Bench& bench, int count, bool withSeeks)
{
    int posted = 0;
    const auto send = [&] (int type, int slot, LoopLayer* layer = nullptr, double beats = 0.0)
    {
        if (posted < count)
            bench.post (type, slot, layer, beats);
        ++posted;
    };
    if (bench.recorder.takeState.load() == LoopRecorder::takeRecording)
    {
        bench.recorder.stopTake();
        ++posted;
    }
    for (int round = 0; posted < count - 2; ++round)
    {
        const int slot = 2 + round % 2;
        send (cmdReplaceLayer, slot, bench.recorder.createOwnedLayer (1024, "full", "no memory"));
        send (cmdEditLayer, slot, bench.recorder.createOwnedLayer (1024, "full", "no memory"));
        send (cmdUndoLayer, slot);
        send (cmdClearLayer, slot);
        if (withSeeks)
            send (cmdSeekTransport, 0, nullptr, 4.0);
    }
    send (cmdEditLayer, 2, bench.fullMidiLayer());
    send (cmdEditLayer, 3, bench.fullMidiLayer());
}

Run drain (Rate r)
{
    Bench bench (r);
    bench.place (0, bench.fullMidiLayer(), false);
    bench.startTake();
    // The take's MIDI store full.
    for (int i = 0; i < MidiEventStore::capacity / 3 + 1; ++i)
        bench.block (true, false, false, nullptr);

    postDrain (bench, 63, true);
    Run run;
    bench.block (false, false, true, &run);
    return run;
}

// The fold case, and with allAtOnce the completion block carries 62
// commands and the other slots play full MIDI layers, chased.
Run fold (Rate r, bool allAtOnce)
{
    Bench bench (r);
    auto& recorder = bench.recorder;
    bench.place (1, bench.fullMidiLayer(), false);
    bench.place (2, bench.fullMidiLayer(), false);
    bench.place (3, bench.fullMidiLayer(), false);
    bench.startTake();

    // A 16 s synth loop in slot 0, captured with a note pair every 32
    // samples and a drum hit a block (its MIDI store and the take's fill
    // up), then 7.9 s of its tail.
    if (! recorder.armCapture (0, 1, 8, 120.0, -1, 0, false, false))
        std::printf ("could not arm: %s\n", recorder.statusText.toRawUTF8());
    bench.blocks (8 * bench.bar(), true, false);
    bench.blocks ((int64_t) (7.9 * r.sampleRate), false, false);

    // A free loop into slot 1 (which folds the first tail), started by a
    // note and ended a block later.
    if (! recorder.armFreeLoop (1, 1, 2.0))
        std::printf ("could not arm a free loop: %s\n", recorder.statusText.toRawUTF8());
    Run run;
    bench.block (false, false, true, &run);
    bench.block (true, false, true, &run);

    if (allAtOnce)
    {
        for (const int slot : { 0, 2, 3 })
            recorder.slots[slot].midiMode.store (true);
        postDrain (bench, 62, false);
    }
    bench.post (cmdFinishCapture);
    Run completion;
    bench.block (false, allAtOnce, true, &completion);
    if (recorder.slots[1].published.load() == nullptr || recorder.slots[1].published.load()->freeLength == false)
        std::printf ("the free loop did not complete\n");
    if (allAtOnce)
        return completion;

    // On until both tails are in: the free loop's tail rings for half of
    // its own length at most; then a second more.
    run.blocks.push_back (completion.blocks.front());
    run.heapCalls += completion.heapCalls;
    bench.blocks ((int64_t) (2.0 * r.sampleRate), false, true, &run);
    return run;
}

// The same walk in every block: what varies is the machine.
Run machine (Rate r)
{
    Bench bench (r);
    std::vector<uint32_t> memory ((size_t) 512 * 1024, 1u);
    const size_t mask = memory.size() - 1;
    const int reads = 48 * r.blockSize;
    size_t position = 0;
    uint32_t sum = 0;
    Run run;
    for (int64_t done = 0; done < bench.bar(); done += r.blockSize)
    {
        const double t0 = threadSeconds();
        for (int i = 0; i < reads; ++i, position = (position + 16) & mask)
            sum += memory[position];
        run.blocks.push_back ((threadSeconds() - t0) / bench.period());
    }
    if (sum == 0)
        std::printf ("the walk read nothing\n");
    return run;
}

//==============================================================================
struct Case
{
    std::string name;
    std::function<Run (Rate)> run;
    bool steady;        // many blocks a run: the median block is shown too
};

struct Results
{
    std::vector<std::vector<double>> runs;      // each run's blocks
    long heapCalls = 0;

    // Each block at its best over the runs (the runs do the same work block
    // for block): what the block itself costs, without what the machine's
    // other work added to one run or another.
    std::vector<double> bestOfEachBlock() const
    {
        std::vector<double> best = runs.front();
        for (const auto& run : runs)
            for (size_t b = 0; b < std::min (best.size(), run.size()); ++b)
                best[b] = std::min (best[b], run[b]);
        return best;
    }
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::ScopedNoDenormals noDenormals;
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;

    const std::vector<Case> cases {
        { "four MIDI layers", [] (Rate r) { return fourMidiLayers (r, false); }, true },
        { "four MIDI layers, chased", [] (Rate r) { return fourMidiLayers (r, true); }, true },
        { "dense layer", denseLayer, true },
        { "drain of 63 commands", drain, false },
        { "fold", [] (Rate r) { return fold (r, false); }, true },
        { "all at once", [] (Rate r) { return fold (r, true); }, false },
        { "the machine (fixed work)", machine, true },
    };

    std::vector<std::vector<Results>> results (cases.size(), std::vector<Results> (std::size (rates)));
    const std::string only = argc > 2 ? argv[2] : "";
    for (int i = 0; i < runs; ++i)
        for (size_t c = 0; c < cases.size(); ++c)
            for (size_t k = 0; k < std::size (rates); ++k)
            {
                if (! only.empty() && cases[c].name != only)
                    continue;
                auto run = cases[c].run (rates[k]);
                results[c][k].heapCalls += run.heapCalls;
                results[c][k].runs.push_back (std::move (run.blocks));
            }

    std::printf ("The recorder's part of a block, as a fraction of the block period, over %d runs\n", runs);
    std::printf ("  %-26s %7s %5s   %-26s  %8s  %-26s  %s\n", "", "rate", "block", "worst block (min med max)", "its best", "median block (min med max)", "heap calls");
    for (size_t c = 0; c < cases.size(); ++c)
        for (size_t k = 0; k < std::size (rates); ++k)
        {
            const auto& res = results[c][k];
            if (res.runs.empty())
                continue;
            std::vector<double> worst, median;
            for (const auto& run : res.runs)
            {
                const auto spread = spreadOf (run);
                worst.push_back (spread.max);
                median.push_back (spread.median);
            }
            const auto w = spreadOf (worst);
            std::printf ("  %-26s %7.0f %5d   %8.4f %8.4f %8.4f  %8.4f  ", cases[c].name.c_str(), rates[k].sampleRate, rates[k].blockSize,
                         w.min, w.median, w.max, spreadOf (res.bestOfEachBlock()).max);
            if (cases[c].steady)
            {
                const auto m = spreadOf (median);
                std::printf ("%8.4f %8.4f %8.4f  ", m.min, m.median, m.max);
            }
            else
                std::printf ("%27s  ", "");
            std::printf ("%ld\n", res.heapCalls);
        }
    return 0;
}
