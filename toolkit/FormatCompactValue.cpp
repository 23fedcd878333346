#include "toolkit/FormatCompactValue.h"

#include <cmath>

juce::String formatCompactValue (double value)
{
    const auto magnitude = std::abs (value);

    if (magnitude >= 1000.0)
        return juce::String (value / 1000.0, 2) + "k";

    // The whole-number branch is chosen before rounding, so 999.6 reads 1000.
    if (magnitude >= 100.0)
        return juce::String (juce::roundToInt (value));

    return juce::String (value, 2);
}
