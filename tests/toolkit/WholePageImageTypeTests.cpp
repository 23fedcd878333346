/*
 * Compares images from WholePageImageType::make with plain juce::Image references, byte for byte,
 * in several formats and sizes. Both images go through the same changes, first drawInto and then a
 * write through BitmapData, and samePixels compares them after each one. The steps build on each
 * other, so a change made to one image has to be made to the other as well, or the later
 * comparisons fail.
 */
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "toolkit/WholePageImageType.h"

#include <cstring>

namespace
{
// Some of everything the renderer does into an image: fills, a gradient, a
// stroked path, text and another image drawn over it scaled.
void drawInto (juce::Image& image)
{
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colours::gold.withAlpha (0.8f), area.getCentre(),
                                             juce::Colours::navy.withAlpha (0.1f), area.getTopLeft(), true));
    g.fillEllipse (area.reduced (3.5f));
    g.setColour (juce::Colours::crimson.withAlpha (0.6f));
    g.drawLine ({ area.getTopLeft(), area.getBottomRight() }, 2.3f);
    g.fillRect (area.withSizeKeepingCentre (area.getWidth() * 0.3f, area.getHeight() * 0.2f));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 17.0f, juce::Font::plain));
    g.drawText ("whole pages", area.toNearestInt(), juce::Justification::centred, true);

    // Cleared on creation, so apart from the two pixels set below it is transparent. Scaled by 5.3
    // and then moved, it covers about 48 x 37 pixels from (11, 4), which lies wholly outside the
    // one-pixel-wide image.
    juce::Image small (juce::Image::ARGB, 9, 7, true);
    small.setPixelAt (3, 3, juce::Colours::teal);
    small.setPixelAt (0, 6, juce::Colours::white.withAlpha (0.5f));
    g.drawImageTransformed (small, juce::AffineTransform::scale (5.3f).translated (11.0f, 4.0f));
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getFormat() != b.getFormat() || a.getBounds() != b.getBounds())
        return false;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);

    // Compares width times pixelStride bytes of each row and leaves out the padding at the row
    // ends, which may differ between the two images.
    for (int y = 0; y < da.height; ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (da.width * da.pixelStride)) != 0)
            return false;

    return true;
}
} // namespace

// Small and large, every format, widths whose rows need padding: cleared as
// made, drawn into by the renderer to the same pixels as the framework's own
// images, read and written through a part of the image, copied whole.
TEST (WholePageImageType, DrawsAndCopiesAsTheFrameworksOwnImagesDo)
{
    struct Case { juce::Image::PixelFormat format; int width, height; };
    const Case cases[] = {
        { juce::Image::ARGB, 37, 21 },          // too small for pages of its own
        { juce::Image::ARGB, 1031, 517 },
        { juce::Image::RGB, 1001, 703 },        // rows of 3003 bytes, padded
        { juce::Image::SingleChannel, 1025, 1029 },
        { juce::Image::SingleChannel, 1, 1 << 20 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + ", format " + juce::String ((int) c.format));

        auto image = WholePageImageType::make (c.format, c.width, c.height);
        juce::Image reference (c.format, c.width, c.height, true);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getFormat(), c.format);
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_TRUE (samePixels (image, reference)) << "made clear";

        // Counts pixel bytes without row padding: 37 x 21 ARGB gives 3108, 1001 x 703 RGB gives
        // 2111109. From smallestBytes upwards the image must report this type, and below it
        // another one.
        const auto bytes = (std::size_t) c.width * (std::size_t) c.height * (std::size_t) (c.format == juce::Image::ARGB ? 4 : (c.format == juce::Image::RGB ? 3 : 1));
        EXPECT_EQ (image.getPixelData()->createType()->getTypeID() == WholePageImageType().getTypeID(),
                   bytes >= WholePageImageType::smallestBytes);

        drawInto (image);
        drawInto (reference);
        EXPECT_TRUE (samePixels (image, reference)) << "drawn";

        {
            // A strip one row high: for 1031 x 517 it starts at (343, 258) and is 257 wide. jmax
            // matters for the one-pixel-wide image, where 1 / 4 would give an empty strip.
            const auto part = juce::Rectangle<int> (c.width / 3, c.height / 2, juce::jmax (1, c.width / 4), 1);
            juce::Image::BitmapData a (image, part.getX(), part.getY(), part.getWidth(), part.getHeight(), juce::Image::BitmapData::readWrite);
            juce::Image::BitmapData b (reference, part.getX(), part.getY(), part.getWidth(), part.getHeight(), juce::Image::BitmapData::readWrite);
            EXPECT_EQ (std::memcmp (a.getLinePointer (0), b.getLinePointer (0), (size_t) (a.width * a.pixelStride)), 0);
            a.setPixelColour (0, 0, juce::Colours::orange);
            b.setPixelColour (0, 0, juce::Colours::orange);
        }

        EXPECT_TRUE (samePixels (image, reference)) << "written through a part";

        const auto copy = image.createCopy();
        EXPECT_NE (copy.getPixelData(), image.getPixelData());
        EXPECT_TRUE (samePixels (copy, reference)) << "copied";
        // Only the original is cleared; the reference still holds the pixels the copy must have
        // kept.
        image.clear (image.getBounds());
        EXPECT_TRUE (samePixels (copy, reference)) << "the copy keeps its own pixels";
    }
}
