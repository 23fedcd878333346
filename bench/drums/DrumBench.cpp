// Times the drum kit and the constellation voices and prints the figures: a
// 48 kHz / 512 block of the kit with all ten voices sounding, of the idle kit,
// of the constellation with all eight voices on four bodies and three lines,
// and one rebuild of the constellation lines from a sky (the audio thread
// does one per new sky while the constellation plays).
#include "bench/BenchFigures.h"
#include "engine/ConstellationLineSet.h"
#include "engine/ConstellationSynth.h"
#include "engine/DrumKit.h"
#include "world/AstroState.h"
#include "world/SkyDerivations.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using namespace BenchFigures;

volatile float sink = 0.0f;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double budgetUs = 1.0e6 * blockSize / sampleRate;

void print (const char* what, const Figures& f)
{
    std::printf ("  %-44s min %7.2f us, median %7.2f us, max %7.2f us, p99 %7.2f us  (%5.2f %% of the block, x%.0f real time)\n",
                 what, f.min, f.median, f.max, f.p99, 100.0 * f.median / budgetUs, budgetUs / f.median);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedNoDenormals noDenormals;
    const int rounds = argc > 1 ? std::max (50, std::atoi (argv[1])) : 4000;
    std::printf ("Drum kit and constellation voices at %.0f Hz, blocks of %d (%.0f us), %d blocks each\n",
                 sampleRate, blockSize, budgetUs, rounds);

    juce::AudioBuffer<float> buffer (2, blockSize);

    {
        // Ten voices kept sounding: ten long hits every 20 blocks (kick, snare,
        // toms, hats, rim), with drive and the crusher on.
        DrumKit kit;
        kit.reset (sampleRate);
        DrumParams params;
        params.decay = 4.0f;
        params.crush = 0.3f;
        kit.setParameters (params);
        const DrumHit hits[] { { 36, 1, 0 }, { 38, 1, 10 }, { 41, 1, 20 }, { 45, 1, 30 }, { 46, 1, 40 },
                               { 37, 1, 50 }, { 40, 1, 60 }, { 43, 1, 70 }, { 47, 1, 80 }, { 35, 1, 90 } };

        std::vector<double> runs;
        int sounding = 0;
        for (int r = 0; r < rounds; ++r)
        {
            buffer.clear();
            const auto t0 = Clock::now();
            kit.setParameters (params);
            kit.render (buffer, hits, r % 20 == 0 ? 10 : 0);
            runs.push_back (microsecondsSince (t0));
            for (const auto& v : kit.voices)
                sounding += v.active ? 1 : 0;
            sink = sink + buffer.getSample (0, 7);
        }
        print ("drum kit, ten voices", figuresOf (runs));
        std::printf ("    (%.1f voices sounding on average)\n", (double) sounding / rounds);

        kit.reset (sampleRate);
        runs.clear();
        for (int r = 0; r < rounds; ++r)
        {
            buffer.clear();
            const auto t0 = Clock::now();
            kit.setParameters (params);
            kit.render (buffer, nullptr, 0);
            runs.push_back (microsecondsSince (t0));
        }
        print ("drum kit, idle", figuresOf (runs));
    }

    AstroState sky;
    sky.skyTimeUtcMs = 1700000000000LL;
    computeSky (sky);

    {
        // Eight held notes on four bodies and three lines (a square, a
        // sextile and an opposition: the combinations with the most work).
        ConstellationLineSet lines;
        AstroState aspects;
        aspects.aspects.add ({ 0, 1, 2, 0.9f });
        aspects.aspects.add ({ 1, 8, 1, 0.8f });
        aspects.aspects.add ({ 0, 5, 4, 0.7f });
        buildConstellationLines (lines, aspects, 0.15f);

        ConstellationSynth synth;
        synth.prepare (sampleRate, blockSize);
        synth.useLines (lines);
        juce::MidiBuffer chord, none;
        for (int k = 0; k < 8; ++k)
            chord.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * k, (juce::uint8) 100), 0);

        std::vector<double> runs;
        for (int r = 0; r < rounds; ++r)
        {
            buffer.clear();
            const auto t0 = Clock::now();
            synth.render (buffer, r == 0 ? chord : none, 0.5f, 0.5f);
            runs.push_back (microsecondsSince (t0));
            sink = sink + buffer.getSample (0, 7);
        }
        int active = 0;
        for (const auto& v : synth.voices)
            active += v.active ? 1 : 0;
        print ("constellation, eight voices, 4 bodies, 3 lines", figuresOf (runs));
        std::printf ("    (%d voices sounding at the end, %d bodies, %d lines)\n", active, lines.bodyCount, lines.lineCount);
    }

    {
        std::vector<double> runs;
        ConstellationLineSet lines;
        for (int r = 0; r < rounds; ++r)
        {
            const auto t0 = Clock::now();
            buildConstellationLines (lines, sky, 0.15f);
            sink = sink + (float) hashConstellationLines (lines);
            runs.push_back (microsecondsSince (t0));
        }
        const auto f = figuresOf (runs);
        std::printf ("  one rebuild of the lines from a sky of %d aspects (with its hash): min %.3f us, median %.3f us, max %.2f us, p99 %.3f us\n",
                     sky.aspects.size(), f.min, f.median, f.max, f.p99);
    }
    return 0;
}
