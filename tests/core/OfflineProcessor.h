#pragma once

// The real processor as the render tests drive it: prepared for offline
// blocks, no audio device, and parameters set straight into their handles.
#include "core/CorvaneProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

// A processor prepared for offline blocks, its engine thread stopped so that
// nothing but the test publishes a sky.
inline std::unique_ptr<CorvaneProcessor> preparedProcessor (double fs = 48000.0, int blockSize = 512)
{
    auto p = std::make_unique<CorvaneProcessor>();
    p->astro.shutdown();
    p->setRateAndBufferSizeDetails (fs, blockSize);
    p->prepareToPlay (fs, blockSize);
    return p;
}

// A raw parameter value, as the host would leave it in the handle.
inline void setRaw (CorvaneProcessor& p, int slot, float value) { p.raw.handle (slot)->store (value); }

// An offline processor on a fixed sky (the record's defaults), whatever the
// moment the test runs at.
inline std::unique_ptr<CorvaneProcessor> quietProcessor (double fs, int blockSize)
{
    auto p = preparedProcessor (fs, blockSize);
    p->astro.publishFeatures (AstroState(), 1);
    return p;
}

// One sine, no drift, no pulse, no unison, no sky drive and no effects: the
// plainest voice.
inline void usePlainSine (CorvaneProcessor& p)
{
    using Slot = RawParameterTable::Slot;
    setRaw (p, Slot::astroInfluence, 0.0f);
    setRaw (p, Slot::dlyOn, 0.0f);
    setRaw (p, Slot::revOn, 0.0f);
    setRaw (p, Slot::osc1Wave, 1.0f);
    setRaw (p, Slot::osc2Level, 0.0f);
    setRaw (p, Slot::uniVoices, 1.0f);
    setRaw (p, Slot::driftPitch, 0.0f);
    setRaw (p, Slot::driftCutoff, 0.0f);
    setRaw (p, Slot::pulseDepth, 0.0f);
    setRaw (p, Slot::filtCutoff, 20000.0f);
    setRaw (p, Slot::aenvAttack, 0.005f);
}

// A rendered stretch of both channels.
struct Take
{
    std::vector<float> left, right;
    double rate = 48000.0;
};

// Renders numSamples in blocks, with MIDI events at absolute positions.
inline Take renderTake (CorvaneProcessor& p, int numSamples, int blockSize,
                        const std::vector<std::pair<int, juce::MidiMessage>>& events)
{
    Take take;
    take.rate = p.getSampleRate();
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        buffer.setSize (2, n, false, false, true);
        juce::MidiBuffer midi;
        for (const auto& [position, message] : events)
            if (position >= start && position < start + n)
                midi.addEvent (message, position - start);
        p.processBlock (buffer, midi);
        take.left.insert (take.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        take.right.insert (take.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    }
    return take;
}

inline std::vector<float> slice (const std::vector<float>& x, double from, double to, double rate)
{
    return std::vector<float> (x.begin() + (std::ptrdiff_t) (from * rate), x.begin() + (std::ptrdiff_t) (to * rate));
}

inline double decibels (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-12)); }
