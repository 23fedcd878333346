#include "core/ParameterGuard.h"

#include <algorithm>
#include <cmath>

float ParameterGuard::defaultPlain (const juce::RangedAudioParameter& parameter) noexcept
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

float ParameterGuard::plain (const juce::RangedAudioParameter& parameter, double value) noexcept
{
    if (! std::isfinite (value))
        return defaultPlain (parameter);

    // Held in double first: a value beyond the float range would not narrow.
    const auto& range = parameter.getNormalisableRange();
    const double held = std::clamp (value, (double) range.start, (double) range.end);
    return range.snapToLegalValue ((float) held);
}

float ParameterGuard::normalised (const juce::RangedAudioParameter& parameter, float value) noexcept
{
    if (! std::isfinite (value))
        return parameter.getDefaultValue();

    const float held = juce::jlimit (0.0f, 1.0f, value);

    // A switch reads as on from one half up (the framework's own rule).
    if (parameter.isBoolean())
        return held >= 0.5f ? 1.0f : 0.0f;

    return held;
}

void ParameterGuard::holdStateValues (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier parameterType ("PARAM"), idProperty ("id"), valueProperty ("value");

    for (auto child : state)
    {
        if (! child.hasType (parameterType) || ! child.hasProperty (valueProperty))
            continue;

        const auto* parameter = parameters.getParameter (child[idProperty].toString());
        if (parameter == nullptr)
            continue;

        // The text of a restored tree reads as the framework reads it ("nan"
        // and "inf" included; text that is no number reads as 0).
        const double value = (double) child[valueProperty];
        const float held = plain (*parameter, value);

        if (! ((double) held == value))
            child.setProperty (valueProperty, held, nullptr);
    }
}
