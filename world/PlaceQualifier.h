#pragma once

#include <juce_core/juce_core.h>

// One comma-separated piece after the first of a place query ("IL" in
// "Springfield, IL"): its text without dots, the region names it abbreviates,
// and the country code it stands for (empty when none).
struct PlaceQualifier
{
    juce::String text;
    juce::StringArray expansions;
    juce::String countryCode;
};
