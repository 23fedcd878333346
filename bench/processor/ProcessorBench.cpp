// What the whole render path costs the audio thread, through the real
// processor, as the share of one core (the thread's processor time over the
// audio's time: also the mean fraction of each block period it takes) and
// the worst block as a fraction of its period, at 48 kHz / 512, 96 kHz / 64
// and 44.1 kHz / 64:
//  - chords: a four-note chord every half second on the default patch, a new
//    sky every second;
//  - the worst case: the heaviest patch (unison 7 on both oscillators, sub,
//    noise, ring, Low 24, full drive) with sixteen held notes in the main
//    bank and sixteen in each of the four loop layers, the sequencer's
//    drums, the world layers with a lightning strike and a quake every
//    second, the constellation, and the master and loop-layer effect units;
//  - the same with a loop being captured into the fourth slot instead of it
//    playing (so the recording effect unit runs too: all three units).
// Figures are min, median and max over runs of one second of audio; the runs
// of all cases and rates are interleaved, so that a shared machine's load
// falls on all alike.
//
//     processor_bench [runs]
#include "bench/BenchFigures.h"
#include "core/CorvaneProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

class Scenario
{
public:
    Scenario (std::string caseName, Rate r) : name (std::move (caseName)), rate (r)
    {
        processor = std::make_unique<CorvaneProcessor>();
        processor->astro.shutdown();
        processor->setRateAndBufferSizeDetails (r.sampleRate, r.blockSize);
        processor->prepareToPlay (r.sampleRate, r.blockSize);
        processor->setNonRealtime (true);
        buffer.setSize (2, r.blockSize);
        midi.ensureSize (8192);
    }

    virtual ~Scenario() = default;

    // The MIDI and the world's events of block b.
    virtual void prepareBlock (int b) = 0;

    void block (int b)
    {
        midi.clear();
        prepareBlock (b);
        processor->processBlock (buffer, midi);
    }

    void run()
    {
        const int blocks = (int) (rate.sampleRate / rate.blockSize);
        const double period = rate.blockSize / rate.sampleRate;
        double total = 0.0, worst = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            prepareBlock (blockCount);
            const double t0 = threadCpuSeconds();
            processor->processBlock (buffer, midi);
            const double t = threadCpuSeconds() - t0;
            ++blockCount;
            total += t;
            worst = std::max (worst, t);
        }
        shares.push_back (total / (blocks * period));
        worstBlocks.push_back (worst / period);
    }

    void settle (double seconds)
    {
        const int blocks = (int) (seconds * rate.sampleRate / rate.blockSize);
        for (int b = 0; b < blocks; ++b)
            block (blockCount++);
    }

    std::string name;
    Rate rate;
    std::vector<double> shares, worstBlocks;

protected:
    std::unique_ptr<CorvaneProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int blockCount = 0;

    int blocksPerSecond() const { return std::max (1, (int) (rate.sampleRate / rate.blockSize)); }
};

class Chords : public Scenario
{
public:
    using Scenario::Scenario;

    void prepareBlock (int b) override
    {
        // A chord every half second, released a quarter second later; a new
        // sky every second.
        const int chordPeriod = std::max (2, blocksPerSecond() / 2);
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

class WorstCase : public Scenario
{
public:
    WorstCase (std::string caseName, Rate r, bool captureFourthSlot) : Scenario (std::move (caseName), r)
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

    void prepareBlock (int b) override
    {
        if (b == 0)
            for (int k = 0; k < 16; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * k, (juce::uint8) 100), 0);

        // A strike and a quake every second.
        if (b % blocksPerSecond() == 0)
        {
            processor->requestStrike (1.0f, 1.0f, (float) (b % 360));
            processor->postWorldEvent (6.5f, 0.01f);
        }
    }
};

void print (const Scenario& s)
{
    const auto share = BenchFigures::spreadOf (s.shares);
    const auto worst = BenchFigures::spreadOf (s.worstBlocks);
    std::printf ("  %-42s %7.0f Hz %4d   %7.4f %7.4f %7.4f   %7.4f\n", s.name.c_str(), s.rate.sampleRate, s.rate.blockSize,
                 share.min, share.median, share.max, worst.max);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::ScopedNoDenormals noDenormals;
    const int runs = argc > 1 ? std::max (3, std::atoi (argv[1])) : 7;

    std::vector<std::unique_ptr<Scenario>> scenarios;
    for (const auto r : rates)
    {
        scenarios.push_back (std::make_unique<Chords> ("chords, default patch", r));
        scenarios.push_back (std::make_unique<WorstCase> ("worst case, four layers", r, false));
        scenarios.push_back (std::make_unique<WorstCase> ("worst case, three layers and a capture", r, true));
    }

    for (auto& s : scenarios)
        s->settle (1.0);
    for (int i = 0; i < runs; ++i)
        for (auto& s : scenarios)
            s->run();

    std::printf ("The render path: share of one core (thread time / audio time) over %d runs of 1 s, and the worst block\n", runs);
    std::printf ("  %-42s %10s %4s   %7s %7s %7s   %7s\n", "", "rate", "block", "min", "median", "max", "worst");
    for (const auto& s : scenarios)
        print (*s);
    return 0;
}
