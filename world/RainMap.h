#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

// The engine's rain imagery: world frames of 512 x 512 ARGB pixels spanning
// longitudes -180..180 from left to right and the Web-Mercator ordinates
// mercTop..mercBottom from top to bottom (about 85.05 degrees either side of
// the equator). Frames are shared image handles, so a copy of the map shares
// its pixels. Not valid until a fetch drew at least one tile.
struct RainMap
{
    bool valid = false;
    std::vector<juce::Image> frames;
    std::vector<std::int64_t> frameTimesMs;   // fetch time of each frame, ms since 1970 UTC
    double mercBottom = -juce::MathConstants<double>::pi;
    double mercTop = juce::MathConstants<double>::pi;
};
