// Renders blocks through the real processor and prints how long they take.
#include "core/CorvaneProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    const double sampleRate = 48000.0;
    const int blockSize = 512;
    const int blocks = argc > 1 ? std::max (10, std::atoi (argv[1])) : 4000;

    auto processor = std::make_unique<CorvaneProcessor>();
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> seconds ((size_t) blocks);

    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        // A chord every half second, released a quarter second later.
        const int phase = b % 48;
        if (phase == 0)
            for (int note : { 48, 55, 60, 64 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        if (phase == 24)
            for (int note : { 48, 55, 60, 64 })
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

        const auto start = juce::Time::getHighResolutionTicks();
        processor->processBlock (buffer, midi);
        const auto end = juce::Time::getHighResolutionTicks();
        seconds[(size_t) b] = juce::Time::highResolutionTicksToSeconds (end - start);
    }

    auto sorted = seconds;
    std::sort (sorted.begin(), sorted.end());
    const double total = std::accumulate (seconds.begin(), seconds.end(), 0.0);
    const double mean = total / blocks;
    const double p99 = sorted[(size_t) std::min<double> (blocks - 1, std::ceil (0.99 * blocks) - 1)];
    const double worst = sorted.back();
    const double blockSeconds = blockSize / sampleRate;

    std::printf ("processor: %d blocks of %d at %.0f Hz\n", blocks, blockSize, sampleRate);
    std::printf ("  mean block   %9.1f us\n", mean * 1.0e6);
    std::printf ("  p99 block    %9.1f us\n", p99 * 1.0e6);
    std::printf ("  max block    %9.1f us\n", worst * 1.0e6);
    std::printf ("  real-time factor %.1fx (block budget %.1f us)\n", blockSeconds / mean, blockSeconds * 1.0e6);
    return 0;
}
