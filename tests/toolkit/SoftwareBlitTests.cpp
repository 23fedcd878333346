#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <vector>

#include "toolkit/SoftwareBlit.h"

namespace
{
// Premultiplied pixels of every kind a layer holds: clear runs, opaque runs
// and translucent ones, over a background that is itself translucent.
juce::Image noiseImage (juce::Image::PixelFormat format, int w, int h, int seed)
{
    juce::Image image (format, w, h, true, juce::SoftwareImageType());
    juce::Random random (seed);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const int kind = ((x / 5) + (y / 3) * 7 + seed) % 4;
            const auto alpha = (juce::uint8) (kind == 0 ? 0 : kind == 1 ? 255 : random.nextInt (256));
            const auto part = [&] { return (juce::uint8) (alpha == 0 ? 0 : random.nextInt (alpha + 1)); };
            juce::PixelARGB pixel (alpha, part(), part(), part());
            data.setPixelColour (x, y, juce::Colour (pixel.getUnpremultiplied().getNativeARGB()));

            if (format == juce::Image::ARGB)
                *reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y)) = pixel;
        }
    }

    return image;
}

bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < da.height; ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (da.width * da.pixelStride)) != 0)
            return false;

    return true;
}

enum class Clip { none, rectangles, ellipse };

struct Case
{
    const char* name;
    juce::Image::PixelFormat source;
    float scale;
    Clip clip;
    juce::Point<int> at; // where the image's pixel (0, 0) lands, in device pixels
    float opacity;
    bool handled;
};
} // namespace

// Each case draws the same image into the same picture once through the
// renderer and once through drawImagePixels: the pictures must be the same
// to the bit, and the cases that land on whole device pixels at full
// opacity must take the blit of its own.
TEST (SoftwareBlit, DrawsAnImageOnWholePixelsToTheBitAsTheRendererDoes)
{
    const Case cases[] {
        { "ARGB, no clip", juce::Image::ARGB, 1.0f, Clip::none, { 3, 4 }, 1.0f, true },
        { "ARGB, rectangles with holes", juce::Image::ARGB, 1.0f, Clip::rectangles, { -7, 5 }, 1.0f, true },
        { "ARGB, an ellipse (partly covered pixels)", juce::Image::ARGB, 1.0f, Clip::ellipse, { 2, 2 }, 1.0f, true },
        { "ARGB at twice the density, rectangles", juce::Image::ARGB, 2.0f, Clip::rectangles, { 9, 0 }, 1.0f, true },
        { "ARGB at twice the density, an ellipse", juce::Image::ARGB, 2.0f, Clip::ellipse, { 1, 3 }, 1.0f, true },
        { "ARGB at 1.5, an ellipse", juce::Image::ARGB, 1.5f, Clip::ellipse, { 6, 6 }, 1.0f, true },
        { "RGB, rectangles", juce::Image::RGB, 1.0f, Clip::rectangles, { 0, 0 }, 1.0f, true },
        { "RGB at twice the density, an ellipse", juce::Image::RGB, 2.0f, Clip::ellipse, { 4, 1 }, 1.0f, true },
        { "past the picture's edges", juce::Image::ARGB, 1.0f, Clip::rectangles, { 80, 70 }, 1.0f, true },
        { "at half opacity (the renderer's)", juce::Image::ARGB, 1.0f, Clip::ellipse, { 2, 2 }, 0.5f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = noiseImage (c.source, 61, 47, 3);
        const auto ground = noiseImage (juce::Image::ARGB, 120, 100, 8);
        juce::Image viaRenderer = ground.createCopy(), viaBlit = ground.createCopy();
        bool handled = false;

        for (auto* picture : { &viaRenderer, &viaBlit })
        {
            juce::Graphics g (*picture);
            g.addTransform (juce::AffineTransform::scale (c.scale));

            if (c.clip == Clip::rectangles)
            {
                juce::RectangleList<int> list (juce::Rectangle<int> (0, 0, 200, 200));
                list.subtract ({ 10, 12, 9, 30 });
                list.subtract ({ 25, 5, 40, 4 });
                g.reduceClipRegion (list);
            }
            else if (c.clip == Clip::ellipse)
            {
                juce::Path ellipse;
                ellipse.addEllipse (5.3f, 4.7f, 33.1f, 29.6f);
                g.reduceClipRegion (ellipse);
            }

            g.setOpacity (c.opacity);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            const auto transform = juce::AffineTransform::translation ((float) c.at.x, (float) c.at.y).scaled (1.0f / c.scale);

            if (picture == &viaRenderer)
                g.drawImageTransformed (image, transform);
            else if (! (handled = blitImage (g, image, transform)))
                g.drawImageTransformed (image, transform);
        }

        EXPECT_EQ (handled, c.handled);
        EXPECT_FALSE (sameBytes (viaRenderer, ground)) << "the image was drawn";
        EXPECT_TRUE (sameBytes (viaRenderer, viaBlit));
    }
}

// What the blit cannot draw as the renderer would, it leaves to it.
TEST (SoftwareBlit, LeavesToTheRendererWhatDoesNotLandOnWholePixels)
{
    const auto image = noiseImage (juce::Image::ARGB, 20, 20, 1);

    {
        juce::Image picture (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (picture);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        EXPECT_FALSE (blitImage (g, image, juce::AffineTransform::translation (0.5f, 0.0f)));
        EXPECT_FALSE (blitImage (g, image, juce::AffineTransform::scale (1.5f)));
        EXPECT_FALSE (blitImage (g, noiseImage (juce::Image::SingleChannel, 8, 8, 2), {}));
    }

    {
        juce::Image opaque (juce::Image::RGB, 40, 40, true);
        juce::Graphics g (opaque);
        EXPECT_FALSE (blitImage (g, image, {})) << "an RGB picture";
    }
}

// A run blended at once is each of its pixels blended alone, whatever its
// length and wherever the clear, opaque and translucent stretches fall
// (long stretches of one kind take the run's shortcuts).
TEST (SoftwareBlit, BlendsARunAsEachOfItsPixelsAlone)
{
    juce::Random random (11);

    for (int stretch : { 1, 3, 8, 19 })
    {
        for (int count = 0; count <= 70; ++count)
        {
            std::vector<juce::uint32> source ((size_t) count), beneath ((size_t) count);

            for (int i = 0; i < count; ++i)
            {
                const int kind = (i / stretch) % 3;
                const auto alpha = (juce::uint32) (kind == 0 ? 0 : kind == 1 ? 255 : random.nextInt (256));
                const auto part = [&] { return (juce::uint32) random.nextInt ((int) alpha + 1); };
                source[(size_t) i] = alpha == 0 ? 0u : (alpha << 24) | (part() << 16) | (part() << 8) | part();
                beneath[(size_t) i] = (juce::uint32) random.nextInt();
            }

            auto blended = beneath;
            blendPixels (blended.data(), source.data(), count);

            for (int i = 0; i < count; ++i)
                ASSERT_EQ (blended[(size_t) i], blendPixel (source[(size_t) i], beneath[(size_t) i]))
                    << "stretch " << stretch << ", count " << count << ", pixel " << i;
        }
    }
}
