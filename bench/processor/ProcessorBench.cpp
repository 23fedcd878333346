// Renders blocks through the real processor and prints how long the whole
// render path takes per block: mean, 99th percentile, worst, and the
// real-time factor, at 48 kHz / 512 and at 44.1 kHz / 64.
#include "core/CorvaneProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace
{
void measure (double sampleRate, int blockSize, double seconds)
{
    const int blocks = std::max (100, (int) (seconds * sampleRate / blockSize));

    auto processor = std::make_unique<CorvaneProcessor>();
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    processor->setNonRealtime (true);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    std::vector<double> times ((size_t) blocks);

    const int chordPeriod = std::max (2, (int) (0.5 * sampleRate / blockSize));
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        // A chord every half second, released a quarter second later; a new
        // sky every second.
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

        const auto start = juce::Time::getHighResolutionTicks();
        processor->processBlock (buffer, midi);
        const auto end = juce::Time::getHighResolutionTicks();
        times[(size_t) b] = juce::Time::highResolutionTicksToSeconds (end - start);
    }

    auto sorted = times;
    std::sort (sorted.begin(), sorted.end());
    const double mean = std::accumulate (times.begin(), times.end(), 0.0) / blocks;
    const double p99 = sorted[(size_t) std::min<double> (blocks - 1, std::ceil (0.99 * blocks) - 1)];
    const double worst = sorted.back();
    const double budget = blockSize / sampleRate;

    std::printf ("processor: %d blocks of %d at %.0f Hz (budget %.1f us)\n", blocks, blockSize, sampleRate, budget * 1.0e6);
    std::printf ("  mean block   %9.2f us\n", mean * 1.0e6);
    std::printf ("  p99 block    %9.2f us\n", p99 * 1.0e6);
    std::printf ("  max block    %9.2f us\n", worst * 1.0e6);
    std::printf ("  real-time factor %.0fx\n", budget / mean);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 60.0;

    measure (48000.0, 512, seconds);
    measure (44100.0, 64, seconds);
    return 0;
}
