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
//    later one;
//  - new process, 16 notes: the first block with notes of the first
//    instance in a process of its own, as a host that has just loaded the
//    plug-in plays it: the memory, the code and the library calls of the
//    process are all used for the first time.
// Every round makes a fresh instance for each rate and case (and a fresh
// process for the last), the rounds and rates interleaved, so that the
// machine's load falls on all alike. The figures are min, median and max over
// the rounds; "faults" is the median of the page faults the first block with
// notes took, in a later instance of the process and in a new process.
//
//     first_block_bench [rounds]
#include "bench/BenchFigures.h"
#include "core/CorvaneProcessor.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    std::vector<double> firstSilent, firstNotes, laterNotes, held, ratio, faults, newProcess, newProcessFaults;
};

// The child's part: one instance, its first block with notes, printed as
// "first <fraction of the period> <page faults>".
constexpr const char* childOption = "--first-block-of-a-new-process";

// Its stack is written first as far as a block reaches, as that of a host's
// audio thread that has rendered before: the faults counted are those of
// the plug-in's own memory.
__attribute__ ((noinline)) void writeStackBelow()
{
    volatile char area[512 * 1024];
    for (size_t i = 0; i < sizeof (area); i += 512)
        area[i] = 0;
}

int runChild (Rate r)
{
    writeStackBelow();
    Instance played (r);
    played.strikeNotes();
    const long faultsBefore = pageFaultsSoFar();
    const double first = played.timeBlock();
    std::printf ("first %.6f %ld\n", first, pageFaultsSoFar() - faultsBefore);
    return 0;
}

// Started with posix_spawn, which shares this process's memory with the
// child until it runs the program rather than copying it on write (as a fork
// does), so that the blocks measured here take no fault for it.
void runNewProcess (Rate r, Figures& f)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto rate = juce::String (r.sampleRate), block = juce::String (r.blockSize);
    char* args[] { const_cast<char*> (self.toRawUTF8()), const_cast<char*> (childOption), const_cast<char*> (rate.toRawUTF8()),
                   const_cast<char*> (block.toRawUTF8()), nullptr };

    int out[2];
    if (pipe (out) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose (&actions, out[0]);
    pid_t pid = 0;
    const bool started = posix_spawn (&pid, args[0], &actions, nullptr, args, environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    close (out[1]);

    std::string text;
    char chunk[256];
    for (ssize_t got; (got = read (out[0], chunk, sizeof (chunk))) > 0;)
        text.append (chunk, (size_t) got);
    close (out[0]);
    if (! started)
        return;
    int status = 0;
    waitpid (pid, &status, 0);

    double fraction = 0.0;
    long faults = 0;
    if (const auto at = text.find ("first "); at != std::string::npos && std::sscanf (text.c_str() + at, "first %lf %ld", &fraction, &faults) == 2)
    {
        f.newProcess.push_back (fraction);
        f.newProcessFaults.push_back ((double) faults);
    }
}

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
    std::printf ("    %-22s min %7.4f   median %7.4f   max %7.4f\n", what, s.min, s.median, s.max);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::ScopedNoDenormals noDenormals;
    if (argc > 3 && std::strcmp (argv[1], childOption) == 0)
        return runChild ({ std::atof (argv[2]), std::atoi (argv[3]) });

    const int rounds = argc > 1 ? std::max (3, std::atoi (argv[1])) : 15;

    Figures figures[std::size (rates)];
    for (int i = 0; i < rounds; ++i)
        for (size_t r = 0; r < std::size (rates); ++r)
        {
            runRound (rates[r], figures[r]);
            runNewProcess (rates[r], figures[r]);
        }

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
        std::printf ("    %-22s median %.0f\n", "faults, first block", BenchFigures::spreadOf (f.faults).median);
        printRow ("new process, 16 notes", f.newProcess);
        std::printf ("    %-22s median %.0f\n", "faults, new process", BenchFigures::spreadOf (f.newProcessFaults).median);
    }
    return 0;
}
