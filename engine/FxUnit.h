#pragma once

#include "engine/FxSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// Stereo delay and reverb. Stand-in until the effects are built: it passes
// the sound through unchanged.
class FxUnit
{
public:
    FxUnit() = default;

    void prepare (const juce::dsp::ProcessSpec&) {}
    void setParameters (const FxSettings& next) { settings = next; }
    void process (juce::AudioBuffer<float>&) {}
    void reset() {}

    FxSettings settings;
};
