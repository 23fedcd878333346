// What one voice bank with sixteen held voices costs the audio thread, as the
// share of one core (the thread's processor time over the audio's time, so
// also the fraction of each block period it takes), at 48 kHz in blocks of
// 512 and at 96 kHz in blocks of 64:
//  - the default patch as the render path builds it from the parameters;
//  - the heaviest patch: unison 7 on both oscillators (the default Sky
//    waves), sub, noise, ring, Low 24, full drive; the same with a pulse on
//    osc 1, with Helio on osc 1, and in the 32-sample sub-blocks the render
//    path uses while an LFO modulates the voices, cut every 4 samples by
//    MIDI events that change nothing (what each stretch between events
//    costs), and with all sixteen keys let go and struck again a sample
//    later in every block (as where a loop's notes end and begin again);
//  - the heaviest patch at each unison count;
//  - the constellation's eight voices on sixteen held keys, four bodies and
//    three lines (the most it sounds).
// Each figure is printed as min, median and max over runs of one second of
// audio, with the worst single block as a fraction of its period and the
// nanoseconds per sample per voice of the median run. The runs of all cases
// are interleaved, so that a shared machine's load falls on all alike.
//
//     voice_bench [runs] [part of a case's name: only the cases that hold it]
#include "bench/BenchFigures.h"
#include "core/BlockSettings.h"
#include "core/CorvaneProcessor.h"
#include "engine/ConstellationSynth.h"
#include "engine/SharedSineTable.h"
#include "engine/VoiceBank.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using BenchFigures::threadCpuSeconds;

struct Rate
{
    double sampleRate;
    int blockSize;
};

constexpr Rate rates[] { { 48000.0, 512 }, { 96000.0, 64 } };

// One thing that renders blocks: a bank (or the constellation) kept sounding
// from run to run.
class Case
{
public:
    virtual ~Case() = default;
    virtual void block (juce::AudioBuffer<float>& buffer) = 0;
    virtual int voices() const = 0;

    std::string name;
    std::vector<double> runShares, worstBlocks;
};

juce::MidiBuffer sixteenKeys()
{
    juce::MidiBuffer midi;
    for (int i = 0; i < VoiceBank::numVoices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * i, (juce::uint8) 100), 0);
    return midi;
}

class BankCase : public Case
{
public:
    // everyBlock: the MIDI of every block after the first.
    BankCase (std::string caseName, const VoiceSettings& s, const SkyWavetable& table, Rate r, int subBlockToUse,
              juce::MidiBuffer everyBlock = {})
        : settings (s), subBlock (subBlockToUse), cuts (std::move (everyBlock))
    {
        name = std::move (caseName);
        bank = std::make_unique<VoiceBank>();
        bank->prepare (r.sampleRate, &table, nullptr);
        bank->settings = settings;
        keys = sixteenKeys();
    }

    void block (juce::AudioBuffer<float>& buffer) override
    {
        const int n = buffer.getNumSamples();
        for (int start = 0; start < n; start += subBlock)
        {
            const int m = std::min (subBlock, n - start);
            juce::AudioBuffer<float> region (buffer.getArrayOfWritePointers(), 2, start, m);
            bank->settings = settings;
            bank->process (region, first ? keys : cuts);
            first = false;
        }
    }

    int voices() const override
    {
        int sounding = 0;
        for (const auto& v : bank->voices)
            sounding += v.active ? 1 : 0;
        return sounding;
    }

private:
    VoiceSettings settings;
    std::unique_ptr<VoiceBank> bank;
    int subBlock;
    juce::MidiBuffer keys, cuts;
    bool first = true;
};

class ConstellationCase : public Case
{
public:
    ConstellationCase (std::string caseName, Rate r)
    {
        name = std::move (caseName);
        synth = std::make_unique<ConstellationSynth>();
        synth->prepare (r.sampleRate, r.blockSize);
        SharedSineTable::get();

        // Sun, Mercury, Mars and Jupiter (six partials each) on an
        // opposition, a sextile and a square: every costly kind of line.
        ConstellationLineSet set;
        set.bodyCount = 4;
        set.bodies[0] = 0;
        set.bodies[1] = 2;
        set.bodies[2] = 4;
        set.bodies[3] = 5;
        set.lineCount = 3;
        set.lines[0] = { 0, 2, 4, 0.9f };
        set.lines[1] = { 2, 4, 1, 0.8f };
        set.lines[2] = { 4, 5, 2, 0.7f };
        set.groupCount = 1;
        synth->useLines (set);
        keys = sixteenKeys();
    }

    void block (juce::AudioBuffer<float>& buffer) override
    {
        synth->render (buffer, first ? keys : none, 0.5f, 0.7f);
        first = false;
    }

    int voices() const override
    {
        int sounding = 0;
        for (const auto& v : synth->voices)
            sounding += v.active ? 1 : 0;
        return sounding;
    }

private:
    std::unique_ptr<ConstellationSynth> synth;
    juce::MidiBuffer keys, none;
    bool first = true;
};

// One run: a second of audio, each block timed on the thread's own clock.
void run (Case& c, Rate r, juce::AudioBuffer<float>& buffer)
{
    const int blocks = (int) (r.sampleRate / r.blockSize);
    const double period = r.blockSize / r.sampleRate;
    double total = 0.0, worst = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        const double t0 = threadCpuSeconds();
        c.block (buffer);
        const double t = threadCpuSeconds() - t0;
        total += t;
        worst = std::max (worst, t);
    }
    c.runShares.push_back (total / (blocks * period));
    c.worstBlocks.push_back (worst / period);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedNoDenormals noDenormals;
    const int runs = argc > 1 ? std::max (3, std::atoi (argv[1])) : 9;
    const std::string only = argc > 2 ? argv[2] : "";

    // The default patch as the render path builds it from the parameters, on
    // a middling sky (every signal 0.5).
    auto processor = std::make_unique<CorvaneProcessor>();
    processor->astro.shutdown();
    VoiceSettings defaults;
    BlockSettings::buildVoiceSettings (*processor, defaults);
    float signals[numSkySignals];
    std::fill (std::begin (signals), std::end (signals), 0.5f);
    defaults.pulseDepth = BlockSettings::skyPulseDepth (processor->raw.get (RawParameterTable::Slot::pulseDepth), signals);

    auto table = std::make_unique<SkyWavetable>();
    table->advanceCrossfade (1 << 20, 48000.0);

    VoiceSettings heaviest = defaults;
    heaviest.unisonVoices = 7;
    heaviest.sub = 0.6f;
    heaviest.noise = 0.3f;
    heaviest.ring = 0.5f;
    heaviest.filterType = 3;
    heaviest.drive = 1.0f;

    VoiceSettings pulse = heaviest;
    pulse.oscillators[0].wave = OscillatorSettings::pulse;
    pulse.oscillators[0].pulseWidth = 0.3f;

    VoiceSettings helio = heaviest;
    helio.oscillators[0].wave = OscillatorSettings::helio;

    std::printf ("One voice bank, 16 held voices; share of one core (thread time / audio time) over %d runs of 1 s\n", runs);

    for (const auto r : rates)
    {
        std::vector<std::unique_ptr<Case>> cases;
        const auto bank = [&] (const char* name, const VoiceSettings& s, int subBlock)
        {
            cases.push_back (std::make_unique<BankCase> (name, s, *table, r, subBlock));
        };
        bank ("default patch", defaults, r.blockSize);
        bank ("heaviest (sky + sky)", heaviest, r.blockSize);
        bank ("heaviest, pulse on osc 1", pulse, r.blockSize);
        bank ("heaviest, Helio on osc 1", helio, r.blockSize);
        bank ("heaviest in 32-sample sub-blocks", heaviest, 32);
        {
            // Controller 1, which the bank ignores, only cuts the block.
            juce::MidiBuffer cuts;
            for (int at = 4; at < r.blockSize; at += 4)
                cuts.addEvent (juce::MidiMessage::controllerEvent (1, 1, 0), at);
            cases.push_back (std::make_unique<BankCase> ("heaviest, an event every 4 samples", heaviest, *table, r, r.blockSize, cuts));

            // As where a loop goes round: every key lets go on one sample
            // and is struck again on the next.
            juce::MidiBuffer round;
            for (int i = 0; i < VoiceBank::numVoices; ++i)
            {
                round.addEvent (juce::MidiMessage::noteOff (1, 36 + 3 * i), r.blockSize / 2 - 1);
                round.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * i, (juce::uint8) 100), r.blockSize / 2);
            }
            cases.push_back (std::make_unique<BankCase> ("heaviest, all keys again a sample on", heaviest, *table, r, r.blockSize, round));
        }
        for (int unison = 1; unison <= 7; ++unison)
        {
            auto s = heaviest;
            s.unisonVoices = unison;
            cases.push_back (std::make_unique<BankCase> ("heaviest, unison " + std::to_string (unison), s, *table, r, r.blockSize));
        }
        cases.push_back (std::make_unique<ConstellationCase> ("constellation, 8 voices, 4 bodies", r));
        cases.erase (std::remove_if (cases.begin(), cases.end(), [&] (const auto& c) { return c->name.find (only) == std::string::npos; }),
                     cases.end());

        juce::AudioBuffer<float> buffer (2, r.blockSize);
        // Half a second to settle (caches, the attack), then the runs, each
        // case's runs interleaved with the others'.
        for (auto& c : cases)
            for (int b = 0; b < (int) (0.5 * r.sampleRate / r.blockSize); ++b)
                c->block (buffer);
        for (int i = 0; i < runs; ++i)
            for (auto& c : cases)
                run (*c, r, buffer);

        std::printf ("\n%.0f Hz, blocks of %d (period %.1f us)\n", r.sampleRate, r.blockSize, 1.0e6 * r.blockSize / r.sampleRate);
        std::printf ("  %-36s %8s %8s %8s  %11s  %9s\n", "", "min", "median", "max", "worst block", "ns/voice");
        for (auto& c : cases)
        {
            const auto share = BenchFigures::spreadOf (c->runShares);
            const auto worst = BenchFigures::spreadOf (c->worstBlocks);
            const int sounding = c->voices();
            const double ns = share.median * 1.0e9 / (r.sampleRate * std::max (1, sounding));
            std::printf ("  %-36s %8.4f %8.4f %8.4f  %11.4f  %9.1f%s\n", c->name.c_str(), share.min, share.median, share.max,
                         worst.max, ns, sounding < 8 ? "  (voices missing)" : "");
        }
    }
    return 0;
}
