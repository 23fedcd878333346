#pragma once

#include <cstring>

#include <juce_graphics/juce_graphics.h>

// Pictures for the pixel tests: premultiplied pixels of every kind a layer
// holds, and a byte-for-byte comparison.
namespace pixelnoise
{
// Clear runs, opaque runs and translucent ones, over a background that is
// itself translucent; RGB images take the same colours made opaque.
inline juce::Image noiseImage (juce::Image::PixelFormat format, int w, int h, int seed)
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

// Every byte of every pixel the same (for pixels of four bytes, the fourth
// byte too).
inline bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    if (da.width != db.width || da.height != db.height || da.pixelStride != db.pixelStride)
        return false;

    for (int y = 0; y < da.height; ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (da.width * da.pixelStride)) != 0)
            return false;

    return true;
}
} // namespace pixelnoise
