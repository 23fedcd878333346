#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// One loaded aux sample: one or two channels of normalised frames at the
// file's own rate (the player converts it to the device rate). Built and
// normalised completely before the audio thread can see it, and freed only
// once the audio thread cannot hold it (AuxTextureShelf), so the audio
// thread reads it without a lock.
struct AuxTexture
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 48000.0;
};
