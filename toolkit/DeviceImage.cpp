/*
 * Draws the visible part of a pixel-density image into a component, and measures how far that
 * component sits off its window's pixel grid. Neither function keeps state. The measured shift can
 * serve as the origin when drawing.
 */
#include "toolkit/DeviceImage.h"

#include "toolkit/SoftwareBlit.h"

#include <cmath>

void drawDeviceImage (juce::Graphics& g, const juce::Image& image, float scaleX, float scaleY, juce::Point<float> origin)
{
    // The negated comparisons turn away a NaN scale too.
    if (! image.isValid() || ! (scaleX > 0.0f) || ! (scaleY > 0.0f))
        return;

    // At scale 2 and origin 0, clip points 10..20 become pixels 20..40, then 19..41 with the
    // margin.
    const auto part = g.getClipBounds().toFloat()
                          .transformedBy (juce::AffineTransform::scale (scaleX, scaleY).translated (-origin.x, -origin.y))
                          .getSmallestIntegerContainer().expanded (1)
                          .getIntersection (image.getBounds());

    if (part.isEmpty())
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // The cut-out starts at its own (0, 0), so part's offset is added back, in pixels, before
    // scaling down.
    drawImagePixels (g, image.getClippedImage (part),
                     juce::AffineTransform::translation (origin.x + (float) part.getX(), origin.y + (float) part.getY())
                         .scaled (1.0f / scaleX, 1.0f / scaleY));
}

juce::Point<float> devicePixelShift (const juce::Component& component, float physicalScale)
{
    const auto* top = component.getTopLevelComponent();

    if (top == &component || top == nullptr)
        return {};

    const auto origin = top->getLocalPoint (&component, juce::Point<float>());
    const auto unit = top->getLocalPoint (&component, juce::Point<float> (1.0f, 0.0f)) - origin;
    const float own = unit.getDistanceFromOrigin();
    // Pixels per window point: physicalScale 3 over own 1.5 gives 2, so an origin of 10.25 lands
    // on 20.5, a shift of 0.5.
    const float window = own > 0.0f ? physicalScale / own : 1.0f;

    const auto fraction = [] (float v) { return v - std::floor (v); };
    return { fraction (origin.x * window), fraction (origin.y * window) };
}
