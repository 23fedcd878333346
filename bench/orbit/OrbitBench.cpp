// Times the Orbit wave at 48 kHz: the oscillator alone, one synth voice
// playing it and a bank of sixteen held voices (nanoseconds per sample, and
// per voice for the bank), for the default orbit settings, with fold and at
// the steepest law with the most eccentric orbits; then one rebuild of a
// bank's partial table (as a host automating law or soften causes inside
// the block, for up to five banks) and the cheaper update a new frame alone
// needs. Each figure is the fastest of several runs (the machine may be
// shared).
#include "../BenchFigures.h"
#include "engine/OrbitOscillator.h"
#include "engine/OrbitPartialTable.h"
#include "engine/VoiceBank.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using BenchFigures::Clock;
using BenchFigures::microsecondsSince;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

VoiceSettings orbitVoice (const char* variant)
{
    VoiceSettings s;
    s.oscillators[0].wave = OscillatorSettings::orbit;
    s.oscillators[0].level = 0.85f;
    s.oscillators[1].level = 0.0f;
    s.unisonVoices = 1;
    s.orbitTonic = 9;
    if (std::string (variant) == "fold")
        s.orbitFold = true;
    if (std::string (variant) == "steep")
    {
        s.orbitLaw = 4.0f;
        s.orbitEccentricity = 3.0f;
        s.orbitFrame = 0.0f;
    }
    return s;
}

// Nanoseconds per sample of the oscillator alone, control update included.
double oscillatorAlone (const VoiceSettings& v, int seconds)
{
    OrbitPartialTable partials;
    setupOrbitPartials (partials, v.orbitLaw, v.orbitSoften, v.orbitFrame);
    const auto s = orbitSettingsOf (v);
    auto osc = std::make_unique<OrbitOscillator>();
    osc->prepare (sampleRate);
    SkyModRecord sky;
    for (int b = 0; b < 9; ++b)
        sky.orbitPhase[b] = 0.1f * (float) b;

    double fastest = 1.0e9;
    float left = 0.0f, right = 0.0f, sum = 0.0f;
    for (int second = 0; second < seconds; ++second)
    {
        const auto t0 = Clock::now();
        for (int i = 0; i < (int) sampleRate; ++i)
        {
            if (i % 32 == 0)
                osc->controlUpdate (220.0f, s, sky, partials);
            osc->render (left, right);
            sum += left;
        }
        fastest = std::min (fastest, microsecondsSince (t0) * 1000.0 / sampleRate);
    }
    if (! (sum == sum))
        std::printf ("(not finite)\n");
    return fastest;
}

// Nanoseconds per sample per voice of a bank with the given number of held
// voices.
double bankOf (const VoiceSettings& v, int voices, int seconds)
{
    auto bank = std::make_unique<VoiceBank>();
    bank->prepare (sampleRate, nullptr, nullptr);
    updateOrbitPartialsIfChanged (*bank, v);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi, none;
    for (int i = 0; i < voices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * i, (juce::uint8) 100), 0);

    const int perSecond = (int) sampleRate / blockSize;
    double fastest = 1.0e9;
    for (int second = 0; second < seconds; ++second)
    {
        const auto t0 = Clock::now();
        for (int b = 0; b < perSecond; ++b)
        {
            buffer.clear();
            updateOrbitPartialsIfChanged (*bank, v);
            bank->process (buffer, second == 0 && b == 0 ? midi : none);
        }
        if (second > 0)
            fastest = std::min (fastest, microsecondsSince (t0) * 1000.0 / (perSecond * blockSize * voices));
    }
    return fastest;
}
}

int main (int argc, char** argv)
{
    juce::ScopedNoDenormals noDenormals;
    const int seconds = argc > 1 ? std::max (2, std::atoi (argv[1])) : 6;

    std::printf ("Orbit wave at %.0f Hz, blocks of %d, the fastest second of %d per figure\n", sampleRate, blockSize, seconds);
    std::printf ("%-34s %12s %12s %16s\n", "settings", "oscillator", "one voice", "16 voices");
    for (const char* variant : { "default", "fold", "steep" })
    {
        const auto v = orbitVoice (variant);
        std::printf ("%-34s %9.1f ns %9.1f ns %10.1f ns/voice\n",
                     std::string (variant) == "default" ? "default (law 2, frame 1, Brightest)"
                     : std::string (variant) == "fold"  ? "fold"
                                                        : "law 4, eccentricity 3, frame 0",
                     oscillatorAlone (v, seconds), bankOf (v, 1, seconds), bankOf (v, 16, seconds));
    }

    // The partial table.
    OrbitPartialTable table;
    std::vector<double> rebuild, frameOnly;
    auto bank = std::make_unique<VoiceBank>();
    VoiceSettings v;
    for (int i = 0; i < 2000; ++i)
    {
        auto t0 = Clock::now();
        setupOrbitPartials (table, 1.0f + (float) (i % 7) * 0.5f, 0.25f, 1.0f);
        rebuild.push_back (microsecondsSince (t0));

        v.orbitFrame = (float) (i % 100) * 0.01f;
        t0 = Clock::now();
        updateOrbitPartialsIfChanged (*bank, v);
        frameOnly.push_back (microsecondsSince (t0));
    }
    const auto r = BenchFigures::figuresOf (rebuild);
    const auto f = BenchFigures::figuresOf (frameOnly);
    std::printf ("setupOrbitPartials (law or soften changed): min %.1f us, median %.1f us, max %.1f us, p99 %.1f us; five banks %.0f us\n",
                 r.min, r.median, r.max, r.p99, 5.0 * r.median);
    std::printf ("a new frame alone (updateOrbitPartialsIfChanged): min %.2f us, median %.2f us, max %.2f us, p99 %.2f us\n",
                 f.min, f.median, f.max, f.p99);
    std::printf ("(a block of 512 at 48 kHz lasts 10667 us, of 64 lasts 1333 us)\n");
    return 0;
}
