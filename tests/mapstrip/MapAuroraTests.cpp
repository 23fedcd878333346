#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/toolkit/PixelNoise.h"
#include "views/MapAurora.h"

using pixelnoise::noiseImage;
using pixelnoise::sameBytes;

namespace
{
// The ovals blended beneath the night side as a paint of the layers blends
// them, written out again pixel by pixel from the renderer's pixel blends.
void referenceBlend (const MapAurora& aurora, juce::Image& picture, const juce::Image& ground, const juce::Image& night,
                     juce::Rectangle<int> device, int wideAlpha, int thinAlpha)
{
    const juce::Image::BitmapData out (picture, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData groundPixels (ground, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData nightPixels (night, juce::Image::BitmapData::readOnly);

    const auto blendAt = [] (juce::PixelRGB& pixel, const juce::PixelARGB& src, int alpha, bool first)
    {
        if (src.getAlpha() == 0 || alpha == 0)
            return;

        const int level = (255 * (alpha + 1)) >> 8;

        if (first)
            pixel.blend (src, (juce::uint32) alpha + 1);
        else if (level < 0xfe)
            pixel.blend (src, (juce::uint32) level);
        else
            pixel.blend (src);
    };

    for (int i = 0; i < 2; ++i)
    {
        const auto part = aurora.imageArea (i).getIntersection (device);
        const auto at = aurora.origin[i];
        const juce::Image::BitmapData widePixels (aurora.wide[i], juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData thinPixels (aurora.thin[i], juce::Image::BitmapData::readOnly);
        const int firstColumn = juce::jmax (0, at.x);

        for (int y = part.getY(); y < part.getBottom(); ++y)
            for (int x = part.getX(); x < part.getRight(); ++x)
            {
                const auto& wide = *reinterpret_cast<const juce::PixelARGB*> (widePixels.getPixelPointer (x - at.x, y - at.y));
                const auto& thin = *reinterpret_cast<const juce::PixelARGB*> (thinPixels.getPixelPointer (x - at.x, y - at.y));

                if (wide.getAlpha() == 0 && thin.getAlpha() == 0)
                    continue;

                auto pixel = *reinterpret_cast<const juce::PixelRGB*> (groundPixels.getPixelPointer (x, y));
                blendAt (pixel, wide, wideAlpha, x == firstColumn);
                blendAt (pixel, thin, thinAlpha, x == firstColumn);
                pixel.blend (*reinterpret_cast<const juce::PixelARGB*> (nightPixels.getPixelPointer (x, y)));
                *reinterpret_cast<juce::PixelRGB*> (out.getPixelPointer (x, y)) = pixel;
            }
    }
}

} // namespace

// The ovals blended into a picture beneath the night side lay, pixel for
// pixel, the renderer's blends of the ground, the wide and the thin stroke at
// their alphas and the night side over them (a run's first pixel a hair
// stronger), and leave every other pixel as it was: at the densities of one
// and two, off the grid, with the area cut through the ovals and past the
// strip's left edge, at faint, strong, whole and no alphas.
TEST (MapAurora, BlendsTheOvalsBeneathTheNightSideAsTheRendererDoes)
{
    struct Case { const char* name; float kp, scale; juce::Point<float> shift; juce::Rectangle<int> device; int wide, thin; };
    const Case cases[] {
        { "the whole strip at one", 2.0f, 1.0f, {}, { 0, 0, 560, 359 }, 27, 77 },
        { "a piece at two, off the grid", 9.0f, 2.0f, { 0.5f, 0.25f }, { 300, 0, 420, 200 }, 60, 200 },
        { "cut through an oval", 5.0f, 1.0f, { 0.25f, 0.0f }, { 123, 11, 97, 41 }, 40, 255 },
        { "whole alphas", 9.0f, 1.0f, {}, { 0, 0, 560, 359 }, 255, 254 },
        { "none of one stroke", 3.0f, 2.0f, {}, { 0, 0, 1120, 718 }, 0, 120 },
        { "none of either", 3.0f, 1.0f, {}, { 0, 0, 560, 359 }, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MapAurora aurora;
        aurora.update (c.kp, 560, 359, c.scale, c.shift, juce::Colour (0xff60e0a0));
        ASSERT_TRUE (aurora.wide[0].isValid() && aurora.wide[1].isValid());

        const int w = (int) (560 * c.scale) + 1, h = (int) (359 * c.scale) + 1;
        const auto ground = noiseImage (juce::Image::RGB, w, h, 1);
        const auto night = noiseImage (juce::Image::ARGB, w, h, 2);
        auto expected = noiseImage (juce::Image::RGB, w, h, 3);
        auto picture = expected.createCopy();
        const auto device = c.device.getIntersection ({ w, h });

        referenceBlend (aurora, expected, ground, night, device, c.wide, c.thin);
        {
            juce::Image::BitmapData out (picture, juce::Image::BitmapData::readWrite);
            const juce::Image::BitmapData groundPixels (ground, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData nightPixels (night, juce::Image::BitmapData::readOnly);
            aurora.blendBeneath (out, groundPixels, nightPixels, device, { (juce::uint8) c.wide, (juce::uint8) c.thin });
        }

        EXPECT_TRUE (sameBytes (picture, expected));
    }
}
