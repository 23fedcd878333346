#include "toolkit/DeviceImage.h"

void drawDeviceImage (juce::Graphics& g, const juce::Image& image, float scaleX, float scaleY, juce::Point<int> origin)
{
    if (! image.isValid() || ! (scaleX > 0.0f) || ! (scaleY > 0.0f))
        return;

    const auto part = g.getClipBounds().toFloat()
                          .transformedBy (juce::AffineTransform::scale (scaleX, scaleY).translated ((float) -origin.x, (float) -origin.y))
                          .getSmallestIntegerContainer().expanded (1)
                          .getIntersection (image.getBounds());

    if (part.isEmpty())
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image.getClippedImage (part),
                            juce::AffineTransform::translation ((float) (origin.x + part.getX()), (float) (origin.y + part.getY()))
                                .scaled (1.0f / scaleX, 1.0f / scaleY));
}
