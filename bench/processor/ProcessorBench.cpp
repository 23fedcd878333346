// What the whole render path costs the audio thread, through the real
// processor, as the share of one core (the thread's processor time over the
// audio's time: also the mean fraction of each block period it takes) and
// its blocks as fractions of their period, at 48 kHz / 512, 96 kHz / 64 and
// 44.1 kHz / 64:
//  - chords: a four-note chord every half second on the default patch, a new
//    sky every second;
//  - the worst case: the heaviest patch (unison 7 on both oscillators, sub,
//    noise, ring, Low 24, full drive) with sixteen held notes in the main
//    bank and sixteen in each of the four loop layers, the sequencer's
//    drums, the world layers with a lightning strike and a quake every
//    second, the constellation, and the master and loop-layer effect units;
//  - the same with a loop being captured into the fourth slot instead of it
//    playing (so the recording effect unit runs too: all three units);
//  - the machine: no processor, only a fixed walk through 4 MiB timed as a
//    block is. Its blocks all do the same work, so what its worst block adds
//    to its median is what the machine itself (interrupts, the other
//    programs it runs, their use of the caches) adds to some block of a run:
//    the other rows' worst blocks are read against it.
// Figures are min, median and max over runs of one second of audio of the
// share, then of all the runs' blocks the worst, the 99.9th percentile and
// "its best": every block of the two-second cycle (the layers' loop; a
// strike and a quake each second) at its best over the runs, the largest of
// those. That is what the product does in its heaviest block, without what
// the shared machine added to one run or another. The runs of all cases and
// rates are interleaved, so that a shared machine's load falls on all alike
// (so the first block of a run finds the caches as the other cases left
// them). Last, the page faults the timed runs took: the first touch of
// memory the system hands out lazily, which a block must not take once its
// memory is in place (there must be none).
//
//     processor_bench [runs [blocks]]
//
// With "blocks", each case also prints a histogram of its blocks (in tenths
// of the period) and where its worst blocks and worst places lie: the run's
// block (rb) and the place in the cycle (p), and the loop's place (l).
#include "bench/BenchFigures.h"
#include "core/CorvaneProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace
{
using Slot = RawParameterTable::Slot;
using BenchFigures::threadCpuSeconds;

void setRaw (CorvaneProcessor& p, int slot, float value) { p.raw.handle (slot)->store (value); }

struct Rate
{
    double sampleRate;
    int blockSize;
};

constexpr Rate rates[] { { 48000.0, 512 }, { 96000.0, 64 }, { 44100.0, 64 } };

// The page faults of this thread so far: the first touch of memory the
// system hands out lazily.
long pageFaultsSoFar()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

class Scenario
{
public:
    Scenario (std::string caseName, Rate r) : name (std::move (caseName)), rate (r) {}

    virtual ~Scenario() = default;

    // Untimed: what comes before block b (its MIDI, the world's events).
    virtual void prepareBlock (int b) = 0;

    // Timed: the block itself.
    virtual void renderBlock() = 0;

    // Blocks a run: one second of audio.
    int blocksPerRun() const { return std::max (1, (int) (rate.sampleRate / rate.blockSize)); }

    void run()
    {
        const int blocks = blocksPerRun();
        const double period = rate.blockSize / rate.sampleRate;
        double total = 0.0, worst = 0.0;
        const long faultsBefore = pageFaultsSoFar();
        for (int b = 0; b < blocks; ++b)
        {
            prepareBlock (blockCount);
            const double t0 = threadCpuSeconds();
            renderBlock();
            const double t = threadCpuSeconds() - t0;
            blockCosts[(size_t) costsKept++] = { blockCount, t / period };
            ++blockCount;
            total += t;
            worst = std::max (worst, t);
        }
        pageFaults += pageFaultsSoFar() - faultsBefore;
        shares.push_back (total / (blocks * period));
        worstBlocks.push_back (worst / period);
    }

    void settle (double seconds)
    {
        const int blocks = (int) (seconds * rate.sampleRate / rate.blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            prepareBlock (blockCount++);
            renderBlock();
        }
    }

    // The block's place in the two-second cycle of runs.
    int placeOf (int block) const { return block % (2 * blocksPerRun()); }

    // The block's place in the layers' loop of two seconds.
    int loopPlaceOf (int block) const
    {
        const auto loopLength = (int64_t) std::llround (rate.sampleRate * 2.0);
        return (int) (((int64_t) block * rate.blockSize) % loopLength / rate.blockSize);
    }

    struct BlockCost
    {
        int block;
        double share;       // of the block's period
    };

    std::string name;
    Rate rate;
    std::vector<double> shares, worstBlocks;
    std::vector<BlockCost> blockCosts;     // costsKept of them kept
    int costsKept = 0;
    long pageFaults = 0;                    // in the timed runs

    // Room for the costs of every run, written before the runs so that
    // keeping them touches no new memory.
    void makeRoomForRuns (int runs) { blockCosts.assign ((size_t) (runs * blocksPerRun()), BlockCost {}); }

protected:
    int blockCount = 0;
};

// A case that renders through the real processor.
class ProcessorScenario : public Scenario
{
public:
    ProcessorScenario (std::string caseName, Rate r) : Scenario (std::move (caseName), r)
    {
        processor = std::make_unique<CorvaneProcessor>();
        processor->astro.shutdown();
        processor->setRateAndBufferSizeDetails (r.sampleRate, r.blockSize);
        processor->prepareToPlay (r.sampleRate, r.blockSize);
        processor->setNonRealtime (true);
        buffer.setSize (2, r.blockSize);
        midi.ensureSize (8192);
    }

    void prepareBlock (int b) override
    {
        midi.clear();
        prepareEvents (b);
    }

    void renderBlock() override { processor->processBlock (buffer, midi); }

protected:
    // The MIDI and the world's events of block b.
    virtual void prepareEvents (int b) = 0;

    std::unique_ptr<CorvaneProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

// The same walk through 4 MiB in every block, 2000 reads a sample (about a
// fifth of a period at 96 kHz on the machine this was written on): what
// varies is the machine.
class Machine : public Scenario
{
public:
    Machine (Rate r) : Scenario ("the machine (fixed work)", r), memory ((size_t) 1024 * 1024, 1u) {}

    void prepareBlock (int) override {}

    void renderBlock() override
    {
        const size_t mask = memory.size() - 1;
        const int reads = 2000 * rate.blockSize;
        for (int i = 0; i < reads; ++i, position = (position + 16) & mask)
            sum += memory[position];
    }

    ~Machine() override
    {
        if (sum == 0)
            std::printf ("the walk read nothing\n");
    }

private:
    std::vector<uint32_t> memory;
    size_t position = 0;
    uint32_t sum = 0;
};

class Chords : public ProcessorScenario
{
public:
    using ProcessorScenario::ProcessorScenario;

protected:
    void prepareEvents (int b) override
    {
        // A chord every half second, released a quarter second later; a new
        // sky every second.
        const int chordPeriod = std::max (2, blocksPerRun() / 2);
        const int phase = b % chordPeriod;
        if (phase == 0)
            for (int note : { 48, 55, 60, 64 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        if (phase == chordPeriod / 2)
            for (int note : { 48, 55, 60, 64 })
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        if (b % (2 * chordPeriod) == 0)
        {
            AstroState sky;
            sky.kp = (float) (b % 9);
            processor->astro.publishFeatures (sky, 5000);
        }
    }
};

class WorstCase : public ProcessorScenario
{
public:
    WorstCase (std::string caseName, Rate r, bool captureFourthSlot) : ProcessorScenario (std::move (caseName), r)
    {
        auto& p = *processor;
        setRaw (p, Slot::uniVoices, 7.0f);
        setRaw (p, Slot::oscSub, 0.6f);
        setRaw (p, Slot::oscNoise, 0.3f);
        setRaw (p, Slot::oscRing, 0.5f);
        setRaw (p, Slot::filtType, 3.0f);
        setRaw (p, Slot::filtDrive, 1.0f);
        setRaw (p, Slot::constOn, 1.0f);
        setRaw (p, Slot::constBlend, 0.5f);
        setRaw (p, Slot::rainLevel, 1.0f);
        setRaw (p, Slot::stormLevel, 1.0f);
        setRaw (p, Slot::quakeLevel, 1.0f);

        // A sky with rain, storm and rumble in every signal, held (the engine
        // thread is stopped, so nothing new is published).
        for (auto& ramp : p.skyRamps)
            ramp.setCurrentAndTargetValue (0.8f);

        // The sequencer's drums: every lane on every other step.
        auto& pattern = p.sequencer.pattern;
        for (int page = 0; page < SequencerPattern::numPages; ++page)
            for (int row = 0; row < SequencerPattern::numRows; ++row)
                for (int s = 0; s < SequencerPattern::numSteps; ++s)
                    pattern.levels[page][row][s].store ((s + row) % 2 == 0 ? 0.9f : 0.0f);
        setRaw (p, Slot::seqOn, 1.0f);
        p.sequencer.playing.store (true);

        // Four layers of one bar at 120 bpm, each holding sixteen notes from
        // its start to its end.
        const auto length = (int64_t) std::llround (r.sampleRate * 2.0);
        for (int slot = 0; slot < LoopRecorder::numSlots; ++slot)
        {
            auto* layer = p.recorder.createOwnedLayer (length, "full", "no memory");
            layer->bars = 1;
            layer->frames = (int32_t) length;
            layer->source = 1;
            for (int k = 0; k < 16; ++k)
            {
                const uint8_t on[3] { 0x90, (uint8_t) (36 + 3 * k + slot), 100 };
                const uint8_t off[3] { 0x80, (uint8_t) (36 + 3 * k + slot), 0 };
                layer->midi.add (0, on, 3, 1);
                layer->midi.add (length - 1, off, 3, 1);
            }
            RecorderCommand command;
            command.type = cmdReplaceLayer;
            command.slot = slot;
            command.layer = layer;
            p.recorder.postCommand (command);
            p.recorder.slots[slot].midiMode.store (true);
        }
        p.recorder.transportRunning.store (true);

        if (captureFourthSlot)
        {
            // A free loop of the synth being captured into slot 3, long
            // enough for every run.
            auto* capturing = p.recorder.createOwnedLayer ((int64_t) (r.sampleRate * 120.0), "full", "no memory");
            capturing->frames = 0;
            capturing->freeLength = true;
            capturing->source = 1;
            p.recorder.captureLayer = capturing;
            p.recorder.captureSlotAudio = 3;
            p.recorder.captureSlot.store (3);
            p.recorder.captureStart = p.recorder.transportPosition;
        }
    }

protected:
    void prepareEvents (int b) override
    {
        if (b == 0)
            for (int k = 0; k < 16; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * k, (juce::uint8) 100), 0);

        // A strike and a quake every second.
        if (b % blocksPerRun() == 0)
        {
            processor->requestStrike (1.0f, 1.0f, (float) (b % 360));
            processor->postWorldEvent (6.5f, 0.01f);
        }
    }
};

// Every place of the two-second cycle at its best over the runs, as
// (cost, place), the largest first.
std::vector<std::pair<double, int>> placesAtTheirBest (const Scenario& s)
{
    std::vector<double> best ((size_t) (2 * s.blocksPerRun()), -1.0);
    for (const auto& c : s.blockCosts)
    {
        auto& b = best[(size_t) s.placeOf (c.block)];
        b = b < 0.0 ? c.share : std::min (b, c.share);
    }
    std::vector<std::pair<double, int>> places;
    for (size_t p = 0; p < best.size(); ++p)
        if (best[p] >= 0.0)
            places.push_back ({ best[p], (int) p });
    std::sort (places.rbegin(), places.rend());
    return places;
}

std::vector<double> sortedBlocks (const Scenario& s)
{
    std::vector<double> all;
    all.reserve (s.blockCosts.size());
    for (const auto& c : s.blockCosts)
        all.push_back (c.share);
    std::sort (all.begin(), all.end());
    return all;
}

void print (const Scenario& s)
{
    const auto share = BenchFigures::spreadOf (s.shares);
    const auto worst = BenchFigures::spreadOf (s.worstBlocks);
    const auto all = sortedBlocks (s);
    const double p999 = all.empty() ? 0.0 : all[std::min (all.size() - 1, all.size() * 999 / 1000)];
    const auto places = placesAtTheirBest (s);
    std::printf ("  %-42s %7.0f Hz %4d   %7.4f %7.4f %7.4f   %7.4f %7.4f %8.4f   %6ld\n", s.name.c_str(), s.rate.sampleRate, s.rate.blockSize,
                 share.min, share.median, share.max, worst.max, p999, places.empty() ? 0.0 : places.front().first, s.pageFaults);
}

void printBlocks (const Scenario& s)
{
    std::printf ("%s, %.0f Hz / %d\n", s.name.c_str(), s.rate.sampleRate, s.rate.blockSize);
    int bins[16] {};
    for (const auto& c : s.blockCosts)
        ++bins[std::clamp ((int) (c.share * 10.0), 0, 15)];
    std::printf ("    blocks by tenths of the period (0.0-0.1 ... 1.5-):");
    for (int count : bins)
        std::printf (" %d", count);
    auto worst = s.blockCosts;
    std::sort (worst.begin(), worst.end(), [] (const auto& a, const auto& b) { return a.share > b.share; });
    std::printf ("\n    worst blocks:");
    for (size_t i = 0; i < std::min<size_t> (10, worst.size()); ++i)
        std::printf (" %.3f (rb %d, l %d)", worst[i].share, worst[i].block % s.blocksPerRun(), s.loopPlaceOf (worst[i].block));
    const auto places = placesAtTheirBest (s);
    std::printf ("\n    places at their best:");
    for (size_t i = 0; i < std::min<size_t> (10, places.size()); ++i)
        std::printf (" %.3f (p %d, l %d)", places[i].first, places[i].second, s.loopPlaceOf (places[i].second));
    std::printf ("\n");
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::ScopedNoDenormals noDenormals;
    const int runs = argc > 1 ? std::max (3, std::atoi (argv[1])) : 7;
    const bool blocks = argc > 2 && std::string (argv[2]) == "blocks";

    std::vector<std::unique_ptr<Scenario>> scenarios;
    for (const auto r : rates)
    {
        scenarios.push_back (std::make_unique<Chords> ("chords, default patch", r));
        scenarios.push_back (std::make_unique<WorstCase> ("worst case, four layers", r, false));
        scenarios.push_back (std::make_unique<WorstCase> ("worst case, three layers and a capture", r, true));
        scenarios.push_back (std::make_unique<Machine> (r));
    }

    for (auto& s : scenarios)
    {
        s->settle (1.0);
        s->makeRoomForRuns (runs);
    }
    for (int i = 0; i < runs; ++i)
        for (auto& s : scenarios)
            s->run();

    std::printf ("The render path: share of one core (thread time / audio time) over %d runs of 1 s; its blocks as fractions of their period\n", runs);
    std::printf ("  %-42s %10s %4s   %7s %7s %7s   %7s %7s %8s   %6s\n", "", "rate", "block", "min", "median", "max", "worst", "p99.9", "its best", "faults");
    for (const auto& s : scenarios)
        print (*s);
    if (blocks)
        for (const auto& s : scenarios)
            printBlocks (*s);
    return 0;
}
