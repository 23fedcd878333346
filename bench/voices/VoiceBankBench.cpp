// Times one voice bank with sixteen held voices and prints the real-time
// factor (render time / audio time, so also the share of one core) and the
// nanoseconds per sample per voice, at 48 kHz in blocks of 512: for the
// default patch, for the heaviest oscillator patch (unison 7 on both
// oscillators, sub, noise, Low 24, full drive), for the same with the Helio
// resonators, and for the heaviest patch in the 32-sample sub-blocks the
// render path uses while an LFO modulates the voices. Each figure is the
// fastest second of its run (the machine may be shared).
#include "core/BlockSettings.h"
#include "core/CorvaneProcessor.h"
#include "engine/VoiceBank.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Figures
{
    double realTimeFactor, worstBlock, nsPerVoiceSample;
};

Figures measure (const VoiceSettings& settings, const SkyWavetable& table, int seconds, int subBlock)
{
    auto bank = std::make_unique<VoiceBank>();
    bank->prepare (sampleRate, &table, nullptr);
    bank->settings = settings;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < VoiceBank::numVoices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * i, (juce::uint8) 100), 0);

    const int blocks = seconds * (int) sampleRate / blockSize;
    std::vector<double> times;
    times.reserve ((size_t) blocks);
    juce::MidiBuffer none;

    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        const auto t0 = Clock::now();
        for (int start = 0; start < blockSize; start += subBlock)
        {
            juce::AudioBuffer<float> region (buffer.getArrayOfWritePointers(), 2, start, subBlock);
            bank->settings = settings;
            bank->process (region, b == 0 && start == 0 ? midi : none);
        }
        times.push_back (std::chrono::duration<double> (Clock::now() - t0).count());
    }

    int sounding = 0;
    for (const auto& v : bank->voices)
        sounding += v.active ? 1 : 0;
    if (sounding != VoiceBank::numVoices)
        std::printf ("  (only %d voices sounding)\n", sounding);

    // The first second is left out (warm caches, the Sky wave fading in);
    // of the seconds after it the fastest counts, as the one least disturbed
    // by whatever else the machine runs. The worst block is over all of them.
    const int perSecond = (int) sampleRate / blockSize;
    double fastest = 1.0e9, worst = 0.0;
    for (int second = 1; second < seconds; ++second)
    {
        double total = 0.0;
        for (int b = second * perSecond; b < (second + 1) * perSecond; ++b)
        {
            total += times[(size_t) b];
            worst = std::max (worst, times[(size_t) b]);
        }
        fastest = std::min (fastest, total / perSecond);
    }
    const double blockSeconds = blockSize / sampleRate;
    return { fastest / blockSeconds, worst / blockSeconds, fastest * 1.0e9 / (blockSize * VoiceBank::numVoices) };
}

void print (const char* name, const Figures& f)
{
    std::printf ("%-44s real-time factor %.4f (worst block %.4f), %.1f ns per sample per voice\n",
                 name, f.realTimeFactor, f.worstBlock, f.nsPerVoiceSample);
}
}

int main (int argc, char** argv)
{
    juce::ScopedNoDenormals noDenormals;
    const int seconds = argc > 1 ? std::max (2, std::atoi (argv[1])) : 10;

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
    table->advanceCrossfade (blockSize * 100, sampleRate);

    VoiceSettings heaviest = defaults;
    heaviest.oscillators[0].wave = OscillatorSettings::pulse;
    heaviest.oscillators[0].pulseWidth = 0.3f;
    heaviest.oscillators[1].wave = OscillatorSettings::sky;
    heaviest.unisonVoices = 7;
    heaviest.sub = 0.6f;
    heaviest.noise = 0.3f;
    heaviest.filterType = 3;
    heaviest.drive = 1.0f;

    VoiceSettings helio = heaviest;
    helio.oscillators[0].wave = OscillatorSettings::helio;

    std::printf ("One bank, 16 held voices, %.0f Hz, blocks of %d, the fastest of %d s per figure (the first left out)\n",
                 sampleRate, blockSize, seconds);
    print ("default patch", measure (defaults, *table, seconds, blockSize));
    print ("heaviest: pulse + sky, unison 7, sub, noise,", measure (heaviest, *table, seconds, blockSize));
    std::printf ("  Low 24, drive 1\n");
    print ("heaviest with Helio on osc 1", measure (helio, *table, seconds, blockSize));
    print ("heaviest in 32-sample sub-blocks", measure (heaviest, *table, seconds, 32));
    return 0;
}
