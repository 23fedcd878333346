// What the modulation matrix adds to a block: eight active slots, three of
// them LFOs on voice destinations (so the synth renders in 32-sample
// sub-blocks), at 48 kHz / 512 and 48 kHz / 64.
//
// Figures per size: the matrix alone (block part, then the sub-block part
// with a render that only touches the settings it is handed), and the whole
// render path through the real processor with the eight slots against the
// same path with every slot off, block for block. With the slots at a faint
// depth the difference is the cost of the matrix and of rendering the synth
// in sub-blocks; at full depth it also holds what the moved sound costs.
#include "core/CorvaneProcessor.h"
#include "engine/ModMatrix.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <utility>
#include <vector>

namespace
{
using Slot = RawParameterTable::Slot;

// Source, depth, destination of the eight slots.
constexpr float busySlots[ModMatrix::numSlots][3] {
    { 1, 1.0f, 1 },      // LFO 1 on Cutoff (sub-blocks)
    { 2, -0.5f, 4 },     // LFO 2 on Pitch (sub-blocks)
    { 3, 0.7f, 6 },      // Pulse on Pulse Width (sub-blocks)
    { 1, 0.5f, 16 },     // LFO 1 on Delay Mix
    { 26, 1.0f, 14 },    // Wheel on Delay Time
    { 7, 1.0f, 2 },      // Kp on Resonance
    { 20, -1.0f, 19 },   // Tide on Drum Drive
    { 25, 1.0f, 23 },    // Rumble Hi on Rain Level
};

struct Figures
{
    double min, median, max, mean, p99;
};

Figures summarise (std::vector<double> times)
{
    const double mean = std::accumulate (times.begin(), times.end(), 0.0) / (double) times.size();
    std::sort (times.begin(), times.end());
    const auto index = (size_t) std::min<double> ((double) times.size() - 1, std::ceil (0.99 * (double) times.size()) - 1);
    return { times.front(), times[times.size() / 2], times.back(), mean, times[index] };
}

template <typename Body>
Figures timeBlocks (int blocks, Body&& body)
{
    std::vector<double> times ((size_t) blocks);
    for (int b = 0; b < blocks; ++b)
    {
        const auto start = juce::Time::getHighResolutionTicks();
        body (b);
        const auto end = juce::Time::getHighResolutionTicks();
        times[(size_t) b] = juce::Time::highResolutionTicksToSeconds (end - start);
    }
    return summarise (std::move (times));
}

Figures matrixAlone (double fs, int blockSize, int blocks)
{
    ModMatrix matrix;
    ModMatrix::BlockInput in;
    for (int i = 0; i < ModMatrix::numSlots; ++i)
        in.slots[i] = { busySlots[i][0], busySlots[i][1], busySlots[i][2] };
    in.lfo1Rate = 3.0f;
    in.lfo2Rate = 5.0f;
    in.modWheel = 0.5f;

    float signals[numSkySignals];
    for (int i = 0; i < numSkySignals; ++i)
        signals[i] = 0.5f;

    volatile float sink = 0.0f;
    return timeBlocks (blocks, [&] (int) {
        VoiceSettings vs;
        FxSettings fx;
        BlockModOffsets offsets;
        matrix.applyBlock (in, signals, vs, fx, offsets);
        matrix.forEachSubBlock (blockSize, fs, vs, [&] (int, int, const VoiceSettings& sub) { sink = sink + sub.cutoff; });
    });
}

// A processor with the eight slots at the given depth scale (0 turns every
// slot off).
std::unique_ptr<CorvaneProcessor> makeProcessor (double fs, int blockSize, float depthScale)
{
    auto processor = std::make_unique<CorvaneProcessor>();
    processor->astro.shutdown();
    processor->setRateAndBufferSizeDetails (fs, blockSize);
    processor->prepareToPlay (fs, blockSize);
    processor->setNonRealtime (true);
    for (int i = 0; i < ModMatrix::numSlots; ++i)
    {
        processor->raw.handle (Slot::mtx1Src + i)->store (depthScale != 0.0f ? busySlots[i][0] : 0.0f);
        processor->raw.handle (Slot::mtx1Depth + i)->store (busySlots[i][1] * depthScale);
        processor->raw.handle (Slot::mtx1Dest + i)->store (busySlots[i][2]);
    }
    return processor;
}

// The render path of two processors block for block, a chord every half
// second: one with every slot off, one with the slots at the depth scale.
// Interleaving the two keeps the machine's drift out of the difference.
std::pair<Figures, Figures> renderPathPair (double fs, int blockSize, int blocks, float depthScale)
{
    auto off = makeProcessor (fs, blockSize, 0.0f);
    auto on = makeProcessor (fs, blockSize, depthScale);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const int chordPeriod = std::max (2, (int) (0.5 * fs / blockSize));
    std::vector<double> offTimes, onTimes;
    for (int b = 0; b < blocks; ++b)
    {
        for (auto* processor : { off.get(), on.get() })
        {
            midi.clear();
            const int phase = b % chordPeriod;
            if (phase == 0)
                for (int note : { 48, 55, 60, 64 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
            if (phase == chordPeriod / 2)
                for (int note : { 48, 55, 60, 64 })
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

            const auto start = juce::Time::getHighResolutionTicks();
            processor->processBlock (buffer, midi);
            const auto end = juce::Time::getHighResolutionTicks();
            (processor == off.get() ? offTimes : onTimes).push_back (juce::Time::highResolutionTicksToSeconds (end - start));
        }
    }
    return { summarise (std::move (offTimes)), summarise (std::move (onTimes)) };
}

void measure (double fs, int blockSize, double seconds)
{
    const int blocks = std::max (200, (int) (seconds * fs / blockSize));
    const double budget = blockSize / fs;
    const auto us = [] (double s) { return s * 1.0e6; };
    const auto share = [budget] (double s) { return 100.0 * s / budget; };

    const auto alone = matrixAlone (fs, blockSize, blocks);
    // Depth 0.001 per slot: every slot acts and three run in sub-blocks, but
    // the sound (and so the voices' and effects' own work) hardly changes.
    const auto [offA, faint] = renderPathPair (fs, blockSize, blocks, 0.001f);
    const auto [offB, full] = renderPathPair (fs, blockSize, blocks, 1.0f);

    std::printf ("modulation: %d blocks of %d at %.0f Hz (budget %.1f us), eight slots, three in sub-blocks\n",
                 blocks, blockSize, fs, us (budget));
    // Smallest, median and largest block, then the mean and 99th percentile.
    const auto line = [&us] (const char* what, const Figures& f)
    {
        std::printf ("  %-28s min %8.3f us  median %8.3f us  max %8.3f us  mean %8.3f us  p99 %8.3f us",
                     what, us (f.min), us (f.median), us (f.max), us (f.mean), us (f.p99));
    };
    line ("matrix alone", alone);
    std::printf ("  (%.3f %% of the budget)\n", share (alone.mean));
    line ("render path, slots off", offA);
    std::printf ("\n");
    line ("render path, slots faint", faint);
    std::printf ("  added %7.3f us (%.3f %%)\n", us (faint.mean - offA.mean), share (faint.mean - offA.mean));
    line ("render path, slots off", offB);
    std::printf ("\n");
    line ("render path, slots full", full);
    std::printf ("  added %7.3f us (%.3f %%)\n", us (full.mean - offB.mean), share (full.mean - offB.mean));
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 60.0;

    measure (48000.0, 512, seconds);
    measure (48000.0, 64, seconds);
    return 0;
}
