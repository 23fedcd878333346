#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws an image made at the screen's pixel density back into a component:
// its pixel (x, y) covers the component's point ((origin.x + x) / scaleX,
// (origin.y + y) / scaleY) (a fractional origin places an image drawn with
// that shift of the pixel grid). Only the part of the image within the clip is
// drawn, so that the renderer's work follows the repainted area rather than
// the image's size; with the component's transform a whole pixel scale it is
// a plain copy of pixels. Images are drawn at the opacity of the colour last
// set.
void drawDeviceImage (juce::Graphics&, const juce::Image&, float scaleX, float scaleY, juce::Point<float> origin = {});

inline void drawDeviceImage (juce::Graphics& g, const juce::Image& image, float scaleX, float scaleY, juce::Point<int> origin)
{
    drawDeviceImage (g, image, scaleX, scaleY, origin.toFloat());
}

// Where a component's origin falls between the device's pixels when it is
// painted into its window at the given physical pixel scale: each of x and y
// in 0..1. A scaled and centred parent (the editor's canvas in a window of
// other proportions) can put its children a fraction of a pixel off the
// grid; an image made for the component with this shift and drawn with it
// covers exactly the pixels a direct drawing would. (A component painted on
// its own, as the window's content, has none.)
juce::Point<float> devicePixelShift (const juce::Component&, float physicalScale);
