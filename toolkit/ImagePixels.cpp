#include "toolkit/ImagePixels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "toolkit/SoftwareBlit.h"

namespace
{
// What the renderer does with each run of a path's edge table when it fills
// it with a solid colour (not replacing), with the long runs blended by
// blendRun: the same pixels to the bit.
template <typename Pixel>
struct SolidRuns
{
    juce::Image::BitmapData& pixels;
    juce::PixelARGB colour;
    Pixel* line = nullptr;

    void setEdgeTableYPos (int y) noexcept { line = reinterpret_cast<Pixel*> (pixels.getLinePointer (y)); }
    void handleEdgeTablePixel (int x, int alpha) const noexcept { line[x].blend (colour, (juce::uint32) alpha); }
    void handleEdgeTablePixelFull (int x) const noexcept { line[x].blend (colour); }
    void handleEdgeTableLine (int x, int width, int alpha) const noexcept { run (x, width, alpha); }
    void handleEdgeTableLineFull (int x, int width) const noexcept { run (x, width, 255); }

    void run (int x, int width, int alpha) const noexcept
    {
        auto p = colour;
        p.multiplyAlpha (alpha);

        if (p.getAlpha() >= 0xff)
        {
            for (int i = x; i < x + width; ++i)
                line[i].set (p);
        }
        else if constexpr (std::is_same_v<Pixel, juce::PixelARGB>)
        {
            blendRun (reinterpret_cast<juce::uint32*> (line + x), width, p.getNativeARGB());
        }
        else
        {
            for (int i = x; i < x + width; ++i)
                line[i].blend (p);
        }
    }
};

// layThroughMask over pixels of one kind.
template <typename Pixel>
void layLines (juce::Image::BitmapData& target, const juce::Image::BitmapData& mask, juce::Colour ground, juce::Colour ink)
{
    jassert (target.pixelStride == (int) sizeof (Pixel));
    const auto scaled = inkAtCoverages (ink);
    std::array<Pixel, 256> laid;

    for (size_t alpha = 0; alpha < laid.size(); ++alpha)
    {
        laid[alpha].set (ground.getPixelARGB());

        if (alpha != 0)
            laid[alpha].blend (scaled[alpha]);
    }

    // (Most of the mask is empty: eight empty pixels at a time take the
    // ground.)
    const auto empty = laid[0];

    for (int y = 0; y < target.height; ++y)
    {
        auto* line = reinterpret_cast<Pixel*> (target.getLinePointer (y));
        const auto* cover = mask.getLinePointer (y);
        int x = 0;

        for (; x + 8 <= target.width; x += 8)
        {
            std::uint64_t eight;
            std::memcpy (&eight, cover + x, sizeof (eight));

            if (eight == 0)
            {
                std::fill (line + x, line + x + 8, empty);
                continue;
            }

            for (int i = 0; i < 8; ++i)
                line[x + i] = laid[cover[x + i]];
        }

        for (; x < target.width; ++x)
            line[x] = laid[cover[x]];
    }
}

// inkThroughMask over pixels of one kind, within the area of the image the
// mask covers.
template <typename Pixel>
void inkLines (juce::Image::BitmapData& target, const juce::Image::BitmapData& mask, juce::Rectangle<int> area,
               juce::Point<int> origin, juce::Colour ink, float opacity)
{
    jassert (target.pixelStride == (int) sizeof (Pixel));
    const auto scaled = inkAtCoverages (ink, opacity);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        auto* line = reinterpret_cast<Pixel*> (target.getLinePointer (y));
        const auto* cover = mask.getLinePointer (y - origin.y) - origin.x; // indexed by the image's x
        int x = area.getX();

        while (x < area.getRight())
        {
            if (x + 8 <= area.getRight())
            {
                std::uint64_t eight;
                std::memcpy (&eight, cover + x, sizeof (eight));

                if (eight == 0)
                {
                    x += 8;
                    continue;
                }

                if constexpr (std::is_same_v<Pixel, juce::PixelARGB>)
                {
                    juce::uint32 inks[8];

                    for (int i = 0; i < 8; ++i)
                        inks[i] = scaled[cover[x + i]].getNativeARGB();

                    blendPixels (reinterpret_cast<juce::uint32*> (line + x), inks, 8);
                    x += 8;
                    continue;
                }
            }

            if (const auto alpha = cover[x]; alpha != 0)
                line[x].blend (scaled[alpha]);

            ++x;
        }
    }
}
} // namespace

void copyPixels (const juce::Image& from, juce::Image& to)
{
    const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (to, juce::Image::BitmapData::writeOnly);
    const auto rowBytes = (size_t) (source.width * source.pixelStride);

    for (int y = 0; y < source.height; ++y)
        std::memcpy (target.getLinePointer (y), source.getLinePointer (y), rowBytes);
}

void clearPixels (juce::Image& image)
{
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto rowBytes = (size_t) (pixels.width * pixels.pixelStride);

    for (int y = 0; y < pixels.height; ++y)
        std::memset (pixels.getLinePointer (y), 0, rowBytes);
}

std::vector<std::pair<int, int>> clearPixelsOutside (juce::Image& image, const juce::RectangleList<int>& clip,
                                                     juce::Rectangle<float> fill, const juce::AffineTransform& transform)
{
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto filled = fill.transformedBy (transform);
    const int stride = pixels.pixelStride;

    std::vector<std::pair<int, int>> kept ((size_t) pixels.height, { 0, 0 });

    for (const auto& band : clip)
    {
        const auto whole = band.toFloat().transformedBy (transform).getIntersection (filled);
        const int left = (int) std::ceil (whole.getX()) + 1, right = (int) std::floor (whole.getRight()) - 1;
        const int top = juce::jmax (0, (int) std::ceil (whole.getY()) + 1);
        const int bottom = juce::jmin (pixels.height, (int) std::floor (whole.getBottom()) - 1);
        const int from = juce::jmax (0, left), to = juce::jmin (pixels.width, right);

        if (to <= from)
            continue;

        for (int y = top; y < bottom; ++y)
        {
            // (Two stretches that meet are kept together; else the wider.)
            auto& span = kept[(size_t) y];
            const bool meet = span.second > span.first && from <= span.second && to >= span.first;

            if (meet)
                span = { juce::jmin (span.first, from), juce::jmax (span.second, to) };
            else if (to - from > span.second - span.first)
                span = { from, to };
        }
    }

    for (int y = 0; y < pixels.height; ++y)
    {
        auto* line = pixels.getLinePointer (y);
        const auto span = kept[(size_t) y];

        if (span.second <= span.first)
        {
            std::memset (line, 0, (size_t) (pixels.width * stride));
            continue;
        }

        std::memset (line, 0, (size_t) (span.first * stride));
        std::memset (line + span.second * stride, 0, (size_t) ((pixels.width - span.second) * stride));
    }

    return kept;
}

void blendPixelsWithin (std::initializer_list<const juce::Image*> layers, juce::Image& to, juce::Point<float> centre,
                        float radius)
{
    juce::Image::BitmapData target (to, juce::Image::BitmapData::readWrite);
    std::array<const juce::uint8*, 2> sources {};
    std::array<int, 2> lineStrides {};
    size_t count = 0;
    jassert (layers.size() <= sources.size());

    for (const auto* layer : layers)
    {
        const juce::Image::BitmapData source (*layer, juce::Image::BitmapData::readOnly);
        jassert (source.pixelFormat == juce::Image::ARGB && target.pixelFormat == juce::Image::ARGB);
        jassert (source.width == target.width && source.height == target.height);
        sources[count] = source.data;
        lineStrides[count++] = source.lineStride;
    }

    forRunsWithin (target, centre, radius, [&] (int y, juce::uint32* out, int left, int right)
    {
        for (size_t k = 0; k < count; ++k)
            blendPixels (out + left, reinterpret_cast<const juce::uint32*> (sources[k] + y * lineStrides[k]) + left,
                         right - left);
    });
}

juce::RectangleList<int> circleCover (juce::Point<float> c, float radius, int bands)
{
    juce::RectangleList<int> cover;
    const float height = 2.0f * radius / (float) bands;

    for (int k = 0; k < bands; ++k)
    {
        const float top = -radius + (float) k * height, bottom = top + height;
        const float nearer = top <= 0.0f && bottom >= 0.0f ? 0.0f : juce::jmin (std::abs (top), std::abs (bottom));
        const float half = std::sqrt (juce::jmax (0.0f, radius * radius - nearer * nearer));
        const int left = (int) std::floor (c.x - half), right = (int) std::ceil (c.x + half);
        const int y0 = (int) std::floor (c.y + top), y1 = (int) std::ceil (c.y + bottom);
        cover.add ({ left, y0, right - left, y1 - y0 });
    }

    return cover;
}

void fillPathInto (juce::Image& image, const juce::Path& path, const juce::AffineTransform& transform, juce::Colour colour,
                   const juce::EdgeTable* clip)
{
    auto area = path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1)
                    .getIntersection (image.getBounds());

    if (clip != nullptr)
        area = area.getIntersection (clip->getMaximumBounds());

    if (area.isEmpty())
        return;

    juce::EdgeTable table (area, path, transform);

    if (clip != nullptr)
        table.clipToEdgeTable (*clip);

    if (table.isEmpty())
        return;

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    const auto fill = [&] (auto pixel)
    {
        using Pixel = std::remove_pointer_t<decltype (pixel)>;
        jassert (pixels.pixelStride == (int) sizeof (Pixel));
        SolidRuns<Pixel> runs { pixels, colour.getPixelARGB() };
        table.iterate (runs);
    };

    if (pixels.pixelFormat == juce::Image::ARGB)
        fill ((juce::PixelARGB*) nullptr);
    else if (pixels.pixelFormat == juce::Image::RGB)
        fill ((juce::PixelRGB*) nullptr);
    else
        fill ((juce::PixelAlpha*) nullptr);
}

juce::EdgeTable clipOfPath (const juce::Image& image, const juce::Path& path, const juce::AffineTransform& transform)
{
    juce::EdgeTable clip (juce::RectangleList<int> (image.getBounds()));
    clip.clipToEdgeTable (juce::EdgeTable (image.getBounds(), path, transform));
    return clip;
}

void hatchRingInto (juce::Image& image, const juce::AffineTransform& toPixels, const juce::EdgeTable* clip,
                    juce::Colour colour, juce::Point<float> c, double reach, float inner, float outer,
                    float spacing, float angleDegrees, float thickness)
{
    const double theta = juce::degreesToRadians ((double) angleDegrees);
    const juce::Point<double> across (std::cos (theta), std::sin (theta)); // from line to line
    const juce::Point<double> along (-std::sin (theta), std::cos (theta)); // along each line
    const double lineCount = std::floor (2.0 * reach / (double) spacing);
    const double rOut = (double) outer + 1.0;
    const double rIn = juce::jmax (0.0, (double) inner - 1.0);

    // Sixteen segments to a path, each path filled once: the quads that
    // Graphics::drawLine would fill one by one, in a sixteenth of the passes.
    // They are laid into the image as a Graphics with the transform and the
    // clip would lay them, over the rows and columns each path covers.
    juce::Path segments;
    int inPath = 0;

    auto segment = [&] (double t, double from, double to)
    {
        const auto base = juce::Point<double> ((double) c.x, (double) c.y) + across * t;
        segments.addLineSegment (juce::Line<double> (base + along * from, base + along * to).toFloat(), thickness);

        if (++inPath == 16)
        {
            fillPathInto (image, segments, toPixels, colour, clip);
            segments.clear();
            inPath = 0;
        }
    };

    for (int i = 0; i <= (int) lineCount; ++i)
    {
        const double t = -reach + (double) i * (double) spacing;

        if (std::abs (t) >= rOut)
            continue;

        const double far = std::sqrt (rOut * rOut - t * t);

        if (std::abs (t) >= rIn)
        {
            segment (t, -far, far);
            continue;
        }

        const double near = std::sqrt (rIn * rIn - t * t);
        segment (t, -far, -near);
        segment (t, near, far);
    }

    if (inPath > 0)
        fillPathInto (image, segments, toPixels, colour, clip);
}

std::array<juce::PixelARGB, 256> inkAtCoverages (juce::Colour ink, float opacity)
{
    std::array<juce::PixelARGB, 256> scaled;
    const auto extra = (juce::uint32) juce::Colours::black.withAlpha (opacity).getAlpha() + 1;

    for (juce::uint32 alpha = 0; alpha < 256; ++alpha)
    {
        juce::PixelARGB pixel (0, 0, 0, 0);

        if (alpha == 255)
            pixel = ink.getPixelARGB();
        else
            pixel.blend (ink.getPixelARGB(), alpha);

        if (extra < 0xfe)
        {
            juce::PixelARGB faded (0, 0, 0, 0);
            faded.blend (pixel, extra);
            pixel = faded;
        }

        scaled[alpha] = pixel;
    }

    return scaled;
}

void layThroughMask (juce::Image& image, const juce::Image& mask, juce::Colour ground, juce::Colour ink)
{
    const juce::Image::BitmapData cover (mask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (image, juce::Image::BitmapData::writeOnly);
    jassert (cover.width == target.width && cover.height == target.height && cover.pixelStride == 1);

    if (target.pixelFormat == juce::Image::RGB)
        layLines<juce::PixelRGB> (target, cover, ground, ink);
    else
        layLines<juce::PixelARGB> (target, cover, ground, ink);
}

void inkThroughMask (juce::Image& image, const juce::Image& mask, juce::Point<int> origin, juce::Colour ink,
                     float opacity)
{
    const juce::Image::BitmapData cover (mask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (image, juce::Image::BitmapData::readWrite);
    jassert (cover.pixelStride == 1);
    const auto area = juce::Rectangle<int> (cover.width, cover.height) + origin;

    if (const auto inside = area.getIntersection ({ target.width, target.height }); ! inside.isEmpty())
    {
        if (target.pixelFormat == juce::Image::RGB)
            inkLines<juce::PixelRGB> (target, cover, inside, origin, ink, opacity);
        else
            inkLines<juce::PixelARGB> (target, cover, inside, origin, ink, opacity);
    }
}

// The renderer takes each pixel's entry as the square root of its squared
// distance times a scale, rounded; that grows with the squared distance, so
// the least squared distance of each entry is found once (steps, a scratch
// of the caller's), and a walk out from the centre along each row moves on
// to the next entry where its squared distance reaches that: the same entry
// for every pixel, without a square root. Where the centre lies on a whole or
// half pixel the rows and columns on either side of it mirror each other, so
// each distance is worked out once for up to four pixels.
void blendRadialGradient (juce::Image& image, juce::ColourGradient gradient, juce::PixelARGB beneath,
                          std::vector<double>& steps, bool clearOutside)
{
    // The renderer takes each pixel's colour at its corner, the gradient's
    // points half a pixel up and to the left.
    const auto toCorner = juce::AffineTransform::translation (-0.5f, -0.5f);
    gradient.point1.applyTransform (toCorner);
    gradient.point2.applyTransform (toCorner);

    juce::HeapBlock<juce::PixelARGB> table;
    const int entries = gradient.createLookupTable ({}, table);
    const int last = entries - 1;

    for (int i = 0; i < entries; ++i)
    {
        auto blended = beneath;
        blended.blend (table[i]);
        table[i] = blended;
    }

    const double gx = gradient.point1.x, gy = gradient.point1.y;
    const auto diff = gradient.point1 - gradient.point2;
    const double maxDist = diff.x * diff.x + diff.y * diff.y;
    const double invScale = last / std::sqrt (maxDist);

    // steps[k] is the least squared distance whose entry is k or more
    // (steps[entries] lies past every distance): a search over the doubles'
    // bit patterns, which grow with the non-negative values they hold,
    // between two bounds about the distance where k begins.
    const auto entryOf = [invScale] (double x) { return juce::roundToInt (std::sqrt (x) * invScale); };
    const auto bitsOf = [] (double v) { std::uint64_t b; std::memcpy (&b, &v, sizeof b); return b; };
    const auto valueOf = [] (std::uint64_t b) { double v; std::memcpy (&v, &b, sizeof v); return v; };

    steps.assign ((size_t) entries + 1, 0.0);
    steps[(size_t) entries] = std::numeric_limits<double>::infinity();

    for (int k = 1; k < entries; ++k)
    {
        double guess = ((double) k - 0.5) / invScale;
        guess *= guess;
        double below = guess * (1.0 - 1.0e-9), above = guess * (1.0 + 1.0e-9) + std::numeric_limits<double>::min();

        while (below > 0.0 && entryOf (below) >= k) // entryOf (0) is 0
            below *= 0.5;

        while (entryOf (above) < k)
            above *= 2.0;

        auto lo = bitsOf (below), hi = bitsOf (above); // entryOf (lo) < k <= entryOf (hi)

        while (hi - lo > 1)
        {
            const auto mid = lo + (hi - lo) / 2;

            if (entryOf (valueOf (mid)) >= k)
                hi = mid;
            else
                lo = mid;
        }

        steps[(size_t) k] = valueOf (hi);
    }

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    jassert (pixels.pixelFormat == juce::Image::ARGB);
    const int width = pixels.width, height = pixels.height;
    const double reach = std::sqrt (maxDist);
    const int top = juce::jmax (0, (int) std::floor (gy - reach) - 1);
    const int bottom = juce::jmin (height, (int) std::ceil (gy + reach) + 2);

    const bool rowsMirror = 2.0 * gy == std::floor (2.0 * gy);
    const bool columnsMirror = 2.0 * gx == std::floor (2.0 * gx);
    const int mirrorY = (int) (2.0 * gy), mirrorX = (int) (2.0 * gx);

    // The run each row was given, for the clearing of the rest.
    std::vector<std::pair<int, int>> runs (clearOutside ? (size_t) height : 0u, { 0, 0 });

    for (int y = top; y < bottom; ++y)
    {
        const int twin = rowsMirror ? mirrorY - y : -1;

        // The lower of a pair of mirrored rows was drawn with the upper.
        if (twin >= top && twin < y)
            continue;

        double dy = y - gy;
        dy *= dy;

        if (dy >= maxDist)
            continue;

        // The run of the row inside the radius: the pixels either side of it
        // are tested too, and stay as they are.
        const double half = std::sqrt (maxDist - dy);
        const int left = juce::jmax (0, (int) std::floor (gx - half) - 1);
        const int right = juce::jmin (width, (int) std::ceil (gx + half) + 2);
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));

        // From a pixel away from the centre, one pixel at a time, while
        // inside the radius (the squared distance only grows on the way):
        // the pixel past the last one inside.
        const auto walk = [&] (int from, int to, int step)
        {
            int k = -1, px = from;

            for (; px != to; px += step)
            {
                double x = px - gx;
                x *= x;
                x += dy;

                if (! (x < maxDist))
                    break;

                if (k < 0)
                    k = (int) (std::upper_bound (steps.begin(), steps.end(), x) - steps.begin()) - 1;

                while (x >= steps[(size_t) k + 1])
                    ++k;

                line[px] = table[juce::jmin (last, k)];
            }

            return px;
        };

        const int centreColumn = juce::jlimit (left, right, (int) std::ceil (gx)); // the first column at or past the centre
        const int end = walk (centreColumn, right, 1);
        int first = centreColumn;

        // About a centre on a whole or half pixel the columns mirror each
        // other too (the same distance to the bit): the left part is the
        // right one turned round, where the radius rather than the image's
        // edge ended the right one.
        if (columnsMirror && end < right)
        {
            first = juce::jmax (left, mirrorX - end + 1);

            for (int px = centreColumn - 1; px >= first; --px)
                line[px] = line[mirrorX - px];
        }
        else
        {
            first = walk (centreColumn - 1, left - 1, -1) + 1;
        }

        if (end <= first)
            continue;

        if (clearOutside)
            runs[(size_t) y] = { first, end };

        if (twin != y && twin >= 0 && twin < height)
        {
            std::memcpy (pixels.getPixelPointer (first, twin), line + first, (size_t) (end - first) * sizeof (juce::PixelARGB));

            if (clearOutside)
                runs[(size_t) twin] = { first, end };
        }
    }

    if (clearOutside)
    {
        for (int y = 0; y < height; ++y)
        {
            const auto [first, end] = runs[(size_t) y];
            auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));

            if (end <= first)
            {
                std::memset (line, 0, (size_t) width * sizeof (juce::PixelARGB));
                continue;
            }

            std::memset (line, 0, (size_t) first * sizeof (juce::PixelARGB));
            std::memset (line + end, 0, (size_t) (width - end) * sizeof (juce::PixelARGB));
        }
    }
}
