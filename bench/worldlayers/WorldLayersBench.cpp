// Times the world layers at 44.1, 48 and 96 kHz in blocks of 512: each layer
// on its own and all of them per block, a strike's synthesis on the worker
// thread, and, through the whole processor paced like a live host, the
// longest block while a strike starts against half the block's budget.
#include "bench/BenchFigures.h"
#include "core/CorvaneProcessor.h"
#include "engine/AuxPlayer.h"
#include "engine/RainLayer.h"
#include "engine/RumbleBed.h"
#include "engine/StrikeBank.h"
#include "engine/ThumpVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace BenchFigures;
using Slot = RawParameterTable::Slot;

constexpr int blockSize = 512;

// The percentage sets the median, not the maximum, against the budget, both in microseconds: a
// median of 116.1 us in a budget of 11610 us prints as 1.00%.
void print (const char* name, const Figures& f, double budget)
{
    std::printf ("  %-32s min %8.2f us   median %8.2f us   max %8.2f us   p99 %8.2f us   (%.2f%% of the block)\n",
                 name, f.min, f.median, f.max, f.p99, 100.0 * f.median / budget);
}

// Min, median, max and p99 time of one block over the blocks, after a second of
// warming up.
template <typename Render>
Figures timeBlocks (double rate, int blocks, Render&& render)
{
    juce::AudioBuffer<float> b (2, blockSize);
    // Whole blocks only: 86 at 44.1 kHz, 187 at 96 kHz. They go through the same callable as the
    // timed blocks, so the layer's state carries over into the measurement.
    for (int k = 0; k < (int) (rate / blockSize); ++k)
    {
        b.clear();
        render (b);
    }
    // Sized before the loop so that storing a time allocates nothing between blocks. The at least
    // one second that main asks for keeps it from being empty.
    std::vector<double> times ((size_t) blocks);
    for (auto& t : times)
    {
        // The layers mix into what the buffer already holds, so without this the sum would grow
        // from block to block. It stands before the clock starts and costs the layer nothing.
        b.clear();
        const auto start = Clock::now();
        render (b);
        t = microsecondsSince (start);
    }
    return figuresOf (std::move (times));
}

// Ten seconds of noise at 44.1 kHz. The fixed seed gives the same samples on every run, and their
// range of -0.7 to 0.7 matches the peak to which AuxTextureReader normalises a file.
AuxTexture stereoTexture()
{
    AuxTexture t;
    t.sampleRate = 44100.0;
    t.samples.setSize (2, 441000);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < t.samples.getNumSamples(); ++i)
            t.samples.setSample (c, i, 0.7f * (2.0f * random.nextFloat() - 1.0f));
    return t;
}

// Blocks run back to back here, so the seconds are audio time, not running time: 20 s at 44.1 kHz
// make 1722 blocks. The layer objects outlive their own measurement, and the combined one at the
// end goes on from the state they were left in.
void layers (double rate, double seconds, const AuxTexture& texture)
{
    // In microseconds: 512 frames last about 11610 us at 44.1 kHz and 5333 us at 96 kHz.
    const double budget = 1.0e6 * blockSize / rate;
    const int blocks = (int) (seconds * rate / blockSize);
    std::printf ("\n%.1f kHz, %d blocks of %d (budget %.1f us)\n", rate / 1000.0, blocks, blockSize, budget);

    RumbleBed rumble;
    rumble.setTargets (1.0f, 0.6f);
    rumble.prepare (rate);
    print ("rumble bed", timeBlocks (rate, blocks, [&] (auto& b) { rumble.render (b); }), budget);

    RainLayer rain;
    // The first entry has to spell out its type; the list takes its element type from it, since
    // bare braces give none.
    for (const auto& [mode, name] : { std::pair<int, const char*> { 0, "rain, resonant" }, { 1, "rain, noise" }, { 2, "rain, both" } })
    {
        rain.setParameters (0.8f, 1.0f, 2000.0f, mode, 0.5f, 0.6f, 0.5f);
        rain.prepare (rate);
        // The parameters are set inside the timed call because controlWorldLayers also sets them
        // for each block, so their cost belongs to the layer.
        print (name, timeBlocks (rate, blocks, [&] (auto& b) { rain.setParameters (0.8f, 1.0f, 2000.0f, mode, 0.5f, 0.6f, 0.5f); rain.render (b); }), budget);
    }

    ThumpVoice thumps[4];
    print ("four thumps", timeBlocks (rate, blocks, [&] (auto& b)
    {
        for (auto& t : thumps)
        {
            // A thump that has died away is started again at once, which keeps all four sounding
            // in every timed block; the start is part of the time.
            if (! t.active)
                t.start (8.0f, 1.0f, rate);
            t.render (b, rate, 0.003f);
        }
    }), budget);

    StrikeBank strikes;
    strikes.prepare (rate);
    print ("three strikes playing", timeBlocks (rate, blocks, [&] (auto& b)
    {
        // Idle voices get a new strike only when none is pending. Without this check, each block
        // that passes during a synthesis would ask again for the same idle voice.
        if (! strikes.hasPendingStrikes())
            for (int i = 0; i < StrikeBank::numVoices; ++i)
                if (! strikes.voice (i).active)
                    strikes.startStrike (5.0f, 1.0f, 90.0f, 1.0f);
        strikes.takeFinishedStrike();
        strikes.render (b);
    }), budget);

    AuxPlayer aux;
    aux.prepare (rate);
    aux.setParameters (1.0f, 3000.0f);
    print ("aux sample", timeBlocks (rate, blocks, [&] (auto& b) { aux.render (b, &texture); }), budget);

    rain.setParameters (0.8f, 1.0f, 2000.0f, 2, 0.5f, 0.6f, 0.5f);
    print ("all layers, rain both", timeBlocks (rate, blocks, [&] (auto& b)
    {
        rumble.render (b);
        for (auto& t : thumps)
        {
            if (! t.active)
                t.start (8.0f, 1.0f, rate);
            t.render (b, rate, 0.003f);
        }
        rain.setParameters (0.8f, 1.0f, 2000.0f, 2, 0.5f, 0.6f, 0.5f);
        rain.render (b);
        strikes.takeFinishedStrike();
        strikes.render (b);
        aux.render (b, &texture);
    }), budget);

    // What the worker spends on one strike: why it is not the audio thread.
    StrikeBank bank;
    bank.prepare (rate);
    // With the worker stopped, the synthesis below runs on this thread alone and nothing else of
    // this bank competes with it.
    bank.stopWorker();
    StrikeVoice voice;
    // The buffers are sized once, outside the timing, so the figures hold the synthesis and not
    // this allocation.
    voice.resize (bank.bufferLength);
    std::vector<double> synthesis;
    for (int k = 0; k < 40; ++k)
    {
        const auto start = Clock::now();
        // The first argument runs from 0.3 to 39.3 and the third from 0 to 351, so the 40 runs are
        // 40 different strikes.
        voice.synthesize (bank, 0.3f + (float) k, 1.0f, 9.0f * (float) k, 1.8f);
        synthesis.push_back (microsecondsSince (start));
    }
    print ("one strike's synthesis (worker)", figuresOf (synthesis), budget);
}

// The whole processor on a storm sky, paced like a live host: each block
// starts a block's duration after the last. Every few blocks a strike is
// asked for; the blocks from the request until its voice sounds (and one
// more) are the blocks "while a strike starts".
void strikeBlocks (double rate, int strikes)
{
    const double budget = 1.0e6 * blockSize / rate;
    auto p = std::make_unique<CorvaneProcessor>();
    // Stopped first, so that no new publication of the sky makes processBlock glide the ramps away
    // from the values set below.
    p->astro.shutdown();
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    p->raw.handle (Slot::astroInfluence)->store (1.0f);
    // This must follow prepareToPlay, which puts the ramps on the published sky. A storm signal of
    // 0 keeps the storm amount in controlWorldLayers at 0, so the strikes heard are the requested
    // ones.
    for (int i = 0; i < numSkySignals; ++i)
        p->skyRamps[i].setCurrentAndTargetValue (0.0f);
    p->skyRamps[skyRain].setCurrentAndTargetValue (0.6f);
    p->skyRamps[skyRumble].setCurrentAndTargetValue (0.8f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto blockDuration = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / rate));
    auto next = Clock::now();
    std::vector<double> during, others;
    std::vector<int> waits;

    for (int k = 0; k < strikes; ++k)
    {
        p->requestStrike (0.5f + 0.3f * (float) k, 1.0f, 7.0f * (float) k);
        int blocksUntilSound = 0, after = -1;
        while (after < 1)
        {
            std::this_thread::sleep_until (next);
            // The schedule advances by a fixed step, not from the time of waking, so a late block
            // does not shift the ones after it.
            next += blockDuration;
            const auto start = Clock::now();
            p->processBlock (buffer, midi);
            during.push_back (microsecondsSince (start));
            ++blocksUntilSound;
            bool started = false;
            // A voice at exactly one block's length has just played its first block; older strikes
            // that still ring are further on and do not count.
            for (int i = 0; i < StrikeBank::numVoices; ++i)
                started = started || (p->strikes.voice (i).active && p->strikes.voice (i).position == blockSize);
            if (started && after < 0)
            {
                // A strike that sounds in the very first block after its request counts as a wait
                // of 0. Setting after to 0 lets one more block into these figures before the loop
                // ends.
                waits.push_back (blocksUntilSound - 1);
                after = 0;
            }
            else if (after >= 0)
                ++after;
        }
        // Quiet blocks between strikes.
        for (int q = 0; q < 20; ++q)
        {
            std::this_thread::sleep_until (next);
            next += blockDuration;
            const auto start = Clock::now();
            p->processBlock (buffer, midi);
            others.push_back (microsecondsSince (start));
        }
    }

    const auto d = figuresOf (during);
    // The lower limit of 1 avoids a division by zero when no wait was recorded.
    const double meanWait = std::accumulate (waits.begin(), waits.end(), 0.0) / (double) std::max<size_t> (1, waits.size());
    std::printf ("\n%.1f kHz processor, %d strikes, blocks of %d paced in real time (budget %.1f us, half %.1f us)\n",
                 rate / 1000.0, strikes, blockSize, budget, budget / 2.0);
    print ("blocks while a strike starts", d, budget);
    print ("other blocks", figuresOf (others), budget);
    std::printf ("  longest block while a strike starts: %.1f%% of the budget (%s half); "
                 "the strike sounded %.2f blocks after its request on average (%zu of %d)\n",
                 100.0 * d.max / budget, d.max <= budget / 2.0 ? "within" : "BEYOND", meanWait, waits.size(), strikes);
}
} // namespace

// Takes the seconds per layer and the number of strikes, 20 and 40 by default; text that is no
// number reads as 0 and is raised to 1. The strike runs last as long as their audio: 40 strikes
// take at least 880 blocks, about 10 s at 44.1 kHz.
int main (int argc, char** argv)
{
    const juce::ScopedNoDenormals noDenormals;
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 20.0;
    const int strikes = argc > 2 ? std::max (1, std::atoi (argv[2])) : 40;
    const auto texture = stereoTexture();

    std::printf ("world layers: each layer alone and all at once, then strikes through the processor\n");
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        layers (rate, seconds, texture);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        strikeBlocks (rate, strikes);
    return 0;
}
