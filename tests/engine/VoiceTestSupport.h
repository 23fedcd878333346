#pragma once

#include "engine/VoiceSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace VoiceTestSupport
{
    // Settings that leave only what a test looks at: osc 1 alone at full
    // level, one unison slot, the filter wide open and flat, no drift, no
    // pulse, no velocity or dynamics, an attack of 1 ms to full sustain.
    inline VoiceSettings plainSettings (int wave)
    {
        VoiceSettings s;
        s.oscillators[0].wave = wave;
        s.oscillators[0].level = 1.0f;
        s.oscillators[1].wave = wave;
        s.oscillators[1].level = 0.0f;
        s.cutoff = 20000.0f;
        s.resonance = 0.70710678f;
        s.envAmount = 0.0f;
        s.velocityAmount = 0.0f;
        s.dynamics = 0.0f;
        s.ampAttack = 0.001f;
        s.ampSustain = 1.0f;
        s.driftPitch = 0.0f;
        s.driftCutoff = 0.0f;
        s.unisonVoices = 1;
        s.unisonDetune = 0.0f;
        s.pulseDepth = 0.0f;
        return s;
    }

    // The two channels of a rendered buffer.
    struct Stereo
    {
        explicit Stereo (const juce::AudioBuffer<float>& buffer)
            : left (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples()),
              right (buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0),
                     buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0) + buffer.getNumSamples())
        {
        }

        std::vector<float> left, right;
    };
}
