#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A square part of the sky wheel's drawing kept at the screen's density with
// its corner on a whole device pixel, so that drawing it is a plain blit:
// the sun disc's layers and picture, and the chart's masks of the sun's
// emblem and the disc's hatching. Each is placed about the wheel's centre
// for a density and the shift of the device's grid under the wheel.
struct DeviceLayer
{
    juce::Image image;
    juce::Point<int> origin; // device pixels, from the grid's shifted origin
    float scale = 1.0f;
    juce::Point<float> shift; // of the device's grid under the wheel, 0..1
    bool clear = false; // every pixel of the image is clear (as made)

    // Where the layers of a wheel go: about its centre (in its points), at
    // a density, with the device's grid shifted under it.
    struct Place
    {
        juce::Point<float> centre;
        float scale = 1.0f;
        juce::Point<float> shift;

        // Half the width in device pixels of a layer of the radius.
        static int halfWidth (float radius, float scale);

        // Where a layer of the radius lies (no image).
        DeviceLayer of (float radius) const;

        // A layer of the radius with its image. The pixels a previous image
        // of the same size had are used again (a new image of a large wheel
        // at twice the density costs more in fresh memory pages than in the
        // drawing done into it), or a kept image of a wheel gone; either is
        // cleared first unless the caller writes or clears every pixel it
        // needs (clearPrevious false).
        DeviceLayer make (float radius, juce::Image previous = {}, juce::Image::PixelFormat format = juce::Image::ARGB,
                          bool clearPrevious = true) const;
    };

    // From the wheel's points to the layer's pixels.
    juce::AffineTransform transform() const;

    // A Graphics on the layer's image made to draw in the wheel's points.
    void prepare (juce::Graphics&) const;

    // The layer drawn into the wheel where it belongs.
    void draw (juce::Graphics&, float opacity = 1.0f) const;
};
