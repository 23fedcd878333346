// What the first block after prepareToPlay costs the audio thread next to the
// blocks that follow it, through the real processor on the default patch, at
// 48 kHz / 64 and 96 kHz / 64, as fractions of the block's period (the
// thread's processor time, page faults included):
//  - first, silent: a fresh instance's first block, no notes;
//  - first, 16 notes: a fresh instance's first block with sixteen note-ons;
//  - later, 16 notes: the same sixteen note-ons struck again on the same
//    instance after the first ones have rung out (the steady cost of
//    starting them);
//  - held: a block with the sixteen notes sounding and no new events;
//  - first / later: each instance's first block with notes over its own
//    later one.
// Every round makes a fresh instance for each rate and case, the rounds and
// rates interleaved, so that the machine's load falls on all alike. The
// figures are min, median and max over the rounds; "faults" is the median of
// the page faults the first block with notes took.
//
//     first_block_bench [rounds]
#include "bench/BenchFigures.h"
#include "core/CorvaneProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace
{
using BenchFigures::threadCpuSeconds;

struct Rate
{
    double sampleRate;
    int blockSize;
};

constexpr Rate rates[] { { 48000.0, 64 }, { 96000.0, 64 } };
constexpr int numNotes = 16;

long pageFaultsSoFar()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

struct Instance
{
    explicit Instance (Rate r) : rate (r)
    {
        processor = std::make_unique<CorvaneProcessor>();
        processor->astro.shutdown();
        processor->setRateAndBufferSizeDetails (r.sampleRate, r.blockSize);
        processor->prepareToPlay (r.sampleRate, r.blockSize);
        buffer.setSize (2, r.blockSize);
        midi.ensureSize (8192);
    }

    // The block's processor time as a fraction of its period.
    double timeBlock()
    {
        const double t0 = threadCpuSeconds();
        processor->processBlock (buffer, midi);
        const double t = threadCpuSeconds() - t0;
        midi.clear();
        return t * rate.sampleRate / rate.blockSize;
    }

    void strikeNotes()
    {
        for (int k = 0; k < numNotes; ++k)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * k, (juce::uint8) 100), 0);
    }

    void releaseNotes()
    {
        for (int k = 0; k < numNotes; ++k)
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + 3 * k), 0);
    }

    void render (double seconds)
    {
        const int blocks = (int) (seconds * rate.sampleRate / rate.blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            processor->processBlock (buffer, midi);
            midi.clear();
        }
    }

    Rate rate;
    std::unique_ptr<CorvaneProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

struct Figures
{
    std::vector<double> firstSilent, firstNotes, laterNotes, held, ratio, faults;
};

void runRound (Rate r, Figures& f)
{
    {
        Instance silent (r);
        f.firstSilent.push_back (silent.timeBlock());
    }

    Instance played (r);
    played.strikeNotes();
    const long faultsBefore = pageFaultsSoFar();
    const double first = played.timeBlock();
    f.faults.push_back ((double) (pageFaultsSoFar() - faultsBefore));
    f.firstNotes.push_back (first);

    // Held: the notes sounding, nothing new; the median of a few blocks.
    played.render (0.2);
    std::vector<double> held;
    for (int i = 0; i < 15; ++i)
        held.push_back (played.timeBlock());
    f.held.push_back (BenchFigures::spreadOf (held).median);

    // The same notes struck again once the first have rung out: the best of
    // three strikes, as the steady cost of starting them.
    double later = 1.0e9;
    for (int i = 0; i < 3; ++i)
    {
        played.releaseNotes();
        played.render (3.0);
        played.strikeNotes();
        later = std::min (later, played.timeBlock());
        played.render (0.1);
    }
    f.laterNotes.push_back (later);
    f.ratio.push_back (first / later);
}

void printRow (const char* what, const std::vector<double>& v)
{
    const auto s = BenchFigures::spreadOf (v);
    std::printf ("    %-20s min %7.4f   median %7.4f   max %7.4f\n", what, s.min, s.median, s.max);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::ScopedNoDenormals noDenormals;
    const int rounds = argc > 1 ? std::max (3, std::atoi (argv[1])) : 15;

    Figures figures[std::size (rates)];
    for (int i = 0; i < rounds; ++i)
        for (size_t r = 0; r < std::size (rates); ++r)
            runRound (rates[r], figures[r]);

    std::printf ("The first block after prepareToPlay, as fractions of the block's period, over %d fresh instances (default patch)\n", rounds);
    for (size_t r = 0; r < std::size (rates); ++r)
    {
        const auto& f = figures[r];
        std::printf ("  %.0f Hz / %d\n", rates[r].sampleRate, rates[r].blockSize);
        printRow ("first, silent", f.firstSilent);
        printRow ("first, 16 notes", f.firstNotes);
        printRow ("later, 16 notes", f.laterNotes);
        printRow ("held, 16 notes", f.held);
        printRow ("first / later", f.ratio);
        std::printf ("    %-20s median %.0f\n", "faults, first block", BenchFigures::spreadOf (f.faults).median);
    }
    return 0;
}
