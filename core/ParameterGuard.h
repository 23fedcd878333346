#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The one gate for parameter values from outside the instrument: a host's
// automation, a restored state (the host's project, a patch file, a session's
// patch), factory presets and pattern files. Whatever comes in leaves as a
// value the sound engine can use as it stands: a value that is no number
// (NaN or an infinity) becomes the parameter's default, any other is held to
// the range and snapped to the legal values, so that a choice or a count is a
// valid index and a switch exactly 0 or 1. A repaired value is no error: the
// instrument plays on with it and shows nothing.
//
// Every kind of parameter is guarded where its value is stored (see
// GuardedParameter), so that the values the render path reads once per block
// have all passed here; a state tree is guarded before it replaces the live
// one, so that a saved state never carries a bad value on.
class ParameterGuard
{
public:
    // A plain value, in the parameter's own units.
    static float plain (const juce::RangedAudioParameter&, double value) noexcept;

    // A normalised value, 0..1.
    static float normalised (const juce::RangedAudioParameter&, float value) noexcept;

    // Every parameter element of a state tree ("PARAM" with "id" and "value")
    // whose ID names a parameter of the tree's owner gets its value guarded,
    // in place; the value is rewritten only where the guard changes it. An
    // element without a value, or of an unknown ID, stays as it is.
    static void holdStateValues (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters);

    // The parameter's default as a plain value.
    static float defaultPlain (const juce::RangedAudioParameter&) noexcept;
};
