// Times the voice's sound generators and prints the figures: nanoseconds per
// sample of each oscillator wave (a voice runs up to fifteen), of the Helio
// modal bank (one per voice), of a mode update (control rate, when note or
// sun move), and the time of one sky wavetable build and of turning a sky into
// partials (both on the message thread, for every new sky).
#include "bench/BenchFigures.h"
#include "engine/HelioModeBank.h"
#include "engine/OscillatorLanes.h"
#include "engine/UnisonGroup.h"
#include "engine/SkyPartial.h"
#include "engine/SkyWavetable.h"
#include "engine/VoiceOscillator.h"
#include "world/AstroState.h"
#include "world/SkyDerivations.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Each case adds its output here. A volatile write can't be left out, so the compiler must keep
// the rendering that leads up to it.
volatile float sink = 0.0f;

double nanosecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::nano> (Clock::now() - start).count();
}

using BenchFigures::Spread;
using BenchFigures::spreadOf;

// Smallest, median and largest over rounds of the time per sample of a render
// of a block of numSamples, with the control update a voice makes every 32
// samples.
template <typename Render>
Spread perSample (int rounds, int numSamples, Render&& render)
{
    // The clock is read before push_back runs, so the vector's growth is not timed. Nothing is
    // reset between rounds: whatever render captures by reference carries on from the round
    // before.
    std::vector<double> runs;
    for (int r = 0; r < rounds; ++r)
    {
        const auto t0 = Clock::now();
        render (numSamples);
        runs.push_back (nanosecondsSince (t0) / numSamples);
    }
    return spreadOf (runs);
}

// Keep this a multiple of 32. The oscillator loops render whole runs of 32, so another size would
// render more samples than the time is divided by. 4096 gives 128 control updates a block.
constexpr int blockSize = 4096;
}

int main (int argc, char** argv)
{
    juce::ScopedNoDenormals noDenormals;
    // At least five rounds; an argument that is not a number reads as 0 and so also gives five.
    const int rounds = argc > 1 ? std::max (5, std::atoi (argv[1])) : 200;
    const float sampleRate = 48000.0f;
    // One table serves every case below, so its state passes from one to the next. It must outlive
    // the oscillators and groups, which are given its raw pointer.
    auto table = std::make_unique<SkyWavetable>();

    std::printf ("Voice oscillators at %.0f Hz, blocks of %d samples, frequency set every 32 samples, min / median / max of %d rounds\n",
                 (double) sampleRate, blockSize, rounds);

    // Both sky rows play the same wave; crossfading changes only the table's state, so the
    // difference between their figures is the cost of the fade.
    struct Wave { const char* name; int wave; bool crossfading; };
    const Wave waves[] {
        { "saw", VoiceOscillator::saw, false },
        { "sine", VoiceOscillator::sine, false },
        { "pulse (width 0.3)", VoiceOscillator::pulse, false },
        { "sky table", VoiceOscillator::sky, false },
        { "sky table during a crossfade", VoiceOscillator::sky, true },
    };

    for (const auto& w : waves)
    {
        VoiceOscillator osc;
        osc.prepare (sampleRate, table.get());
        osc.setWave (w.wave);
        osc.pulseWidth = 0.3f;
        float hz = 110.0f;
        // Gives the shared table a whole second to finish any fade still under way, such as the
        // one the crossfading row leaves for the next loop.
        table->advanceCrossfade (48000, sampleRate);
        if (w.crossfading)
        {
            // The fade only moves once per block; one sample in, it reads both tables.
            table->build (SkyWavetable::defaultPartials());
            // Nothing advances the fade again until the rounds are over, so every timed sample
            // falls inside it.
            table->advanceCrossfade (1, sampleRate);
        }

        const auto ns = perSample (rounds, blockSize, [&] (int n)
        {
            float sum = 0.0f;
            for (int i = 0; i < n; i += 32)
            {
                // Rises 0.1% per update, about 3300 updates or 26 rounds from 110 to 3000 Hz, then
                // starts again. Five rounds get only to about 209 Hz, so short runs time the low
                // end alone.
                hz = hz > 3000.0f ? 110.0f : hz * 1.001f;
                osc.setFrequency (hz);
                for (int j = 0; j < 32; ++j)
                {
                    float left, right;
                    osc.nextStereoSample (left, right);
                    sum += left + right;
                }
            }
            // Summing in a local first keeps the volatile access to one per block instead of one
            // per sample.
            sink = sink + sum;
        });
        std::printf ("  %-30s %7.2f / %7.2f / %7.2f ns per sample\n", w.name, ns.min, ns.median, ns.max);
    }

    // A voice's unison group of seven, rendered together in runs of 32.
    for (const auto& w : waves)
    {
        UnisonGroup group;
        group.prepare (sampleRate, table.get());
        for (int k = 0; k < 7; ++k)
        {
            group.setWave (k, w.wave);
            group.setPulseWidth (k, 0.3f);
            group.restart (k, 0.1f * (float) k);
        }
        float hz = 110.0f;
        table->advanceCrossfade (48000, sampleRate);
        if (w.crossfading)
        {
            table->build (SkyWavetable::defaultPartials());
            table->advanceCrossfade (1, sampleRate);
        }

        alignas (16) float left[OscillatorLanes::maxRun * OscillatorLanes::maxLanes];
        alignas (16) float right[OscillatorLanes::maxRun * OscillatorLanes::maxLanes];
        const auto ns = perSample (rounds, blockSize, [&] (int n)
        {
            float sum = 0.0f;
            for (int i = 0; i < n; i += 32)
            {
                hz = hz > 3000.0f ? 110.0f : hz * 1.001f;
                // Each slot lies 0.3% of the base above the one before: at 110 Hz the seventh gets
                // about 112 Hz.
                float slotHz[7];
                for (int k = 0; k < 7; ++k)
                    slotHz[k] = hz * (1.0f + 0.003f * (float) k);
                OscillatorLanes::setFrequencies (group, 7, slotHz);
                OscillatorLanes::render (group, 7, 32, left, right);
                // Two picked values are enough to make the output count as used, where the single
                // oscillator's loop adds up every sample.
                sum += left[37] + right[101];
            }
            sink = sink + sum;
        });
        // Divide by seven to compare with the single oscillator's row: 70 ns here is 10 ns an
        // oscillator.
        std::printf ("  seven in lanes: %-14s %7.2f / %7.2f / %7.2f ns per sample (all seven)\n", w.name, ns.min, ns.median, ns.max);
    }

    {
        HelioModeBank bank;
        prepareModalBank (bank, sampleRate, 0x50DA1);
        updateModalModes (bank, 220.0f, 0.3f);
        bank.level = 1.0f;
        bank.energy = 2.5f;
        const auto ns = perSample (rounds, blockSize, [&] (int n)
        {
            float sum = 0.0f;
            // No control update in this loop, as it is timed separately below. A voice updating
            // every 32 samples would add a 32nd of that figure to each sample.
            for (int i = 0; i < n; ++i)
            {
                float left, right;
                renderModalBank (bank, left, right);
                sum += left + right;
            }
            sink = sink + sum;
        });
        std::printf ("  %-30s %7.2f / %7.2f / %7.2f ns per sample\n", "Helio modal bank (36 modes)", ns.min, ns.median, ns.max);

        std::vector<double> runs;
        // Each call is timed alone, so the clock's own cost is part of the figure. The default 200
        // rounds make 4000 calls.
        for (int r = 0; r < rounds * 20; ++r)
        {
            const auto t0 = Clock::now();
            // The pitch steps through 220 to 319 Hz, so no two successive calls in this loop get
            // the same one.
            updateModalModes (bank, 220.0f + (float) (r % 100), 0.3f);
            runs.push_back (nanosecondsSince (t0));
        }
        const auto update = spreadOf (runs);
        std::printf ("  %-30s %7.0f / %7.0f / %7.0f ns per call\n", "Helio mode update", update.min, update.median, update.max);
    }

    {
        AstroState sky;
        // A fixed time, set before computeSky reads the state, so that runs do not depend on the
        // day they are made.
        sky.skyTimeUtcMs = 1700000000000LL;
        computeSky (sky);

        std::vector<double> partialRuns, buildRuns;
        for (int r = 0; r < rounds * 5; ++r)
        {
            // Makes every round's sky a new one without computing it again; the default 1000
            // rounds turn the ascendant by 100 degrees in all.
            sky.ascendantDeg += 0.1;
            auto t0 = Clock::now();
            const auto partials = skyToPartials (sky);
            partialRuns.push_back (nanosecondsSince (t0) / 1000.0);

            t0 = Clock::now();
            table->build (partials);
            buildRuns.push_back (nanosecondsSince (t0) / 1000.0);
            // Reads one value of the new table after the clock has stopped, so the build has a
            // visible use that costs it no time.
            sink = sink + table->latestTable (0, 0)[7];
        }
        const auto p = spreadOf (partialRuns), b = spreadOf (buildRuns);
        std::printf ("Message thread, per new sky (min / median / max of %d): skyToPartials %.2f / %.2f / %.2f us, SkyWavetable::build %.1f / %.1f / %.1f us\n",
                     rounds * 5, p.min, p.median, p.max, b.min, b.median, b.max);
    }
    return 0;
}
