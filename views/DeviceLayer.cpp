/*
 * Places square images about a wheel's centre on whole device pixels and maps drawing into and out
 * of them. Place::of() fixes the origin, scale and shift, and Place::make() adds an image to that.
 * transform() leads from wheel points to image pixels, and draw() puts the image back by the same
 * origin and shift.
 */
#include "views/DeviceLayer.h"

#include <cmath>

#include "toolkit/DeviceImage.h"
#include "toolkit/ImagePixels.h"
#include "views/SpareWheelImages.h"

// Rounding the centre down can lose almost a pixel, which the extra one makes up on the right.
// Radius 10.2 at scale 2 gives 21 + 1 = 22, so an image 44 wide.
int DeviceLayer::Place::halfWidth (float radius, float scale)
{
    return (int) std::ceil (radius * scale) + 1;
}

DeviceLayer DeviceLayer::Place::of (float radius) const
{
    const auto c = centre * scale + shift;
    const int half = halfWidth (radius, scale);

    DeviceLayer layer;
    layer.origin = { (int) std::floor (c.x) - half, (int) std::floor (c.y) - half };
    layer.scale = scale;
    layer.shift = shift;
    return layer;
}

DeviceLayer DeviceLayer::Place::make (float radius, juce::Image previous, juce::Image::PixelFormat format,
                                      bool clearPrevious) const
{
    const int half = halfWidth (radius, scale);
    auto layer = of (radius);

    // A count of 1 means that no other Image shares these pixels. The caller has to move its image
    // in; a copy raises the count and a spare is taken instead.
    if (previous.isValid() && previous.getWidth() == 2 * half && previous.getHeight() == 2 * half
        && previous.getFormat() == format && previous.getReferenceCount() == 1)
    {
        if (clearPrevious)
            clearPixels (previous);

        layer.image = previous;
        layer.clear = clearPrevious;
    }
    else
    {
        layer.image = SpareWheelImages::getInstance()->take (format, 2 * half, 2 * half, clearPrevious, &layer.clear);
    }

    return layer;
}

juce::AffineTransform DeviceLayer::transform() const
{
    return juce::AffineTransform::scale (scale).translated (shift - origin.toFloat());
}

void DeviceLayer::prepare (juce::Graphics& g) const
{
    g.addTransform (transform());
}

void DeviceLayer::draw (juce::Graphics& g, float opacity) const
{
    // Images are drawn at the opacity of the colour last set.
    g.setOpacity (opacity);
    drawDeviceImage (g, image, scale, scale, origin.toFloat() - shift);
}
