#pragma once

#include <cmath>
#include <cstdlib>
#include <functional>
#include <typeinfo>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/TestArtifacts.h"
#include "toolkit/Theme.h"

// Headless painting and pixel probes for the toolkit's drawing tests. Every
// test that paints sets the theme it draws under and puts the flag back.

namespace paintprobe
{

// Sets the theme flag for the life of the object.
struct ScopedTheme
{
    explicit ScopedTheme (bool night) : previous (isNightTheme()) { setNightTheme (night); }
    ~ScopedTheme() { setNightTheme (previous); }
    bool previous;
};

// Paints the component (and its children) into a transparent ARGB image of
// its own size.
inline juce::Image paint (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

template <typename Fn>
juce::Image paintWith (int width, int height, Fn&& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// Source-over of `top` on `ground`, as the renderer composes an opaque ground
// with a translucent fill.
inline juce::Colour over (juce::Colour ground, juce::Colour top)
{
    return ground.overlaidWith (top);
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
        && std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 3)
{
    const auto actual = image.getPixelAt (x, y);

    if (near (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is 0x"
                                         << actual.toDisplayString (true) << ", expected 0x"
                                         << expected.toDisplayString (true);
}

inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                ++n;

    return n;
}

inline int countOpaque (const juce::Image& image)
{
    return countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() != 0; });
}

inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 3)
{
    return countPixels (image, area, [&] (juce::Colour c) { return near (c, colour, tolerance); });
}

// Paints the component at a scale into a transparent ARGB image: with its
// children, or only its own paint (the ground they are drawn on).
inline juce::Image paintScaled (juce::Component& component, float scale, bool withChildren = true)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) component.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float) component.getHeight() * scale)), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    if (withChildren)
        component.paintEntireComponent (g, false);
    else
        component.paint (g);

    return image;
}

// Pixels of the area where the image differs from the ground it was drawn on
// by more than the tolerance in some channel.
inline int countChanged (const juce::Image& image, const juce::Image& ground, juce::Rectangle<int> area, int tolerance = 12)
{
    int n = 0;
    area = area.getIntersection (image.getBounds()).getIntersection (ground.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! near (image.getPixelAt (x, y), ground.getPixelAt (x, y), tolerance))
                ++n;

    return n;
}

// Whether two pictures of one size agree everywhere within the tolerance in
// every channel; the failure names how many pixels differ, the first of them
// and the largest difference.
inline ::testing::AssertionResult samePicture (const juce::Image& a, const juce::Image& b, int tolerance = 2)
{
    if (a.getBounds() != b.getBounds())
        return ::testing::AssertionFailure() << "sizes " << a.getBounds().toString() << " and " << b.getBounds().toString();

    int differing = 0, largest = 0;
    juce::Point<int> first;
    juce::Colour firstA, firstB;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int d = juce::jmax (std::abs ((int) p.getAlpha() - (int) q.getAlpha()), std::abs ((int) p.getRed() - (int) q.getRed()),
                                      std::abs ((int) p.getGreen() - (int) q.getGreen()), std::abs ((int) p.getBlue() - (int) q.getBlue()));

            if (d > tolerance)
            {
                if (differing++ == 0)
                {
                    first = { x, y };
                    firstA = p;
                    firstB = q;
                }

                largest = juce::jmax (largest, d);
            }
        }

    if (differing == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << differing << " pixels differ by more than " << tolerance << ", the first at "
                                         << first.toString() << " (" << firstA.toDisplayString (true) << " and "
                                         << firstB.toDisplayString (true) << "), by up to " << largest;
}

// Each visible child of the parent left marks on the ground inside its own
// bounds: at least one pixel in a hundred of its area. Children the test
// expects to draw nothing are named by mayBeBlank.
inline ::testing::AssertionResult everyChildDraws (const juce::Image& image, const juce::Image& ground,
                                                   const juce::Component& parent, float scale,
                                                   std::function<bool (const juce::Component&)> mayBeBlank = {})
{
    juce::StringArray blank;

    for (auto* child : parent.getChildren())
    {
        if (! child->isVisible() || (mayBeBlank && mayBeBlank (*child)))
            continue;

        const auto area = child->getBounds().toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
        const int changed = countChanged (image, ground, area);

        if (changed * 100 < area.getWidth() * area.getHeight())
            blank.add (juce::String (typeid (*child).name()) + " \"" + child->getName() + child->getComponentID() + "\" at "
                       + child->getBounds().toString() + ": " + juce::String (changed) + " pixels");
    }

    if (blank.isEmpty())
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "children that left (almost) nothing on the ground:\n" << blank.joinIntoString ("\n");
}

// Saves the image as a PNG in the test artifacts folder for a person to look
// at; returns the file written (or a null file).
inline juce::File saveArtifact (const juce::Image& image, const juce::String& name)
{
    auto file = getTestArtifactsFolder().getChildFile (name);
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (out.openedOk() && png.writeImageToStream (image, out))
        return file;

    return {};
}

} // namespace paintprobe
