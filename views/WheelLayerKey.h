#pragma once

#include <juce_graphics/juce_graphics.h>

// What a kept layer of the sky wheel was drawn for: the wheel's size, the
// image's size and format, the density, the shift of the device's grid
// under the wheel, the colours it uses and the solar wind (which sets the
// corona). A layer whose key is the one wanted now is used as it is.
struct WheelLayerKey
{
    int componentWidth = 0, componentHeight = 0, width = 0, height = 0;
    juce::Image::PixelFormat format = juce::Image::UnknownFormat;
    float scale = 0.0f;
    juce::Point<float> shift;
    juce::uint32 ground = 0, ink = 0, gold = 0;
    float wind = -1.0f;

    bool operator== (const WheelLayerKey& o) const noexcept
    {
        return componentWidth == o.componentWidth && componentHeight == o.componentHeight
            && width == o.width && height == o.height && format == o.format && scale == o.scale && shift == o.shift
            && ground == o.ground && ink == o.ink && gold == o.gold && wind == o.wind;
    }
};
