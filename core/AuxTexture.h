#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// One loaded aux sample. Once published to the audio thread it is kept until
// the processor dies.
struct AuxTexture
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 48000.0;
};
