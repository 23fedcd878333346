#include "views/MapNightSide.h"

#include <cmath>
#include <cstring>

#include "toolkit/Theme.h"
#include "views/MapStrip.h"
#include "world/SkyDerivations.h"

// The hatching fillHatched draws over the whole strip (lines at 45 degrees,
// 4 apart, 0.55 wide), as a mask of w x h pixels. Lines at 45 degrees cover
// a pixel by as much as they cover the pixel one down and one to the left,
// so every row of the mask is the one above it moved one pixel: one row
// as long as a row and a column together is drawn (the same lines), and
// each row of the mask is a piece of it. (The renderer places the lines
// alike to within a level of 255 at a few edge pixels.)
juce::Image MapNightSide::makeHatch (int w, int h, float scale, juce::Point<float> shift, int stripWidth, int stripHeight)
{
    const float width = (float) juce::jmax (1, stripWidth), height = (float) juce::jmax (1, stripHeight);

    // The lines of fillHatched over the strip: through the strip's centre c,
    // offsets t = -d, -d + 4 ... along the normal n, turned 45 degrees.
    const double d = std::hypot ((double) width, (double) height);
    const double cx = 0.5 * width, cy = 0.5 * height;
    const double c45 = std::cos (juce::MathConstants<double>::pi / 4.0);
    constexpr double spacing = 4.0;
    const int lineCount = (int) std::floor (2.0 * d / spacing);

    juce::Image row (juce::Image::ARGB, w + h, 1, true, juce::SoftwareImageType());
    {
        juce::Graphics g (row);
        g.addTransform (juce::AffineTransform::scale (scale).translated (shift));
        g.setColour (juce::Colours::white);

        // As long as fillHatched makes them (longer, their ends would lose
        // the precision that places them), unless the row, which reaches a
        // strip's height beyond its right edge, needs more: only for a strip
        // narrower than about a third of its height.
        const double reach = juce::jmax (d, ((double) width + 3.0 * (double) height) / (2.0 * std::sqrt (2.0)) + 2.0);
        juce::Path lines;
        int inPath = 0;

        for (int i = 0; i <= lineCount; ++i)
        {
            const double t = -d + (double) i * spacing;
            const double x = cx + c45 * t, y = cy + c45 * t; // on the line, across from the centre
            lines.addLineSegment ({ (float) (x - c45 * reach), (float) (y + c45 * reach),
                                    (float) (x + c45 * reach), (float) (y - c45 * reach) }, 0.55f);

            if (++inPath == 8)
            {
                g.fillPath (lines);
                lines.clear();
                inPath = 0;
            }
        }

        if (inPath > 0)
            g.fillPath (lines);
    }

    juce::Image mask (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    const juce::Image::BitmapData from (row, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (mask, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
        std::memcpy (to.getLinePointer (y), from.getPixelPointer (y, 0), (size_t) w * (size_t) from.pixelStride);

    return mask;
}

void MapNightSide::draw (juce::Graphics& g, std::int64_t momentUtcMs, int width, int height, juce::Point<float> shift)
{
    double declination = 0.0, subsolarLongitude = 0.0;
    sunDeclinationAndHourAngle (momentUtcMs, declination, subsolarLongitude);

    const auto region = MapStrip::makeNightRegion (declination, subsolarLongitude, (float) width, (float) height);
    const auto ink = getPalette()[3];

    // The hatching over the whole strip is the same for every moment and
    // theme: drawn once per size and pixel density as a mask, then filled
    // with the ink through it wherever the night lies.
    // (It is drawn into the night layer, which was given its scale and shift
    // before it is drawn; the strip itself is not asked, since the drawing
    // may run on the paint helper.)
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::jmax (1, (int) std::ceil ((float) width * scale + shift.x));
    const int h = juce::jmax (1, (int) std::ceil ((float) height * scale + shift.y));

    if (hatch.getWidth() != w || hatch.getHeight() != h || hatchScale != scale || hatchShift != shift)
    {
        hatch = makeHatch (w, h, scale, shift, width, height);
        hatchScale = scale;
        hatchShift = shift;
    }

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (region);
        g.setColour (ink.withAlpha ((juce::uint8) 107));
        g.drawImageTransformed (hatch, juce::AffineTransform::translation (-shift).scaled (1.0f / scale), true);
    }

    g.setColour (ink);
    g.strokePath (region, juce::PathStrokeType (0.9f));
}
