#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/toolkit/PixelNoise.h"
#include "toolkit/StretchedPixels.h"

using pixelnoise::noiseImage;
using pixelnoise::sameBytes;

namespace
{
struct Case
{
    const char* name;
    int sourceW, sourceH;
    juce::AffineTransform transform;
    juce::Point<float> centre;
    float radius;
};

const Case cases[] {
    { "the smallest source, stretched a lot", 2, 2, juce::AffineTransform::scale (31.7f, 29.3f).translated (4.3f, 2.9f), { 36.0f, 31.0f }, 30.0f },
    { "the pixelated sun's size, on whole pixels", 40, 40, juce::AffineTransform::scale (2.0f).translated (3.0f, 1.0f), { 43.0f, 41.0f }, 41.0f },
    { "the smooth sun's size, shrunk off the grid", 96, 96, juce::AffineTransform::scale (0.731f).translated (5.27f, 6.61f), { 40.4f, 41.7f }, 34.0f },
    { "unlike scales across and down", 64, 33, juce::AffineTransform::scale (1.21f, 2.07f).translated (0.5f, -1.25f), { 38.0f, 33.0f }, 36.0f },
    { "the circle past the picture's edge", 96, 96, juce::AffineTransform::scale (1.6f).translated (-40.2f, -30.9f), { 10.0f, 70.0f }, 45.0f },
    { "the widest source", maxStretchedWidth, 12, juce::AffineTransform::scale (0.33f, 4.0f).translated (1.5f, 8.0f), { 42.0f, 30.0f }, 40.0f },
};

juce::Image rendererStretch (const juce::Image& source, const juce::AffineTransform& transform)
{
    juce::Image image (juce::Image::ARGB, 90, 84, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    g.drawImageTransformed (source, transform);
    return image;
}
} // namespace

// An image stretched within a circle is, over the pixels there, what the
// renderer draws of it with its bilinear resampling, to the byte, and leaves
// every pixel far from the circle clear: sources from 2 x 2 to the widest it
// takes, grown and shrunk, at unlike scales, on and off the pixel grid, the
// circle in the middle and past the picture's edge. Drawn again into the
// same image with each pixel it lays cleared first, over a stretch of another
// source of the same shape, it shows what a stretch into a clear image shows.
TEST (StretchedPixels, StretchesWithinACircleAsTheRendererDrawsTheImage)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = noiseImage (juce::Image::ARGB, c.sourceW, c.sourceH, 4);
        const auto drawn = rendererStretch (source, c.transform);

        juce::Image stretched (juce::Image::ARGB, 90, 84, true, juce::SoftwareImageType());
        ASSERT_TRUE (stretchWithin (source, stretched, c.transform, c.centre, c.radius));

        const juce::Image::BitmapData a (stretched, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (drawn, juce::Image::BitmapData::readOnly);
        int inside = 0, wrong = 0;

        for (int y = 0; y < 84; ++y)
            for (int x = 0; x < 90; ++x)
            {
                const auto pixel = *reinterpret_cast<const juce::uint32*> (a.getPixelPointer (x, y));
                const auto expected = *reinterpret_cast<const juce::uint32*> (b.getPixelPointer (x, y));
                const float distance = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (c.centre);

                if (distance <= c.radius - 1.0f)
                {
                    ++inside;
                    wrong += pixel == expected ? 0 : 1;
                }
                else
                {
                    wrong += pixel == expected || pixel == 0 ? 0 : 1;

                    if (distance > c.radius + 1.0f)
                        wrong += pixel == 0 ? 0 : 1;
                }
            }

        EXPECT_EQ (wrong, 0);
        EXPECT_GT (inside, 1000);

        // Again over a stretch of another source of the same shape.
        auto again = stretched.createCopy();
        ASSERT_TRUE (stretchWithin (noiseImage (juce::Image::ARGB, c.sourceW, c.sourceH, 11), again, c.transform, c.centre, c.radius));
        EXPECT_FALSE (sameBytes (again, stretched));
        ASSERT_TRUE (stretchWithin (source, again, c.transform, c.centre, c.radius, true));
        EXPECT_TRUE (sameBytes (again, stretched));
    }
}

// What it does not stretch it leaves alone and says so: a source or picture
// that is not ARGB, a source narrower or shorter than two pixels or wider
// than it takes, a turned or singular transform.
TEST (StretchedPixels, LeavesAloneAndRefusesWhatItCannotStretchAsTheRendererDoes)
{
    struct Refused { const char* name; juce::Image source; juce::Image::PixelFormat target; juce::AffineTransform transform; };
    const Refused refused[] {
        { "an RGB source", noiseImage (juce::Image::RGB, 40, 40, 1), juce::Image::ARGB, juce::AffineTransform::scale (2.0f) },
        { "an RGB picture", noiseImage (juce::Image::ARGB, 40, 40, 1), juce::Image::RGB, juce::AffineTransform::scale (2.0f) },
        { "one pixel wide", noiseImage (juce::Image::ARGB, 1, 40, 1), juce::Image::ARGB, juce::AffineTransform::scale (2.0f) },
        { "one pixel high", noiseImage (juce::Image::ARGB, 40, 1, 1), juce::Image::ARGB, juce::AffineTransform::scale (2.0f) },
        { "too wide", noiseImage (juce::Image::ARGB, maxStretchedWidth + 1, 4, 1), juce::Image::ARGB, juce::AffineTransform::scale (0.2f) },
        { "turned", noiseImage (juce::Image::ARGB, 40, 40, 1), juce::Image::ARGB, juce::AffineTransform::rotation (0.3f) },
        { "singular", noiseImage (juce::Image::ARGB, 40, 40, 1), juce::Image::ARGB, juce::AffineTransform::scale (0.0f, 2.0f) },
    };

    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.name);
        const auto before = noiseImage (r.target, 90, 84, 2);
        auto image = before.createCopy();
        EXPECT_FALSE (stretchWithin (r.source, image, r.transform, { 40.0f, 40.0f }, 30.0f));
        EXPECT_TRUE (sameBytes (image, before));
    }
}
