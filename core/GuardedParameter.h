#pragma once

#include "core/ParameterGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

// One of the framework's parameter classes whose stored value always passes
// the parameter guard. A host sets a parameter through its setValue, which
// the framework's classes store as it comes: a float keeps NaN, a switch
// keeps any value at all (a value between 0 and 1 then survives a restore of
// the same switch position), and a choice or a count keeps whatever whole
// number the framework's rounding makes of NaN. The framework calls
// valueChanged right after each store, before anyone is told of the change;
// a value the guard would change, or a choice or count outside its range, is
// stored again, guarded, there. Any thread, no allocation.
//
// A choice or a count never sees the NaN itself (the framework has rounded
// it first), so a host's NaN gives it the whole number that rounding gives,
// held to the range, rather than its default.
//
// Value is the argument type of the base's valueChanged (float, int, bool):
// the plain value just stored.
template <typename Base, typename Value>
class GuardedParameter final : public Base
{
public:
    using Base::Base;

private:
    void valueChanged (Value plainValue) override
    {
        auto& parameter = static_cast<juce::AudioProcessorParameter&> (*this);
        const float stored = parameter.getValue();
        const float held = ParameterGuard::normalised (*this, stored);
        const auto& limits = this->getNormalisableRange();
        const float plain = (float) plainValue;

        // A held value passes the guard unchanged and stores a plain value
        // inside the range, so this stores once more at most.
        if (! (held == stored) || ! (plain >= limits.start && plain <= limits.end))
            parameter.setValue (held);
    }
};

using GuardedFloatParameter = GuardedParameter<juce::AudioParameterFloat, float>;
using GuardedIntParameter = GuardedParameter<juce::AudioParameterInt, int>;
using GuardedBoolParameter = GuardedParameter<juce::AudioParameterBool, bool>;
using GuardedChoiceParameter = GuardedParameter<juce::AudioParameterChoice, int>;
