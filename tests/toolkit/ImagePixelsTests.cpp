#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/support/PaddedRgbPixels.h"
#include "tests/toolkit/PixelNoise.h"
#include "toolkit/ImagePixels.h"

using pixelnoise::noiseImage;
using pixelnoise::sameBytes;

namespace
{
enum class Kind { translucent, opaque, rgb, paddedRgb };

const char* nameOf (Kind kind)
{
    return kind == Kind::translucent ? "translucent ARGB" : kind == Kind::opaque ? "opaque ARGB" : kind == Kind::rgb ? "RGB" : "RGB in four bytes";
}

// A picture of the kind, its pixels noise (the opaque ARGB one's made
// opaque; the four-byte RGB one's fourth byte noise as well, which no
// drawing may touch).
juce::Image groundOf (Kind kind, int w, int h, int seed)
{
    if (kind == Kind::translucent)
        return noiseImage (juce::Image::ARGB, w, h, seed);

    if (kind == Kind::rgb)
        return noiseImage (juce::Image::RGB, w, h, seed);

    juce::Image image = kind == Kind::opaque ? juce::Image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType())
                                             : juce::Image (new PaddedRgbPixels (w, h));
    juce::Random random (seed);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width * data.pixelStride; ++x)
            data.getLinePointer (y)[x] = (juce::uint8) (kind == Kind::opaque && x % 4 == 3 ? 255 : random.nextInt (256));

    return image;
}

juce::Image copyOf (const juce::Image& image)
{
    auto copy = image.createCopy();
    copy.duplicateIfShared();
    return copy;
}

// A shape with curves, straight edges, thin parts and parts past any edge.
juce::Path shapeIn (juce::Rectangle<float> area)
{
    juce::Path path;
    path.addEllipse (area.reduced (area.getWidth() * 0.18f, area.getHeight() * 0.22f));
    path.addTriangle (area.getX() - 4.3f, area.getY() + 2.1f, area.getCentreX(), area.getBottom() + 3.7f,
                      area.getRight() * 0.4f, area.getY() - 5.2f);
    juce::Path ring;
    ring.addEllipse (area.reduced (area.getWidth() * 0.05f));
    juce::PathStrokeType (0.6f).createStrokedPath (ring, ring);
    path.addPath (ring);
    return path;
}

juce::uint8 byteAt (const juce::Image::BitmapData& data, int x, int y, int k)
{
    return data.getPixelPointer (x, y)[k];
}
} // namespace

// A colour inked through a mask of the coverage a path leaves (the mask
// filled through a Graphics) lays what the renderer lays filling that path
// with the colour, to the byte, over ARGB and RGB pixels: the mask at the
// picture's corner, past its top left and past its bottom right, of every
// size from one pixel up. At an opacity below one each pixel is what the
// renderer lays of a layer of that fill drawn at it where the pixel begins
// a run (the renderer blends the rest of a run a level fainter). The ground
// laid first and the ink over it is the ground filled and the path filled
// over it.
TEST (ImagePixels, InksThroughAMaskWhatTheRendererFillsThePathWith)
{
    struct Case { const char* name; int w, h, maskW, maskH; juce::Point<int> origin; float opacity; };
    const Case cases[] {
        { "a mask of the picture's size", 70, 53, 70, 53, { 0, 0 }, 1.0f },
        { "past the top left", 70, 53, 40, 31, { -9, -6 }, 1.0f },
        { "past the bottom right", 70, 53, 40, 31, { 47, 35 }, 1.0f },
        { "one pixel", 70, 53, 1, 1, { 12, 8 }, 1.0f },
        { "a row shorter than eight pixels", 70, 53, 7, 3, { 5, 5 }, 1.0f },
        { "at a quarter's opacity", 70, 53, 23, 17, { 10, 12 }, 0.25f },
        { "at nearly whole opacity, past an edge", 70, 53, 23, 17, { 56, -4 }, 0.99f },
        { "wholly outside", 70, 53, 20, 20, { 80, 10 }, 1.0f },
    };
    const juce::Colour inks[] { juce::Colour (0xffd8c090), juce::Colour (0x9930a0f0), juce::Colour (0x08ffffff) };
    int differing = 0;

    for (const auto& c : cases)
        for (auto kind : { Kind::translucent, Kind::opaque, Kind::rgb })
            for (auto ink : inks)
            {
                SCOPED_TRACE (juce::String (c.name) + ", " + nameOf (kind) + ", ink " + ink.toString());
                const auto path = shapeIn ({ 0.0f, 0.0f, (float) c.maskW, (float) c.maskH });
                const auto maskArea = juce::Rectangle<int> (c.maskW, c.maskH) + c.origin;

                juce::Image mask (juce::Image::SingleChannel, c.maskW, c.maskH, true, juce::SoftwareImageType());
                juce::Image layer (juce::Image::ARGB, c.maskW, c.maskH, true, juce::SoftwareImageType());

                for (auto* image : { &mask, &layer })
                {
                    juce::Graphics m (*image);
                    m.setColour (image == &mask ? juce::Colours::white : ink);
                    m.fillPath (path);
                }

                // (The renderer's fill is drawn on a picture that reaches past
                // the mask, so that the picture's edge does not cut it: a
                // fill's edge table held to the clip's right edge takes a
                // 256th of a pixel off the pixels there.)
                const auto ground = groundOf (kind, c.w, c.h, 7);
                auto viaMask = copyOf (ground);
                auto canvas = groundOf (kind, juce::jmax (c.w, maskArea.getRight()) + 1, juce::jmax (c.h, maskArea.getBottom()), 8);
                {
                    const juce::Image::BitmapData from (ground, juce::Image::BitmapData::readOnly);
                    const juce::Image::BitmapData to (canvas, juce::Image::BitmapData::readWrite);

                    for (int y = 0; y < from.height; ++y)
                        std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (from.width * from.pixelStride));
                }

                if (c.opacity >= 1.0f)
                {
                    juce::Graphics g (canvas);
                    g.reduceClipRegion (maskArea);
                    g.setColour (ink);
                    g.fillPath (path, juce::AffineTransform::translation (c.origin.toFloat()));
                }
                else
                {
                    for (int y = maskArea.getY(); y < maskArea.getBottom(); ++y)
                        for (int x = maskArea.getX(); x < maskArea.getRight(); ++x)
                        {
                            juce::Graphics g (canvas);

                            if (g.reduceClipRegion (x, y, 1, 1))
                            {
                                g.setOpacity (c.opacity);
                                g.drawImageAt (layer, c.origin.x, c.origin.y);
                            }
                        }
                }

                const auto viaRenderer = canvas.getClippedImage (ground.getBounds()).createCopy();
                inkThroughMask (viaMask, mask, c.origin, ink, c.opacity);
                EXPECT_TRUE (sameBytes (viaRenderer, viaMask));
                differing += sameBytes (viaRenderer, ground) ? 0 : 1;
            }

    // (The mask lay on the picture in all but the last case.)
    EXPECT_GE (differing, 7 * 3 * 2);

    for (auto kind : { Kind::opaque, Kind::rgb, Kind::translucent })
    {
        SCOPED_TRACE (nameOf (kind));
        const auto groundColour = kind == Kind::translucent ? juce::Colours::transparentBlack : juce::Colour (0xff101820);
        const auto path = shapeIn ({ 0.0f, 0.0f, 90.0f, 61.0f });
        juce::Image mask (juce::Image::SingleChannel, 90, 61, true, juce::SoftwareImageType());
        {
            juce::Graphics m (mask);
            m.setColour (juce::Colours::white);
            m.fillPath (path);
        }

        const auto ground = groundOf (kind, 90, 61, 3);
        auto viaRenderer = copyOf (ground), viaMask = copyOf (ground);
        viaRenderer.clear (viaRenderer.getBounds(), groundColour);
        {
            juce::Graphics g (viaRenderer);
            g.setColour (inks[1]);
            g.fillPath (path);
        }

        layThroughMask (viaMask, mask, groundColour, inks[1]);
        EXPECT_TRUE (sameBytes (viaRenderer, viaMask));
    }
}

// A path filled straight into an image is what a Graphics on the image
// fills, to the byte: into ARGB, RGB and mask pixels, under transforms of
// whole, half and odd densities, with the path reaching past the image's
// edges, opaque, translucent and faint, and with a clip cut to another path
// as the Graphics cuts its clip.
TEST (ImagePixels, FillsAPathIntoAnImageAsAGraphicsOnItDoes)
{
    const juce::AffineTransform transforms[] { {}, juce::AffineTransform::scale (2.0f),
                                               juce::AffineTransform::scale (1.5f).translated (0.3f, 0.7f) };
    const juce::Colour colours[] { juce::Colour (0xff204060), juce::Colour (0xa0e0a050), juce::Colour (0x05ffffff) };

    for (auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
        for (const auto& transform : transforms)
            for (auto colour : colours)
                for (bool clipped : { false, true })
                {
                    SCOPED_TRACE (juce::String (format == juce::Image::ARGB ? "ARGB" : format == juce::Image::RGB ? "RGB" : "mask")
                                  + ", transform " + juce::String (transform.mat00) + ", colour " + colour.toString()
                                  + (clipped ? ", clipped" : ""));
                    const auto ground = format == juce::Image::SingleChannel
                                            ? juce::Image (juce::Image::SingleChannel, 90, 70, true, juce::SoftwareImageType())
                                            : noiseImage (format, 90, 70, 4);
                    auto viaGraphics = copyOf (ground), viaFill = copyOf (ground);
                    const auto path = shapeIn ({ -3.0f, 2.0f, 60.0f, 46.0f });
                    juce::Path clip;
                    clip.addEllipse (10.2f, 4.6f, 40.3f, 52.1f);

                    {
                        juce::Graphics g (viaGraphics);
                        g.addTransform (transform);

                        if (clipped)
                            g.reduceClipRegion (clip);

                        g.setColour (colour);
                        g.fillPath (path);
                    }

                    if (clipped)
                    {
                        const auto table = clipOfPath (viaFill, clip, transform);
                        fillPathInto (viaFill, path, transform, colour, &table);
                    }
                    else
                    {
                        fillPathInto (viaFill, path, transform, colour);
                    }

                    EXPECT_FALSE (sameBytes (viaGraphics, ground)) << "the path was drawn";
                    EXPECT_TRUE (sameBytes (viaGraphics, viaFill));
                }
}

// Layers blended within a circle are, there, what the renderer draws of
// them one after the other at full opacity, to the byte; far from the
// circle the picture is as it was, and no pixel is anything else. Circles
// in the middle, across an edge, past a corner and larger than the picture.
TEST (ImagePixels, BlendsLayersWithinACircleAsTheRendererDrawsThem)
{
    struct Case { const char* name; juce::Point<float> centre; float radius; int layers; };
    const Case cases[] {
        { "in the middle, one layer", { 40.0f, 30.0f }, 17.3f, 1 },
        { "in the middle, two layers", { 40.5f, 29.5f }, 21.0f, 2 },
        { "across the left edge", { 3.2f, 31.7f }, 14.0f, 2 },
        { "past the bottom right corner", { 86.0f, 66.0f }, 12.0f, 2 },
        { "larger than the picture", { 45.0f, 35.0f }, 90.0f, 2 },
        { "a point", { 20.0f, 20.0f }, 0.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto ground = noiseImage (juce::Image::ARGB, 80, 60, 1);
        const auto first = noiseImage (juce::Image::ARGB, 80, 60, 2), second = noiseImage (juce::Image::ARGB, 80, 60, 3);
        auto viaRenderer = copyOf (ground), viaBlend = copyOf (ground);
        {
            juce::Graphics g (viaRenderer);
            g.drawImageAt (first, 0, 0);

            if (c.layers == 2)
                g.drawImageAt (second, 0, 0);
        }

        if (c.layers == 2)
            blendPixelsWithin ({ &first, &second }, viaBlend, c.centre, c.radius);
        else
            blendPixelsWithin ({ &first }, viaBlend, c.centre, c.radius);

        const juce::Image::BitmapData drawn (viaRenderer, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData blended (viaBlend, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData before (ground, juce::Image::BitmapData::readOnly);
        int inside = 0, wrong = 0;

        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
            {
                const float distance = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (c.centre);
                bool asDrawn = true, asBefore = true;

                for (int k = 0; k < 4; ++k)
                {
                    asDrawn = asDrawn && byteAt (blended, x, y, k) == byteAt (drawn, x, y, k);
                    asBefore = asBefore && byteAt (blended, x, y, k) == byteAt (before, x, y, k);
                }

                if (distance <= c.radius)
                {
                    ++inside;
                    wrong += asDrawn ? 0 : 1;
                }
                else if (distance > c.radius + 2.5f)
                {
                    wrong += asBefore ? 0 : 1;
                }
                else
                {
                    wrong += asDrawn || asBefore ? 0 : 1;
                }
            }

        EXPECT_EQ (wrong, 0);
        EXPECT_GT (inside, c.radius > 1.0f ? 5 : -1);
    }
}

// Clearing all but what a fill of a rectangle covers whole, clipped to the
// bands that cover a circle, keeps exactly pixels that fill covers whole
// (each as it was), clears every pixel it covers in part or not at all, and
// tells the kept stretch of each row. The bands cover every pixel of the
// circle and reach little past it. At whole and odd densities, on ARGB and
// RGB pixels, with the rectangle past the picture's edge.
TEST (ImagePixels, ClearsAllButWhatAFillCoversWholeWithinACirclesBands)
{
    struct Case { const char* name; juce::AffineTransform transform; juce::Rectangle<float> fill; juce::Point<float> centre; float radius; };
    const Case cases[] {
        { "at the density of one", {}, { 10.0f, 8.0f, 50.0f, 44.0f }, { 35.0f, 30.0f }, 24.0f },
        { "at twice the density", juce::AffineTransform::scale (2.0f), { 5.0f, 4.0f, 25.0f, 22.0f }, { 17.5f, 15.0f }, 12.0f },
        { "at 1.5, shifted", juce::AffineTransform::scale (1.5f).translated (0.4f, 0.7f), { 7.3f, 5.1f, 33.0f, 30.0f }, { 23.8f, 20.1f }, 16.2f },
        { "past the picture's edge", {}, { 40.0f, -10.0f, 60.0f, 40.0f }, { 70.0f, 10.0f }, 20.0f },
    };

    for (const auto& c : cases)
        for (auto format : { juce::Image::ARGB, juce::Image::RGB })
        {
            SCOPED_TRACE (juce::String (c.name) + (format == juce::Image::ARGB ? ", ARGB" : ", RGB"));
            const auto bands = circleCover (c.centre, c.radius, 16);

            // The bands hold the circle.
            for (float a = 0.0f; a < 6.28f; a += 0.05f)
                for (float r : { 0.0f, 0.5f * c.radius, 0.999f * c.radius })
                {
                    const auto p = c.centre + juce::Point<float> (std::cos (a), std::sin (a)) * r;
                    EXPECT_TRUE (bands.containsPoint ({ (int) std::floor (p.x), (int) std::floor (p.y) })) << a << " " << r;
                }

            EXPECT_LE (bands.getBounds().getWidth(), (int) std::ceil (2.0f * c.radius) + 2);

            const auto ground = noiseImage (format, 80, 70, 5);
            auto image = copyOf (ground);
            const auto kept = clearPixelsOutside (image, bands, c.fill, c.transform);

            // What the fill covers whole: a mask filled through the same clip.
            juce::Image cover (juce::Image::SingleChannel, 80, 70, true, juce::SoftwareImageType());
            {
                juce::Graphics g (cover);
                g.addTransform (c.transform);
                g.reduceClipRegion (bands);
                g.setColour (juce::Colours::white);
                g.fillRect (c.fill);
            }

            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData before (ground, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData covered (cover, juce::Image::BitmapData::readOnly);
            ASSERT_EQ ((int) kept.size(), 70);
            int keptPixels = 0, wrong = 0;

            for (int y = 0; y < 70; ++y)
                for (int x = 0; x < 80; ++x)
                {
                    const bool inKept = x >= kept[(size_t) y].first && x < kept[(size_t) y].second;
                    bool same = true, clear = true;

                    for (int k = 0; k < pixels.pixelStride; ++k)
                    {
                        same = same && byteAt (pixels, x, y, k) == byteAt (before, x, y, k);
                        clear = clear && byteAt (pixels, x, y, k) == 0;
                    }

                    if (inKept)
                    {
                        ++keptPixels;
                        wrong += same && covered.getPixelPointer (x, y)[0] == 255 ? 0 : 1;
                    }
                    else
                    {
                        wrong += clear ? 0 : 1;
                    }
                }

            EXPECT_EQ (wrong, 0);
            EXPECT_GT (keptPixels, 100);
        }
}

// A radial gradient that ends clear, blended over a picture that holds the
// colour given as lying beneath it, is what the renderer fills with it, to
// the byte, whether its centre lies on a whole pixel, a half pixel or
// neither, and whether its circle lies within the picture or runs past its
// edges; told to, it clears every pixel it does not reach. The table of
// distances is worked out again for each gradient from the caller's scratch.
TEST (ImagePixels, BlendsARadialGradientAsTheRendererFillsIt)
{
    struct Case { const char* name; juce::Point<float> centre; float radius; juce::Colour inner, beneath; };
    const Case cases[] {
        { "on a whole pixel, over clear pixels", { 40.0f, 30.0f }, 25.0f, juce::Colour (0x99e0a030), juce::Colour (0x00000000) },
        { "on a half pixel, over a flat glaze", { 40.5f, 30.5f }, 22.3f, juce::Colour (0x73ffffff), juce::Colour (0x24e0a030) },
        { "off the grid", { 37.31f, 28.77f }, 19.6f, juce::Colour (0xfff0c060), juce::Colour (0x00000000) },
        { "past the edges", { 70.0f, 4.0f }, 30.0f, juce::Colour (0x80f0c060), juce::Colour (0x40102030) },
        { "larger than the picture", { 40.0f, 30.0f }, 120.0f, juce::Colour (0x80f0c060), juce::Colour (0x00000000) },
        { "a few pixels", { 10.5f, 10.0f }, 2.5f, juce::Colour (0xfff0c060), juce::Colour (0x00000000) },
    };
    std::vector<double> steps;

    for (const auto& c : cases)
        for (bool clearOutside : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (clearOutside ? ", clearing the rest" : ""));
            const juce::ColourGradient gradient (c.inner, c.centre, c.inner.withAlpha (0.0f), { c.centre.x + c.radius, c.centre.y }, true);

            juce::Image viaRenderer (juce::Image::ARGB, 80, 60, true, juce::SoftwareImageType());
            viaRenderer.clear (viaRenderer.getBounds(), c.beneath);
            auto viaBlend = copyOf (viaRenderer);

            if (clearOutside)
            {
                // Old pixels of an image used before.
                juce::Graphics g (viaBlend);
                g.drawImageAt (noiseImage (juce::Image::ARGB, 80, 60, 9), 0, 0);
            }

            {
                juce::Graphics g (viaRenderer);
                g.setGradientFill (gradient);
                g.fillAll();
            }

            blendRadialGradient (viaBlend, gradient, c.beneath.getPixelARGB(), steps, clearOutside);

            const juce::Image::BitmapData filled (viaRenderer, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData blended (viaBlend, juce::Image::BitmapData::readOnly);
            int wrong = 0, reached = 0;

            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 80; ++x)
                {
                    const auto pixel = *reinterpret_cast<const juce::uint32*> (blended.getPixelPointer (x, y));
                    const auto expected = *reinterpret_cast<const juce::uint32*> (filled.getPixelPointer (x, y));
                    const bool near = juce::Point<float> ((float) x, (float) y).getDistanceFrom (c.centre) < c.radius - 1.5f;

                    reached += near ? 1 : 0;

                    // (Cleared only where the gradient adds nothing to what
                    // lay beneath.)
                    if (pixel != expected && ! (clearOutside && ! near && pixel == 0 && expected == c.beneath.getPixelARGB().getNativeARGB()))
                        ++wrong;
                }

            EXPECT_EQ (wrong, 0);
            EXPECT_GT (reached, 0);
        }
}

// Hatching laid only across a ring is, there, the hatching a Graphics fills
// through the ring's clip, within a level (its lines are cut short to the
// ring's chords, and the float ends of a shorter line put it a hair apart);
// outside the ring nothing changes. Lines at two angles and spacings, at the
// densities of one and two, with the ring in the middle and across an edge,
// and as a disc (an inner radius of none).
TEST (ImagePixels, HatchesARingAsAGraphicsFillsTheHatchingThroughIt)
{
    struct Case { const char* name; float scale; juce::Point<float> centre; float inner, outer, spacing, angle, thickness; };
    const Case cases[] {
        { "a band, at one", 1.0f, { 50.0f, 45.0f }, 30.0f, 38.0f, 2.6f, 30.0f, 0.5f },
        { "a band, at two", 2.0f, { 25.0f, 22.5f }, 15.0f, 19.0f, 2.2f, -50.0f, 0.45f },
        { "across an edge", 1.0f, { 8.0f, 45.0f }, 20.0f, 30.0f, 3.2f, 30.0f, 0.45f },
        { "a disc", 2.0f, { 25.0f, 22.5f }, 0.0f, 18.0f, 3.2f, 30.0f, 0.45f },
    };
    const auto colour = juce::Colour (0x99c0b080);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto transform = juce::AffineTransform::scale (c.scale);
        const double reach = std::hypot (100.0 / c.scale, 90.0 / c.scale);
        juce::Path ring;
        ring.addEllipse (juce::Rectangle<float> (2.0f * c.outer, 2.0f * c.outer).withCentre (c.centre));

        if (c.inner > 0.0f)
            ring.addEllipse (juce::Rectangle<float> (2.0f * c.inner, 2.0f * c.inner).withCentre (c.centre));

        ring.setUsingNonZeroWinding (false);

        const auto ground = noiseImage (juce::Image::ARGB, 100, 90, 6);
        auto viaGraphics = copyOf (ground), viaRing = copyOf (ground);
        {
            // Every line of the hatching whole, through the ring.
            const double theta = juce::degreesToRadians ((double) c.angle);
            const juce::Point<double> across (std::cos (theta), std::sin (theta)), along (-std::sin (theta), std::cos (theta));
            juce::Path lines;

            for (int i = 0; i <= (int) std::floor (2.0 * reach / c.spacing); ++i)
            {
                const auto base = c.centre.toDouble() + across * (-reach + i * (double) c.spacing);
                lines.addLineSegment (juce::Line<double> (base - along * reach, base + along * reach).toFloat(), c.thickness);
            }

            juce::Graphics g (viaGraphics);
            g.addTransform (transform);
            g.reduceClipRegion (ring);
            g.setColour (colour);
            g.fillPath (lines);
        }

        const auto clip = clipOfPath (viaRing, ring, transform);
        hatchRingInto (viaRing, transform, &clip, colour, c.centre, reach, c.inner, c.outer, c.spacing, c.angle, c.thickness);

        // Within the ring, a pixel and a half from its edges, the same; where
        // the lines were cut short (a pixel past the ring's edges) the clip's
        // antialiasing may weigh their ends.
        const juce::Image::BitmapData drawn (viaGraphics, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData hatched (viaRing, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData before (ground, juce::Image::BitmapData::readOnly);
        int wrong = 0, compared = 0, changed = 0;

        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 100; ++x)
            {
                const float r = juce::Point<float> (((float) x + 0.5f) / c.scale, ((float) y + 0.5f) / c.scale).getDistanceFrom (c.centre) * c.scale;
                const float inner = c.inner * c.scale, outer = c.outer * c.scale;
                bool same = true, asBefore = true;

                for (int k = 0; k < 4; ++k)
                {
                    same = same && std::abs ((int) byteAt (hatched, x, y, k) - (int) byteAt (drawn, x, y, k)) <= 1;
                    asBefore = asBefore && byteAt (hatched, x, y, k) == byteAt (before, x, y, k);
                }

                changed += asBefore ? 0 : 1;

                if ((c.inner <= 0.0f || r > inner + 1.5f) && r < outer - 1.5f)
                {
                    ++compared;
                    wrong += same ? 0 : 1;
                }
                else if ((c.inner > 0.0f && r < inner - 1.5f) || r > outer + 1.5f)
                {
                    wrong += asBefore ? 0 : 1;
                }
            }

        EXPECT_EQ (wrong, 0) << "of " << compared;
        EXPECT_GT (changed, 50);
    }
}

// Copies and clears of whole images: a copy holds the other's bytes, and a
// clear is what Image::clear leaves, on ARGB, RGB and mask pixels and on a
// window's RGB pixels in four bytes.
TEST (ImagePixels, CopiesAndClearsWholeImagesAsTheRendererDoes)
{
    for (auto kind : { Kind::translucent, Kind::rgb, Kind::paddedRgb })
    {
        SCOPED_TRACE (nameOf (kind));
        const auto source = groundOf (kind, 37, 21, 2);
        auto copy = groundOf (kind, 37, 21, 8);
        copyPixels (source, copy);
        EXPECT_TRUE (sameBytes (copy, source));

        auto viaClear = copyOf (source), viaRenderer = copyOf (source);
        clearPixels (viaClear);
        viaRenderer.clear (viaRenderer.getBounds());

        if (kind == Kind::paddedRgb)
        {
            // (The renderer leaves the fourth byte; a clear of ours clears it
            // too, which the window never shows.)
            const juce::Image::BitmapData a (viaClear, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b (viaRenderer, juce::Image::BitmapData::readOnly);

            for (int y = 0; y < 21; ++y)
                for (int x = 0; x < 37; ++x)
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ (byteAt (a, x, y, k), byteAt (b, x, y, k));
        }
        else
        {
            EXPECT_TRUE (sameBytes (viaClear, viaRenderer));
        }
    }

    juce::Image mask (juce::Image::SingleChannel, 19, 7, false, juce::SoftwareImageType());
    mask.clear (mask.getBounds(), juce::Colours::white);
    clearPixels (mask);
    const juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 19; ++x)
            ASSERT_EQ (pixels.getPixelPointer (x, y)[0], 0);
}
