#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/support/PaddedRgbPixels.h"
#include "tests/toolkit/PixelNoise.h"
#include "toolkit/SoftwareBlit.h"

using pixelnoise::noiseImage;
using pixelnoise::sameBytes;

namespace
{
enum class Clip { none, rectangles, ellipse, split };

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

// A case's density, clip, opacity and resampling set on a picture's
// Graphics.
void prepare (juce::Graphics& g, const Case& c)
{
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
}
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
            prepare (g, c);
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

// Pieces of an image blitted in one go are the same to the bit as each
// piece's own image drawn by the renderer where it lies in the image, at the
// densities and clips the blit takes; a piece past the image's edge lays
// only what the image holds.
TEST (SoftwareBlit, BlitsPiecesOfAnImageInOneGoAsTheRendererDrawsEachPiece)
{
    const Case cases[] {
        { "ARGB, no clip", juce::Image::ARGB, 1.0f, Clip::none, { 3, 4 }, 1.0f, true },
        { "ARGB at twice the density, rectangles", juce::Image::ARGB, 2.0f, Clip::rectangles, { 9, 0 }, 1.0f, true },
        { "ARGB at 1.5, an ellipse", juce::Image::ARGB, 1.5f, Clip::ellipse, { 6, 6 }, 1.0f, true },
        { "RGB, rectangles", juce::Image::RGB, 1.0f, Clip::rectangles, { -5, 2 }, 1.0f, true },
        { "RGB at twice the density, an ellipse", juce::Image::RGB, 2.0f, Clip::ellipse, { 4, 1 }, 1.0f, true },
        { "past the picture's edges", juce::Image::RGB, 1.0f, Clip::none, { 80, 70 }, 1.0f, true },
        { "at half opacity (the renderer's)", juce::Image::ARGB, 1.0f, Clip::rectangles, { 2, 2 }, 0.5f, false },
    };

    const std::vector<juce::Rectangle<int>> pieces { { 0, 0, 61, 8 }, { 0, 8, 20, 8 }, { 33, 8, 28, 8 },
                                                     { 5, 16, 1, 3 }, { 40, 30, 30, 9 }, { -4, 40, 12, 7 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = noiseImage (c.source, 61, 47, 5);
        const auto ground = noiseImage (juce::Image::ARGB, 120, 100, 9);
        juce::Image viaRenderer = ground.createCopy(), viaBlit = ground.createCopy();
        bool handled = false;

        for (auto* picture : { &viaRenderer, &viaBlit })
        {
            juce::Graphics g (*picture);
            prepare (g, c);
            const auto placed = [&] (juce::Point<int> corner)
            {
                return juce::AffineTransform::translation ((float) (c.at.x + corner.x), (float) (c.at.y + corner.y))
                    .scaled (1.0f / c.scale);
            };

            if (picture == &viaBlit && (handled = blitImagePieces (g, image, placed ({}), pieces)))
                continue;

            for (const auto& piece : pieces)
                if (const auto part = piece.getIntersection (image.getBounds()); ! part.isEmpty())
                    g.drawImageTransformed (image.getClippedImage (part), placed (part.getPosition()));
        }

        EXPECT_EQ (handled, c.handled);
        EXPECT_FALSE (sameBytes (viaRenderer, ground)) << "the pieces were drawn";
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

namespace
{
enum class Shape { ring, arc, wave, dot, disc };

juce::Path shapeOf (Shape shape)
{
    juce::Path path;

    if (shape == Shape::ring)
    {
        path.addEllipse (20.3f, 18.7f, 61.4f, 61.4f);
        path.addEllipse (21.1f, 19.5f, 59.8f, 59.8f);
        path.setUsingNonZeroWinding (false);
    }
    else if (shape == Shape::arc)
    {
        juce::Path arc;
        arc.addCentredArc (50.2f, 49.6f, 38.3f, 38.3f, 0.0f, 0.7f, 2.1f, true);
        juce::PathStrokeType (2.6f).createStrokedPath (path, arc, {}, 2.0f);
    }
    else if (shape == Shape::wave)
    {
        for (int i = 0; i < 64; ++i)
        {
            const float t = juce::MathConstants<float>::twoPi * (float) i / 64.0f;
            const float r = 24.0f + 5.0f * std::sin (7.0f * t);
            const juce::Point<float> p (51.3f + r * std::cos (t), 48.2f + r * std::sin (t));
            i == 0 ? path.startNewSubPath (p) : path.lineTo (p);
        }

        path.closeSubPath();
        juce::Path stroke;
        juce::PathStrokeType (1.7f).createStrokedPath (stroke, path, {}, 1.5f);
        path = stroke;
    }
    else if (shape == Shape::disc)
    {
        path.addEllipse (12.7f, 9.4f, 71.3f, 66.8f);
    }
    else
    {
        path.addEllipse (77.4f, 12.9f, 1.6f, 1.6f);
    }

    return path;
}

void reduceClipTo (juce::Graphics& g, Clip clip)
{
    if (clip == Clip::rectangles)
    {
        juce::RectangleList<int> list (juce::Rectangle<int> (0, 0, 200, 200));
        list.subtract ({ 30, 10, 9, 70 });
        list.subtract ({ 10, 40, 80, 4 });
        g.reduceClipRegion (list);
    }
    else if (clip == Clip::split)
    {
        // Two columns, the gap between them across the shapes: what of the
        // clip meets a shape ends short of the shape's far side.
        juce::RectangleList<int> list (juce::Rectangle<int> (0, 0, 50, 200));
        list.add ({ 100, 0, 90, 200 });
        g.reduceClipRegion (list);
    }
    else if (clip == Clip::ellipse)
    {
        juce::Path ellipse;
        ellipse.addEllipse (15.3f, 14.7f, 63.1f, 49.6f);
        g.reduceClipRegion (ellipse);
    }
}
} // namespace

// A path filled through a table held to its own pixels, and a clip cut to a
// path the same way, are what the renderer draws without that: the same
// pictures to the bit, at several densities (1.25: a clip of rectangles that
// do not land on whole pixels), under plain, cut and edged clips.
TEST (SoftwareBlit, FillsAndClipsToAPathWithinItsBoundsAsTheRendererDoes)
{
    for (float scale : { 1.0f, 1.25f, 2.0f })
    {
        for (auto clip : { Clip::none, Clip::rectangles, Clip::ellipse, Clip::split })
        {
            for (auto shape : { Shape::ring, Shape::arc, Shape::wave, Shape::dot })
            {
                SCOPED_TRACE (juce::String ("scale ") + juce::String (scale) + ", clip " + juce::String ((int) clip)
                              + ", shape " + juce::String ((int) shape));
                const auto ground = noiseImage (juce::Image::ARGB, 230, 220, 5);
                juce::Image viaRenderer = ground.createCopy(), viaOwn = ground.createCopy();
                const auto path = shapeOf (shape);

                for (auto* picture : { &viaRenderer, &viaOwn })
                {
                    const bool own = picture == &viaOwn;
                    juce::Graphics g (*picture);
                    g.addTransform (juce::AffineTransform::scale (scale).translated (0.25f, 0.0f));

                    reduceClipTo (g, clip);

                    g.setColour (juce::Colour (0xc0e08040));
                    own ? fillPathWithinItsBounds (g, path) : g.fillPath (path);

                    {
                        juce::Graphics::ScopedSaveState saved (g);
                        juce::Path disc;
                        disc.addEllipse (35.2f, 33.9f, 30.7f, 30.7f);

                        if (own ? reduceClipWithinItsBounds (g, disc) : g.reduceClipRegion (disc))
                            g.fillAll (juce::Colour (0x9030a0f0));
                    }

                    // What the saved state held is back: the clip was cut
                    // within its own save.
                    g.setColour (juce::Colour (0x80ffffff));
                    g.fillRect (juce::Rectangle<float> (60.5f, 2.25f, 40.0f, 90.0f));

                    g.setColour (juce::Colour (0xff102030));
                    own ? drawCircleWithinItsBounds (g, { 12.6f, 11.3f, 70.2f, 70.2f }, 1.0f)
                        : g.drawEllipse ({ 12.6f, 11.3f, 70.2f, 70.2f }, 1.0f);
                }

                EXPECT_FALSE (sameBytes (viaRenderer, ground)) << "something was drawn";
                EXPECT_TRUE (sameBytes (viaRenderer, viaOwn));
            }
        }
    }
}

// A path filled frame after frame through a kept table shows what filling it
// afresh shows, as the path, the transform or the clip change between frames
// and back (each frame drawn over the last, as a window's frames are).
TEST (SoftwareBlit, AKeptPathTableFillsWhatAFreshFillFills)
{
    struct Frame
    {
        Shape shape;
        float scale;
        juce::RectangleList<int> clip;
    };

    const juce::Rectangle<int> whole (0, 0, 230, 220), cut (0, 30, 70, 40), apart (150, 150, 40, 40);

    // Clips that cut the path at the same right edge as the one before them
    // but elsewhere too (the kept table serves them), and one that cuts it at
    // another right edge (it does not).
    const juce::Rectangle<int> sameRight (20, 5, 50, 200);
    juce::RectangleList<int> bands;
    bands.add ({ 30, 0, 40, 20 });
    bands.add ({ 0, 20, 70, 60 });
    bands.add ({ 10, 80, 60, 90 });
    const juce::Rectangle<int> otherRight (0, 0, 55, 220);

    const Frame frames[] = {
        { Shape::wave, 2.0f, whole }, { Shape::wave, 2.0f, whole }, { Shape::wave, 2.0f, cut },
        { Shape::wave, 2.0f, cut },   { Shape::wave, 2.0f, sameRight }, { Shape::wave, 2.0f, bands },
        { Shape::wave, 2.0f, otherRight }, { Shape::wave, 2.0f, cut },
        { Shape::wave, 2.0f, whole }, { Shape::wave, 1.25f, whole },
        { Shape::ring, 1.25f, whole }, { Shape::ring, 1.25f, apart }, { Shape::ring, 1.25f, whole },
        { Shape::wave, 2.0f, whole },
    };

    auto viaRenderer = noiseImage (juce::Image::ARGB, 230, 220, 9);
    auto viaKept = viaRenderer.createCopy();
    KeptPathTable kept;

    for (size_t i = 0; i < std::size (frames); ++i)
    {
        SCOPED_TRACE (juce::String ("frame ") + juce::String ((int) i));
        const auto& frame = frames[i];
        const auto path = shapeOf (frame.shape);

        for (auto* picture : { &viaRenderer, &viaKept })
        {
            juce::Graphics g (*picture);
            g.reduceClipRegion (frame.clip);
            g.addTransform (juce::AffineTransform::scale (frame.scale).translated (0.25f, 0.0f));
            g.setColour (juce::Colour (0x60e08040));
            picture == &viaKept ? fillPathWithinItsBounds (g, path, kept) : g.fillPath (path);
        }

        EXPECT_TRUE (sameBytes (viaRenderer, viaKept));
    }
}

// Where nothing of the clip is left, the clip says so and nothing is drawn.
TEST (SoftwareBlit, AClipCutToAPathOutsideItIsEmpty)
{
    juce::Image picture (juce::Image::ARGB, 50, 50, true);
    juce::Graphics g (picture);
    g.reduceClipRegion (juce::Rectangle<int> (0, 0, 20, 20));
    juce::Path far;
    far.addEllipse (30.0f, 30.0f, 10.0f, 10.0f);

    {
        juce::Graphics::ScopedSaveState saved (g);
        EXPECT_FALSE (reduceClipWithinItsBounds (g, far));
        fillPathWithinItsBounds (g, far);
    }

    EXPECT_FALSE (g.isClipEmpty()) << "the clip before the save is back";
    fillPathWithinItsBounds (g, far);
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ (pixels.getPixelColour (x, y).getARGB(), 0u);
}

// An opaque RGB image laid over ARGB pixels: every row length from none to
// past the eight-pixel steps, at every start, the same bytes as the
// renderer's.
TEST (SoftwareBlit, LaysOpaqueRowsOfEveryLengthAsTheRendererDoes)
{
    const auto ground = noiseImage (juce::Image::ARGB, 48, 6, 4);

    for (int width = 1; width <= 37; ++width)
    {
        for (int x = 0; x < 3; ++x)
        {
            SCOPED_TRACE (juce::String ("width ") + juce::String (width) + " at " + juce::String (x));
            const auto image = noiseImage (juce::Image::RGB, width, 4, width);
            juce::Image viaRenderer = ground.createCopy(), viaBlit = ground.createCopy();

            for (auto* picture : { &viaRenderer, &viaBlit })
            {
                juce::Graphics g (*picture);
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                const auto at = juce::AffineTransform::translation ((float) x, 1.0f);

                if (picture == &viaRenderer)
                    g.drawImageTransformed (image, at);
                else
                    EXPECT_TRUE (blitImage (g, image, at));
            }

            EXPECT_TRUE (sameBytes (viaRenderer, viaBlit));
        }
    }
}

namespace
{
enum class Ground { translucent, opaque, paddedRGB };

juce::Image groundOf (Ground ground)
{
    if (ground == Ground::translucent)
        return noiseImage (juce::Image::ARGB, 230, 220, 5);

    juce::Image image (ground == Ground::opaque ? juce::Image (juce::Image::ARGB, 230, 220, false, juce::SoftwareImageType())
                                                : juce::Image (new PaddedRgbPixels (230, 220)));
    juce::Random random (11);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width * data.pixelStride; ++x)
            data.getLinePointer (y)[x] = (juce::uint8) (ground == Ground::opaque && x % 4 == 3 ? 255 : random.nextInt (256));

    return image;
}
} // namespace

// A solid colour filled within a path's bounds lays what the renderer lays,
// to the byte: opaque, translucent, faint and nearly opaque colours (the
// renderer lays a run whose coverage makes the colour opaque, and blends
// the rest), over translucent and opaque ARGB pixels and over a window's RGB
// pixels in four bytes, whose fourth byte stays as it was.
TEST (SoftwareBlit, FillsEveryColourOverEveryKindOfPixelAsTheRendererDoes)
{
    const juce::uint32 colours[] = { 0xff102030, 0xc0e08040, 0x10ffffff, 0xfe80c040, 0x01402010 };
    int drawn = 0, cases = 0;

    for (auto ground : { Ground::translucent, Ground::opaque, Ground::paddedRGB })
    {
        const auto before = groundOf (ground);

        for (float scale : { 1.0f, 1.25f, 2.0f })
        {
            for (auto clip : { Clip::none, Clip::rectangles, Clip::ellipse, Clip::split })
            {
                for (auto shape : { Shape::ring, Shape::arc, Shape::wave, Shape::dot, Shape::disc })
                {
                    SCOPED_TRACE (juce::String ("ground ") + juce::String ((int) ground) + ", scale " + juce::String (scale)
                                  + ", clip " + juce::String ((int) clip) + ", shape " + juce::String ((int) shape));
                    juce::Image viaRenderer = before.createCopy(), viaOwn = before.createCopy();
                    const auto path = shapeOf (shape);

                    for (auto* picture : { &viaRenderer, &viaOwn })
                    {
                        juce::Graphics g (*picture);
                        g.addTransform (juce::AffineTransform::scale (scale).translated (0.25f, 0.0f));

                        reduceClipTo (g, clip);

                        // Each colour over the last, so that every later
                        // one is laid over pixels the fill itself made.
                        for (auto colour : colours)
                        {
                            g.setColour (juce::Colour (colour));
                            picture == &viaOwn ? fillPathWithinItsBounds (g, path) : g.fillPath (path);
                        }

                        // A gradient is left to the renderer.
                        g.setGradientFill (juce::ColourGradient (juce::Colour (0x80ff0000), 10.0f, 10.0f,
                                                                 juce::Colour (0xff0000ff), 90.0f, 80.0f, false));
                        picture == &viaOwn ? fillPathWithinItsBounds (g, path) : g.fillPath (path);
                    }

                    // (An arc or a dot can miss a clip.)
                    drawn += sameBytes (viaRenderer, before) ? 0 : 1;
                    ++cases;
                    EXPECT_TRUE (sameBytes (viaRenderer, viaOwn));
                }
            }
        }
    }

    EXPECT_GT (drawn, cases * 3 / 4) << "something was drawn";
}

// Small dots, each filled within an area as if in a state of its own with
// the clip reduced to that area, lay what the renderer lays, to the byte:
// at several densities, under a translation, a rotation, and plain, cut,
// split and edged clips, over every kind of pixel; and what the Graphics
// fills afterwards is at its own colour, as after the state's restore.
TEST (SoftwareBlit, FillsDotsWithinTheirAreasAsASavedAndReducedStateDoes)
{
    const juce::AffineTransform transforms[] = {
        juce::AffineTransform::scale (1.0f), juce::AffineTransform::scale (1.25f), juce::AffineTransform::scale (2.0f),
        juce::AffineTransform::translation (3.0f, 5.0f), juce::AffineTransform::rotation (0.3f).scaled (1.5f),
    };

    for (auto ground : { Ground::translucent, Ground::opaque, Ground::paddedRGB })
    {
        const auto before = groundOf (ground);

        for (size_t t = 0; t < std::size (transforms); ++t)
        {
            for (auto clip : { Clip::none, Clip::rectangles, Clip::ellipse, Clip::split })
            {
                SCOPED_TRACE (juce::String ("ground ") + juce::String ((int) ground) + ", transform " + juce::String ((int) t)
                              + ", clip " + juce::String ((int) clip));
                juce::Image viaRenderer = before.createCopy(), viaOwn = before.createCopy();

                for (auto* picture : { &viaRenderer, &viaOwn })
                {
                    juce::Graphics g (*picture);
                    g.addTransform (transforms[t]);
                    reduceClipTo (g, clip);
                    g.setColour (juce::Colour (0x90406080));
                    juce::Random random (3);

                    for (int i = 0; i < 300; ++i)
                    {
                        const juce::Rectangle<float> dot (random.nextFloat() * 100.0f - 0.8f, random.nextFloat() * 90.0f - 0.8f,
                                                          1.6f, 1.6f);
                        const auto area = dot.getSmallestIntegerContainer().expanded (1);
                        const auto colour = juce::Colour ((juce::uint32) random.nextInt()).withAlpha (random.nextFloat());

                        if (picture == &viaOwn)
                        {
                            fillEllipseWithin (g, dot, area, colour);
                        }
                        else
                        {
                            juce::Graphics::ScopedSaveState saved (g);
                            g.reduceClipRegion (area);
                            g.setColour (colour);
                            g.fillEllipse (dot);
                        }
                    }

                    g.fillRect (juce::Rectangle<float> (20.5f, 30.25f, 40.0f, 9.0f));
                }

                EXPECT_FALSE (sameBytes (viaRenderer, before)) << "something was drawn";
                EXPECT_TRUE (sameBytes (viaRenderer, viaOwn));
            }
        }
    }
}

// A rectangle filled through a clip of bands under each transform, once by
// the renderer and once leaving a few device pixels out that the caller
// then sets to the colour: where the left-out pixels are ones the fill
// covers whole, the same picture to the bit; the pixels left out are left
// as they were.
TEST (SoftwareBlit, FillsARectangleLeavingOutPixelsAsTheRendererFillsIt)
{
    struct Placing { const char* name; juce::AffineTransform transform; };
    const Placing placings[] = {
        { "whole", {} },
        { "shifted a fraction", juce::AffineTransform::translation (0.37f, 0.81f) },
        { "shifted whole", juce::AffineTransform::translation (3.0f, 2.0f) },
        { "density 1.5", juce::AffineTransform::scale (1.5f).translated (0.25f, 0.6f) },
        { "density 2", juce::AffineTransform::scale (2.0f).translated (0.5f, 0.0f) },
    };

    const auto ground = noiseImage (juce::Image::ARGB, 90, 80, 9);
    const juce::Rectangle<float> area (3.3f, 4.6f, 30.2f, 28.7f);
    juce::RectangleList<int> bands;
    bands.add ({ 6, 3, 26, 9 });
    bands.add ({ 2, 12, 36, 14 });
    bands.add ({ 7, 26, 24, 9 });

    for (const auto& placing : placings)
    {
        SCOPED_TRACE (placing.name);

        for (const auto colour : { juce::Colour (0xff2a6b9c), juce::Colour (0x802a6b9c) })
        {
            // Device pixels well inside both the rectangle and the middle
            // band, and some inside the top band.
            const auto within = [&] (juce::Rectangle<int> band)
            {
                return area.transformedBy (placing.transform).reduced (2.0f).getSmallestIntegerContainer()
                    .getIntersection (band.toFloat().transformedBy (placing.transform).reduced (2.0f).getSmallestIntegerContainer());
            };
            const auto middle = within ({ 2, 12, 36, 14 }), top = within ({ 6, 3, 26, 9 });
            juce::RectangleList<int> leftOut;
            leftOut.add (middle.withHeight (middle.getHeight() / 3));
            leftOut.add (middle.withTrimmedTop (middle.getHeight() / 2).withTrimmedLeft (middle.getWidth() / 4).reduced (0, 1));
            leftOut.add (top.withTrimmedLeft (top.getWidth() / 2));
            ASSERT_FALSE (leftOut.isEmpty());

            juce::Image viaRenderer = ground.createCopy(), leaving = ground.createCopy();
            bool left = false;

            for (auto* picture : { &viaRenderer, &leaving })
            {
                juce::Graphics g (*picture);
                g.addTransform (placing.transform);
                g.reduceClipRegion (bands);
                g.setColour (colour);

                if (picture == &viaRenderer)
                    g.fillRect (area);
                else
                    left = fillRectLeavingOut (g, area, leftOut);
            }

            EXPECT_TRUE (left);

            // The left-out pixels are as they were; laid with the colour (an
            // opaque one takes their place), the picture is the renderer's.
            juce::Image::BitmapData pixels (leaving, juce::Image::BitmapData::readWrite);
            const juce::Image::BitmapData before (ground, juce::Image::BitmapData::readOnly);
            bool untouched = true;

            for (const auto& r : leftOut)
                for (int y = r.getY(); y < r.getBottom(); ++y)
                    for (int x = r.getX(); x < r.getRight(); ++x)
                    {
                        auto* p = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
                        untouched = untouched && p->getNativeARGB()
                                                     == reinterpret_cast<const juce::PixelARGB*> (before.getPixelPointer (x, y))
                                                            ->getNativeARGB();
                        p->blend (colour.getPixelARGB());
                    }

            EXPECT_TRUE (untouched);
            EXPECT_TRUE (sameBytes (viaRenderer, leaving));
        }
    }
}

// Glyphs drawn through kept tables lay, frame after frame, what the renderer
// lays drawing them: turned at several angles (filled from their outlines,
// whose tables are kept) and upright (drawn as ever), at the densities of one
// and two, through the whole picture, a clip that cuts them and a list of
// rectangles, with the clip and the turn changing between frames and back.
TEST (SoftwareBlit, KeptGlyphTablesDrawWhatTheRendererDrawsOfTheGlyphs)
{
    const juce::Font font (17.0f);
    juce::Array<int> glyphNumbers;
    juce::Array<float> offsets;
    font.getGlyphPositions ("Rg&", glyphNumbers, offsets);
    ASSERT_EQ (glyphNumbers.size(), 3);

    juce::RectangleList<int> pieces;
    pieces.add ({ 0, 0, 120, 47 });
    pieces.add ({ 40, 47, 80, 30 });
    const juce::RectangleList<int> whole (juce::Rectangle<int> (0, 0, 230, 220)), cut (juce::Rectangle<int> (0, 0, 110, 61));

    struct Frame { float angle, scale; const juce::RectangleList<int>* clip; };
    const Frame frames[] = {
        { 0.7f, 1.0f, &whole }, { 0.7f, 1.0f, &whole }, { 0.7f, 1.0f, &cut }, { 0.7f, 1.0f, &pieces },
        { 0.7f, 1.0f, &whole }, { 2.9f, 2.0f, &whole }, { 2.9f, 2.0f, &cut }, { 0.0f, 2.0f, &whole },
        { 0.0f, 1.0f, &pieces }, { 0.7f, 1.0f, &whole },
    };

    auto viaRenderer = noiseImage (juce::Image::ARGB, 230, 220, 4);
    auto viaKept = viaRenderer.createCopy();
    std::vector<KeptGlyphTable> kept (3);

    for (size_t i = 0; i < std::size (frames); ++i)
    {
        SCOPED_TRACE (juce::String ("frame ") + juce::String ((int) i));
        const auto& frame = frames[i];

        for (auto* picture : { &viaRenderer, &viaKept })
        {
            juce::Graphics g (*picture);
            g.addTransform (juce::AffineTransform::scale (frame.scale));
            g.reduceClipRegion (*frame.clip);
            g.addTransform (juce::AffineTransform::rotation (frame.angle, 60.0f, 50.0f));
            g.setColour (juce::Colour (0xd0304080));
            g.setFont (font);

            for (int k = 0; k < 3; ++k)
            {
                const juce::Point<float> at (40.0f + offsets[k], 55.0f);

                if (picture == &viaKept)
                {
                    drawGlyphWithin (g, font, glyphNumbers[k], at, kept[(size_t) k]);
                }
                else
                {
                    g.getInternalContext().setFont (font);
                    g.getInternalContext().drawGlyph (glyphNumbers[k], juce::AffineTransform::translation (at.x, at.y));
                }
            }
        }

        EXPECT_TRUE (sameBytes (viaRenderer, viaKept));
    }
}
