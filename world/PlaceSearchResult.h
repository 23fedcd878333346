#pragma once

#include <juce_core/juce_core.h>

// What a place search gives: whether something was found, where, and the name
// to show for it (place, region, country).
struct PlaceSearchResult
{
    bool found = false;
    double latitude = 0.0;
    double longitude = 0.0;
    juce::String displayName;
};
