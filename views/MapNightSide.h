#pragma once

#include <cstdint>

#include <juce_gui_basics/juce_gui_basics.h>

// The night side of the world map strip for a moment: the region beyond the
// terminator hatched in the ink (lines at 45 degrees, 4 apart, as
// fillHatched lays them over the whole strip) and outlined. The hatching is
// the same for every moment and theme, so it is kept as a mask of the
// strip's size at a pixel density and drawn through the region each time.
// It keeps only that mask; it draws into the Graphics given (the strip's
// night layer, which may be drawn on the paint helper's thread, so it asks
// nothing of the strip).
class MapNightSide
{
public:
    // The night side of the moment over a strip of the size, drawn through a
    // Graphics at a pixel density with the device's grid shifted under the
    // strip by the shift given.
    void draw (juce::Graphics&, std::int64_t momentUtcMs, int width, int height, juce::Point<float> shift);

private:
    static juce::Image makeHatch (int w, int h, float scale, juce::Point<float> shift, int stripWidth, int stripHeight);

    juce::Image hatch; // over the whole strip, a mask
    float hatchScale = 0.0f;
    juce::Point<float> hatchShift;
};
