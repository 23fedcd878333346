#pragma once

#include "engine/DrumHit.h"
#include "engine/DrumParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The drum kit. Stand-in until the kit is built: it keeps its rate and
// renders nothing.
class DrumKit
{
public:
    DrumKit() = default;

    void reset (double newSampleRate) { sampleRate = newSampleRate; }
    void setParameters (const DrumParams&) {}

    // Adds the kit's output for the buffer's whole length; hits sorted by
    // position.
    void render (juce::AudioBuffer<float>&, const DrumHit* /*hits*/, int /*count*/) {}

    double sampleRate = 44100.0;
};
