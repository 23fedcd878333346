#include "views/MapAurora.h"

#include <algorithm>
#include <cmath>

#include "toolkit/DeviceImage.h"
#include "toolkit/DirtyArea.h"
#include "views/MapStrip.h"

namespace
{
constexpr double degrees = juce::MathConstants<double>::pi / 180.0;

double wrapLongitude (double lon) noexcept
{
    lon = std::fmod (lon + 180.0, 360.0);

    if (lon < 0.0)
        lon += 360.0;

    return lon - 180.0;
}

// The aurora oval at an angular radius round a pole: the points at that
// distance for bearings 0, 5 ... 360 degrees, a new piece wherever the line
// leaves one side of the map for the other.
juce::Path auroraOval (int width, int height, double poleLatDeg, double poleLonDeg, double radiusDeg)
{
    const double phi0 = poleLatDeg * degrees, lambda0 = poleLonDeg * degrees, rho = radiusDeg * degrees;
    const float halfWidth = 0.5f * (float) width;
    juce::Path oval;
    float lastX = 0.0f;

    for (int bearing = 0; bearing <= 360; bearing += 5)
    {
        const double theta = bearing * degrees;
        const double phi = std::asin (std::sin (phi0) * std::cos (rho) + std::cos (phi0) * std::sin (rho) * std::cos (theta));
        const double lambda = lambda0 + std::atan2 (std::sin (theta) * std::sin (rho) * std::cos (phi0),
                                                    std::cos (rho) - std::sin (phi) * std::sin (phi0));
        const float x = MapStrip::lonToX (wrapLongitude (lambda / degrees), (float) width);
        const float y = MapStrip::latToY (phi / degrees, (float) height);

        if (bearing == 0 || std::abs (x - lastX) > halfWidth)
            oval.startNewSubPath (x, y);
        else
            oval.lineTo (x, y);

        lastX = x;
    }

    return oval;
}
} // namespace

void MapAurora::update (float newKp, int newWidth, int newHeight, float newScale, juce::Point<float> newShift, juce::Colour newColour)
{
    if (newKp != kp || newWidth != width || newHeight != height)
    {
        *this = MapAurora();
        kp = newKp;
        width = newWidth;
        height = newHeight;

        if (kp >= 1.0f)
        {
            const double radius = 12.0 + 2.2 * kp;
            ovals[0] = auroraOval (width, height, MapStrip::northPoleLatDeg, MapStrip::northPoleLonDeg, radius);
            ovals[1] = auroraOval (width, height, MapStrip::southPoleLatDeg, MapStrip::southPoleLonDeg, radius);

            // Until the images are made: each oval's whole box.
            area = std::make_unique<DirtyArea> (12);
            const float reach = 0.5f * (kp + 5.0f) + 1.0f;

            for (int i = 0; i < 2; ++i)
            {
                bounds[i] = ovals[i].getBounds().expanded (reach);
                area->add (bounds[i]);
            }
        }
    }

    if (newScale > 0.0f && kp >= 1.0f && (newScale != scale || newColour.getARGB() != colour || newShift != shift))
    {
        scale = newScale;
        shift = newShift;
        colour = newColour.getARGB();
        area = std::make_unique<DirtyArea> (12);

        const juce::PathStrokeType wideStrokeType (kp + 5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        const juce::PathStrokeType thinStrokeType (1.2f + 0.3f * kp, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

        for (int i = 0; i < 2; ++i)
        {
            // As Graphics::strokePath makes the strokes, for the pixel density.
            juce::Path wideStroke, thinStroke;
            wideStrokeType.createStrokedPath (wideStroke, ovals[i], {}, scale);
            thinStrokeType.createStrokedPath (thinStroke, ovals[i], {}, scale);

            const auto device = wideStroke.getBounds().transformedBy (juce::AffineTransform::scale (scale).translated (shift))
                                    .getSmallestIntegerContainer().expanded (1);
            origin[i] = device.getPosition();

            for (auto [image, stroke] : { std::pair<juce::Image*, juce::Path*> { &wide[i], &wideStroke },
                                           std::pair<juce::Image*, juce::Path*> { &thin[i], &thinStroke } })
            {
                *image = juce::Image (juce::Image::ARGB, juce::jmax (1, device.getWidth()), juce::jmax (1, device.getHeight()), true,
                                      juce::SoftwareImageType());
                juce::Graphics g (*image);
                g.addTransform (juce::AffineTransform::scale (scale).translated (shift - device.getPosition().toFloat()));
                g.setColour (newColour);
                g.fillPath (*stroke);
            }

            // The stretches of each row that either stroke covers (a gap of
            // a few clear pixels kept inside a stretch).
            {
                const juce::Image::BitmapData widePixels (wide[i], juce::Image::BitmapData::readOnly);
                const juce::Image::BitmapData thinPixels (thin[i], juce::Image::BitmapData::readOnly);
                auto& rows = rowRuns[i];
                auto& stretches = runs[i];
                rows.assign ((std::size_t) widePixels.height + 1, 0);
                stretches.clear();

                for (int y = 0; y < widePixels.height; ++y)
                {
                    rows[(std::size_t) y] = (int) stretches.size();
                    const auto* wideLine = reinterpret_cast<const juce::PixelARGB*> (widePixels.getLinePointer (y));
                    const auto* thinLine = reinterpret_cast<const juce::PixelARGB*> (thinPixels.getLinePointer (y));
                    int start = -1, end = -1;

                    for (int x = 0; x < widePixels.width; ++x)
                        if (wideLine[x].getAlpha() != 0 || thinLine[x].getAlpha() != 0)
                        {
                            if (start >= 0 && x - end > 4)
                            {
                                stretches.push_back ({ start, end });
                                start = -1;
                            }

                            if (start < 0)
                                start = x;

                            end = x + 1;
                        }

                    if (start >= 0)
                        stretches.push_back ({ start, end });
                }

                rows.back() = (int) stretches.size();
            }

            // The columns of the wide stroke: in each, the rows it covers.
            const juce::Image::BitmapData pixels (wide[i], juce::Image::BitmapData::readOnly);
            constexpr int columns = 16;
            const int columnWidth = juce::jmax (1, (pixels.width + columns - 1) / columns);
            int tops[columns], bottoms[columns];
            std::fill (std::begin (tops), std::end (tops), pixels.height);
            std::fill (std::begin (bottoms), std::end (bottoms), -1);

            for (int y = 0; y < pixels.height; ++y)
            {
                const auto* line = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));

                for (int x = 0; x < pixels.width; ++x)
                    if (line[x].getAlpha() != 0)
                    {
                        const int column = juce::jmin (columns - 1, x / columnWidth);
                        tops[column] = juce::jmin (tops[column], y);
                        bottoms[column] = juce::jmax (bottoms[column], y);
                    }
            }

            for (int column = 0; column < columns; ++column)
                if (bottoms[column] >= tops[column])
                    area->add (juce::Rectangle<float> ((float) (device.getX() + column * columnWidth),
                                                       (float) (device.getY() + tops[column]), (float) columnWidth,
                                                       (float) (bottoms[column] - tops[column] + 1))
                                   .transformedBy (juce::AffineTransform::translation (-shift).scaled (1.0f / scale)));

            bounds[i] = device.toFloat().transformedBy (juce::AffineTransform::translation (-shift).scaled (1.0f / scale));
        }

        area->consolidate();
    }
}

std::pair<juce::uint8, juce::uint8> MapAurora::alphasAt (float shownKp, float clock, juce::Colour ink)
{
    if (shownKp < 1.0f)
        return { 0, 0 };

    const float strength = 0.1f + 0.055f * shownKp;
    const float pulse = 0.8f + 0.2f * std::sin (1.7f * clock);
    return { ink.withAlpha (0.6f * strength * pulse).getAlpha(),
             ink.withAlpha (std::min (1.6f * strength * pulse, 1.0f)).getAlpha() };
}

void MapAurora::draw (juce::Graphics& g, float clock) const
{
    const auto clip = g.getClipBounds().toFloat();

    const float strength = 0.1f + 0.055f * kp;
    const float pulse = 0.8f + 0.2f * std::sin (1.7f * clock);

    // Each stroke's image at the strength the colour would have had.
    for (int i = 0; i < 2; ++i)
    {
        if (! clip.intersects (bounds[i]))
            continue;

        juce::Graphics::ScopedSaveState saved (g);
        g.setOpacity (0.6f * strength * pulse);
        drawDeviceImage (g, wide[i], scale, scale, origin[i].toFloat() - shift);
        g.setOpacity (std::min (1.6f * strength * pulse, 1.0f));
        drawDeviceImage (g, thin[i], scale, scale, origin[i].toFloat() - shift);
    }
}

void MapAurora::blendBeneath (juce::Image::BitmapData& out, const juce::Image::BitmapData& groundPixels,
                              const juce::Image::BitmapData& nightPixels, juce::Rectangle<int> device,
                              std::pair<juce::uint8, juce::uint8> alphas) const
{
    // The levels the renderer blends an image's pixels at for an opacity,
    // as a whole paint does: (255 * (alpha + 1)) >> 8 within a run of the
    // clip, alpha + 1 on the run's first pixel (the image's left edge,
    // which is clear, or the strip's).
    const auto [wideAlpha, thinAlpha] = alphas;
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
        const auto part = imageArea (i).getIntersection (device);

        if (part.isEmpty())
            continue;

        const auto at = origin[i];
        const juce::Image::BitmapData widePixels (wide[i], juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData thinPixels (thin[i], juce::Image::BitmapData::readOnly);
        const int firstColumn = juce::jmax (0, at.x);

        for (int y = part.getY(); y < part.getBottom(); ++y)
        {
            const int row = y - at.y;
            const auto* wideLine = reinterpret_cast<const juce::PixelARGB*> (widePixels.getLinePointer (row));
            const auto* thinLine = reinterpret_cast<const juce::PixelARGB*> (thinPixels.getLinePointer (row));
            auto* line = out.getLinePointer (y);

            for (int r = rowRuns[i][(std::size_t) row]; r < rowRuns[i][(std::size_t) row + 1]; ++r)
            {
                const auto run = runs[i][(std::size_t) r] + at.x;
                const int x0 = juce::jmax (run.getStart(), part.getX()), x1 = juce::jmin (run.getEnd(), part.getRight());

                for (int x = x0; x < x1; ++x)
                {
                    const auto& wideAt = wideLine[x - at.x];
                    const auto& thinAt = thinLine[x - at.x];

                    if (wideAt.getAlpha() == 0 && thinAt.getAlpha() == 0)
                        continue;

                    // The ground, the wide and the thin stroke over it,
                    // then the night side.
                    auto pixel = *reinterpret_cast<const juce::PixelRGB*> (groundPixels.getPixelPointer (x, y));
                    blendAt (pixel, wideAt, wideAlpha, x == firstColumn);
                    blendAt (pixel, thinAt, thinAlpha, x == firstColumn);
                    pixel.blend (*reinterpret_cast<const juce::PixelARGB*> (nightPixels.getPixelPointer (x, y)));
                    *reinterpret_cast<juce::PixelRGB*> (line + x * out.pixelStride) = pixel;
                }
            }
        }
    }
}
