#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws an image made at the screen's pixel density back into a component:
// its pixel (x, y) covers the component's point ((origin.x + x) / scaleX,
// (origin.y + y) / scaleY). Only the part of the image within the clip is
// drawn, so that the renderer's work follows the repainted area rather than
// the image's size; with the component's transform a whole pixel scale it is
// a plain copy of pixels. Images are drawn at the opacity of the colour last
// set.
void drawDeviceImage (juce::Graphics&, const juce::Image&, float scaleX, float scaleY, juce::Point<int> origin = {});
