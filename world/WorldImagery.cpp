/*
 * Turns downloaded pictures into a sun image and a rain frame, and reads rain strength back out of
 * such a frame. Both downloads take the same path: a feed's base address plus a fixed path goes
 * through httpGet, and the answer through decodeFeedImage with a size limit. The rain tiles are
 * requested one after another and pasted into a single frame. Sampling relies on that frame
 * covering the whole Web-Mercator world, north at the top and longitude -180 at the left.
 */
#include "world/WorldImagery.h"

#include "world/FeedTable.h"
#include "world/FeedImage.h"
#include "world/HttpGet.h"
#include "world/WebMercator.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int tileSize = rainFrameSize / 2;
constexpr int requestTimeoutMs = 15000;
constexpr double pi = 3.141592653589793;

// The services send a 512-pixel sun and 256-pixel tiles; an answer whose
// header claims more than twice that is refused before it is decoded.
constexpr int sunImageSize = 512;

// The pixel of a frame coordinate: truncated, then held inside the frame.
int pixelIndex (double position, int size)
{
    // The clamp as a double comes first because casting a value outside int's range is undefined.
    // With size 512, a position of 512.0 (longitude 180) ends at 511.
    return std::clamp ((int) std::clamp (position, -1.0, (double) size), 0, size - 1);
}
} // namespace

juce::Image fetchSunImage()
{
    return decodeFeedImage (httpGet (FeedTable::baseAddress (FeedTable::sunPhoto) + sunImagePath, requestTimeoutMs),
                            2 * sunImageSize);
}

RainMap fetchRainMap (std::int64_t nowMs)
{
    juce::Image frame (juce::Image::ARGB, rainFrameSize, rainFrameSize, true, juce::SoftwareImageType());
    bool drawn = false;

    {
        // The inner scope ends the Graphics before the frame is handed on, so its drawing is
        // finished by then.
        juce::Graphics g (frame);
        const auto base = FeedTable::baseAddress (FeedTable::globalRain) + rainTilePath;

        for (int col = 0; col < 2; ++col)
        {
            for (int row = 0; row < 2; ++row)
            {
                const auto tile = decodeFeedImage (httpGet (base + juce::String (row) + "/" + juce::String (col) + ".png",
                                                            requestTimeoutMs),
                                                   2 * tileSize);

                if (tile.isValid())
                {
                    // Drawn unscaled, so column 1, row 0 starts at (256, 0), the north-east
                    // quadrant.
                    g.drawImageAt (tile, tileSize * col, tileSize * row);
                    drawn = true;
                }
            }
        }
    }

    RainMap map;

    if (drawn)
    {
        map.valid = true;
        map.frames.push_back (frame);
        map.frameTimesMs.push_back (nowMs);
    }

    return map;
}

float rainInFrame (const juce::Image& frame, double latitude, double longitude)
{
    if (! frame.isValid() || ! std::isfinite (latitude) || ! std::isfinite (longitude))
        return 0.0f;

    const int w = frame.getWidth(), h = frame.getHeight();
    const int cx = pixelIndex ((longitude + 180.0) / 360.0 * w, w);
    // Rows grow southwards, hence pi minus the ordinate: the equator falls at 256 of 512, latitude
    // 85 in row 0.
    const int cy = pixelIndex ((pi - mercatorY (latitude)) / (2.0 * pi) * h, h);

    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);
    double strongest = 0.0;

    // No wrap across the date line: near an edge the edge pixels count again.
    for (int y = cy - 2; y <= cy + 2; ++y)
    {
        for (int x = cx - 2; x <= cx + 2; ++x)
        {
            const auto c = pixels.getPixelColour (std::clamp (x, 0, w - 1), std::clamp (y, 0, h - 1));
            const int brightest = std::max ({ c.getRed(), c.getGreen(), c.getBlue() });
            // An opaque pixel with brightest channel 51 gives 0.35 + 0.13 = 0.48, returned as
            // about 0.67; a fully transparent one gives 0.
            const double value = (c.getAlpha() / 255.0) * (0.35 + 0.65 * brightest / 255.0);
            strongest = std::max (strongest, value);
        }
    }

    return (float) std::clamp (1.4 * strongest, 0.0, 1.0);
}
