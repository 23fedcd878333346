#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The instrument's 149 automatable parameters and the helpers that compose
// the numbered IDs. The numbering (oscillators and matrix rows from 1, orbit
// levels from 0) is part of the interface: presets and panels build IDs with
// these helpers.

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// "osc" + (index + 1) + "_" + suffix; index 0 is oscillator 1.
juce::String makeOscParamId (int index, const juce::String& suffix);
juce::ParameterID makeOscParameterId (int index, const juce::String& suffix);

// "mtx" + (index + 1) + "_" + suffix, index 0..7.
juce::String makeMatrixParamId (int index, const juce::String& suffix);

// "orbit_lvl" + index, index 0..8 (0 is the Sun).
juce::String makeOrbitLevelParamId (int index);

// A range whose mid-travel lands on the centre value.
juce::NormalisableRange<float> makeCentredRange (float start, float end, float centre);

// Appends attack, decay, sustain and release, named prefix + " Attack" etc.
void addEnvelopeParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                            const juce::String& attackId, const juce::String& decayId,
                            const juce::String& sustainId, const juce::String& releaseId,
                            const juce::String& namePrefix,
                            float attackDefault, float decayDefault,
                            float sustainDefault, float releaseDefault);
