/*
 * Strokes an aurora oval round each of two poles into images at the screen's density, then blends
 * them at a strength that pulses with a clock. update() has to come first: it makes the paths from
 * kp and the map's size, then the images, their origins and the runs of covered pixels. After that
 * there are two ways to paint. draw() goes through a Graphics, while blendBeneath() writes RGB
 * pixels directly, with alphas such as alphasAt() gives, and lays the strokes between the ground
 * and the night side.
 */
#include "views/MapAurora.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

#include "toolkit/DeviceImage.h"
#include "toolkit/DirtyArea.h"
#include "views/MapStrip.h"

namespace
{
constexpr double degrees = juce::MathConstants<double>::pi / 180.0;

// Gives -180 up to but not including 180. fmod keeps the sign of its first argument, hence the
// correction: -200 becomes -20, then 340, then 160.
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

    // The bearing of 360 repeats that of 0, so the ring closes by its last point. Closing the
    // sub-path instead would draw a line across the map wherever the oval is in pieces.
    for (int bearing = 0; bearing <= 360; bearing += 5)
    {
        const double theta = bearing * degrees;
        // The point reached on a sphere from the pole along a bearing. With the pole at latitude
        // 80 and a radius of 23, bearing 0 passes over the top: the sine of 103 degrees gives
        // latitude 77, and atan2 with a negative second argument turns the longitude by 180.
        const double phi = std::asin (std::sin (phi0) * std::cos (rho) + std::cos (phi0) * std::sin (rho) * std::cos (theta));
        const double lambda = lambda0 + std::atan2 (std::sin (theta) * std::sin (rho) * std::cos (phi0),
                                                    std::cos (rho) - std::sin (phi) * std::sin (phi0));
        const float x = MapStrip::lonToX (wrapLongitude (lambda / degrees), (float) width);
        const float y = MapStrip::latToY (phi / degrees, (float) height);

        // A step of more than half the map is taken as a wrap: on a map 1000 wide, going from x
        // 990 to 8 starts a new piece. At bearing 0 there is no last x to compare with.
        if (bearing == 0 || std::abs (x - lastX) > halfWidth)
            oval.startNewSubPath (x, y);
        else
            oval.lineTo (x, y);

        lastX = x;
    }

    return oval;
}

// Pixels of a stroke blended, as PixelRGB::blend blends one at a level (256:
// the pixel itself), over RGB pixels of three bytes in 16-bit lanes: each
// component c at the level l is (c l) >> 8, the destination's (d (256 - a)) >> 8
// for the scaled alpha a, their sum held to 255 (the same sums).
#if defined (__SSE2__)
inline __m128i blendLanes (__m128i destination, __m128i source, __m128i level) noexcept
{
    // The largest product, 255 * 256 = 65280, still fits 16 bits unsigned, which is why the shift
    // is the logical one. A component of 200 at level 128 becomes 100.
    const auto scaled = _mm_srli_epi16 (_mm_mullo_epi16 (source, level), 8);
    // Copies each pixel's fourth lane, its alpha, over all four of its lanes. A scaled alpha of
    // 100 leaves 156 for what is beneath, so 80 there becomes 48.
    const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (scaled, 0xff), 0xff);
    const auto inverse = _mm_sub_epi16 (_mm_set1_epi16 (256), alpha);
    const auto beneath = _mm_srli_epi16 (_mm_mullo_epi16 (destination, inverse), 8);
    return _mm_min_epi16 (_mm_add_epi16 (scaled, beneath), _mm_set1_epi16 (255));
}

// Reads three bytes and no more, so the last pixel of a row does not reach past the row's end as a
// four-byte load would.
inline juce::uint32 rgbAt (const juce::uint8* p) noexcept
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16);
}
#endif

// A run of n pixels of an oval laid over the ground and under the night side
// at the two strokes' levels; a pixel neither stroke covers is left as it is.
void layOvalPixels (juce::uint8* out, const juce::uint8* ground, const juce::uint32* wide, const juce::uint32* thin,
                    const juce::uint32* night, int n, int wideLevel, int thinLevel) noexcept
{
    static_assert (juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2
                       && juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexA == 3,
                   "pixels in memory as b g r (a)");
    int i = 0;

   #if defined (__SSE2__)
    const auto zero = _mm_setzero_si128();
    // A level of 0 makes the scaled source and its alpha 0, so the blend multiplies what is
    // beneath by 256 and shifts it back unchanged.
    const auto wideLevels = _mm_set1_epi16 ((short) wideLevel), thinLevels = _mm_set1_epi16 ((short) thinLevel);
    const auto full = _mm_set1_epi16 (256);

    for (; i + 2 <= n; i += 2)
    {
        // The top byte of the four values together is 0 just when all four alphas are, so a clear
        // pair is skipped before any blending.
        if ((wide[i] | wide[i + 1] | thin[i] | thin[i + 1]) >> 24 == 0)
            continue;

        // Two ground pixels widened to 16 bits, one in each half of the register. Their fourth
        // lanes start at 0 and are never written out.
        auto pixels = _mm_unpacklo_epi8 (_mm_set_epi32 (0, 0, (int) rgbAt (ground + 3 * i + 3), (int) rgbAt (ground + 3 * i)), zero);
        pixels = blendLanes (pixels, _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (wide + i)), zero), wideLevels);
        pixels = blendLanes (pixels, _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (thin + i)), zero), thinLevels);
        // The night side goes on last and at full level, so it darkens the strokes as well as the
        // ground.
        pixels = blendLanes (pixels, _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (night + i)), zero), full);

        const auto bytes = _mm_packus_epi16 (pixels, pixels);
        const auto first = (juce::uint32) _mm_cvtsi128_si32 (bytes);
        const auto second = (juce::uint32) _mm_cvtsi128_si32 (_mm_srli_si128 (bytes, 4));

        for (int k = 0; k < 2; ++k)
        {
            // One pixel of the pair may be uncovered. Writing it would replace what out holds
            // there, so each is tested again on its own.
            if (((wide[i + k] | thin[i + k]) >> 24) == 0)
                continue;

            const auto laid = k == 0 ? first : second;
            auto* to = out + 3 * (i + k);
            to[0] = (juce::uint8) laid;
            to[1] = (juce::uint8) (laid >> 8);
            to[2] = (juce::uint8) (laid >> 16);
        }
    }
   #endif

    const auto blendAt = [] (juce::PixelRGB& pixel, juce::uint32 src, int level)
    {
        juce::PixelARGB p;
        std::memcpy (static_cast<void*> (&p), &src, sizeof (src));

        // 256 stands for the pixel as it is, the same meaning that full has in the vector code.
        if (level >= 256)
            pixel.blend (p);
        else
            pixel.blend (p, (juce::uint32) level);
    };

    // Carries on from where i stopped: the odd last pixel after the pairs, or the whole run where
    // SSE2 is not available.
    for (; i < n; ++i)
    {
        if (((wide[i] | thin[i]) >> 24) == 0)
            continue;

        // Works on a copy, so the ground stays as it was and out receives just the finished pixel.
        auto pixel = *reinterpret_cast<const juce::PixelRGB*> (ground + 3 * i);
        blendAt (pixel, wide[i], wideLevel);
        blendAt (pixel, thin[i], thinLevel);
        blendAt (pixel, night[i], 256);
        *reinterpret_cast<juce::PixelRGB*> (out + 3 * i) = pixel;
    }
}
} // namespace

// Defaulted here, where DirtyArea.h is included, so that the type area points to is complete when
// it is destroyed. update() uses the move assignment to start over.
MapAurora::MapAurora() = default;
MapAurora::~MapAurora() = default;
MapAurora::MapAurora (MapAurora&&) noexcept = default;
MapAurora& MapAurora::operator= (MapAurora&&) noexcept = default;

void MapAurora::update (float newKp, int newWidth, int newHeight, float newScale, juce::Point<float> newShift, juce::Colour newColour)
{
    // The first of two steps: a change of kp or size makes the ovals anew. Assigning a fresh
    // object also drops the old images and runs and puts the remembered scale, shift and colour
    // back to their defaults. Below kp 1 nothing more is made.
    if (newKp != kp || newWidth != width || newHeight != height)
    {
        *this = MapAurora();
        kp = newKp;
        width = newWidth;
        height = newHeight;

        if (kp >= 1.0f)
        {
            // In degrees: kp 5 gives 12 + 11 = 23.
            const double radius = 12.0 + 2.2 * kp;
            ovals[0] = auroraOval (width, height, MapStrip::northPoleLatDeg, MapStrip::northPoleLonDeg, radius);
            ovals[1] = auroraOval (width, height, MapStrip::southPoleLatDeg, MapStrip::southPoleLonDeg, radius);

            // Until the images are made: each oval's whole box.
            area = std::make_unique<DirtyArea> (12);
            // Half the wide stroke's width and one more: 6 for kp 5, whose wide stroke is 10
            // across.
            const float reach = 0.5f * (kp + 5.0f) + 1.0f;

            for (int i = 0; i < 2; ++i)
            {
                bounds[i] = ovals[i].getBounds().expanded (reach);
                area->add (bounds[i]);
            }
        }
    }

    // The second step depends on the screen and the colour, and keeps the ovals when just these
    // change. Without a positive scale it is left out, and the boxes from the first step stand.
    if (newScale > 0.0f && kp >= 1.0f && (newScale != scale || newColour.getARGB() != colour || newShift != shift))
    {
        scale = newScale;
        shift = newShift;
        colour = newColour.getARGB();
        // Starts empty again, since the slices added below take the place of the whole boxes.
        area = std::make_unique<DirtyArea> (12);

        const juce::PathStrokeType wideStrokeType (kp + 5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        const juce::PathStrokeType thinStrokeType (1.2f + 0.3f * kp, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

        for (int i = 0; i < 2; ++i)
        {
            // As Graphics::strokePath makes the strokes, for the pixel density.
            juce::Path wideStroke, thinStroke;
            wideStrokeType.createStrokedPath (wideStroke, ovals[i], {}, scale);
            thinStrokeType.createStrokedPath (thinStroke, ovals[i], {}, scale);

            // The wide stroke's box in device pixels, used for both images because the thin stroke
            // runs along the same line and is narrower. The pixel added all round keeps the
            // image's left edge clear, which blendBeneath() counts on.
            const auto device = wideStroke.getBounds().transformedBy (juce::AffineTransform::scale (scale).translated (shift))
                                    .getSmallestIntegerContainer().expanded (1);
            origin[i] = device.getPosition();

            for (auto [image, stroke] : { std::pair<juce::Image*, juce::Path*> { &wide[i], &wideStroke },
                                           std::pair<juce::Image*, juce::Path*> { &thin[i], &thinStroke } })
            {
                *image = juce::Image (juce::Image::ARGB, juce::jmax (1, device.getWidth()), juce::jmax (1, device.getHeight()), true,
                                      juce::SoftwareImageType());
                juce::Graphics g (*image);
                // The same mapping as for the box, moved back by its corner so that the stroke
                // starts at the image's own origin.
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
                // One entry more than there are rows: the stretches of row y are those from
                // rows[y] up to rows[y + 1]. Rows with 2, 0 and 1 stretches give 0, 2, 2, 3.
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
                            // end is one past the last covered pixel. With end at 13, a covered
                            // pixel at 17 joins the stretch, its gap being 4; one at 18 closes it
                            // and starts another.
                            if (start >= 0 && x - end > 4)
                            {
                                stretches.push_back ({ start, end });
                                start = -1;
                            }

                            if (start < 0)
                                start = x;

                            end = x + 1;
                        }

                    // A stretch still open at the end of the row has not been stored by the loop.
                    if (start >= 0)
                        stretches.push_back ({ start, end });
                }

                // Closes the last row, whose end is looked up like that of the others.
                rows.back() = (int) stretches.size();
            }

            // The columns of the wide stroke: in each, the rows it covers.
            const juce::Image::BitmapData pixels (wide[i], juce::Image::BitmapData::readOnly);
            constexpr int columns = 16;
            // Rounded up so that the columns reach the right edge: a width of 100 gives 7, and the
            // last pixel falls in column 14. Rounding down would leave pixels over.
            const int columnWidth = juce::jmax (1, (pixels.width + columns - 1) / columns);
            int tops[columns], bottoms[columns];
            // A top below the image and a bottom above it mark a column without covered pixels,
            // which the test before area->add() then passes over.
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

            // Sixteen slices follow the curve of the band more closely than one box could. Each is
            // taken back to the map's points by undoing the shift first and the scale after it,
            // the reverse of how the strokes were placed.
            for (int column = 0; column < columns; ++column)
                if (bottoms[column] >= tops[column])
                    area->add (juce::Rectangle<float> ((float) (device.getX() + column * columnWidth),
                                                       (float) (device.getY() + tops[column]), (float) columnWidth,
                                                       (float) (bottoms[column] - tops[column] + 1))
                                   .transformedBy (juce::AffineTransform::translation (-shift).scaled (1.0f / scale)));

            // Replaces the estimate of the first step with the exact area of the images, again in
            // the map's points; draw() tests the clip against it.
            bounds[i] = device.toFloat().transformedBy (juce::AffineTransform::translation (-shift).scaled (1.0f / scale));
        }

        area->consolidate();
    }
}

// At kp 5 the strength is 0.375, so at the height of the pulse the wide stroke has an opacity of
// 0.225 and the thin one 0.6, or alphas of 57 and 153. The pulse runs between 0.6 and 1. The alpha
// that ink came with is replaced and has no effect.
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

    // The same sums as in alphasAt(), there rounded to 8 bits. The two have to change together, or
    // the ovals would differ in strength between the two ways of painting.
    const float strength = 0.1f + 0.055f * kp;
    const float pulse = 0.8f + 0.2f * std::sin (1.7f * clock);

    // Each stroke's image at the strength the colour would have had.
    for (int i = 0; i < 2; ++i)
    {
        if (! clip.intersects (bounds[i]))
            continue;

        juce::Graphics::ScopedSaveState saved (g);
        g.setOpacity (0.6f * strength * pulse);
        // The origin counts from the grid's shifted corner, so the shift is taken off to place the
        // image under the current transform.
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
    // clip (from 254 on, the pixel itself: a level of 256), alpha + 1 on the
    // run's first pixel (the image's left edge, which is clear, or the
    // strip's). A level of 0 or a clear stroke pixel leaves the pixel as it
    // is.
    jassert (out.pixelStride == 3 && groundPixels.pixelStride == 3 && nightPixels.pixelStride == 4);
    const auto [wideAlpha, thinAlpha] = alphas;
    // An alpha of 153 gives (255 * 154) >> 8 = 153, and 154 on a first pixel. An alpha of 254
    // gives 254 and so becomes 256.
    const auto levelOf = [] (int alpha)
    {
        const int level = (255 * (alpha + 1)) >> 8;
        return alpha == 0 ? 0 : level < 0xfe ? level : 256;
    };
    const int wideLevel = levelOf (wideAlpha), thinLevel = levelOf (thinAlpha);
    const int wideFirst = wideAlpha == 0 ? 0 : wideAlpha + 1, thinFirst = thinAlpha == 0 ? 0 : thinAlpha + 1;

    for (int i = 0; i < 2; ++i)
    {
        // device is in the coordinates of out, the ground and the night side, which are all read
        // at the same x and y below. The strokes have their own corner, at.
        const auto part = imageArea (i).getIntersection (device);

        if (part.isEmpty())
            continue;

        const auto at = origin[i];
        const juce::Image::BitmapData widePixels (wide[i], juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData thinPixels (thin[i], juce::Image::BitmapData::readOnly);
        // The leftmost column a whole paint would touch: the image's own, or 0 when the image
        // starts left of the strip.
        const int firstColumn = juce::jmax (0, at.x);

        for (int y = part.getY(); y < part.getBottom(); ++y)
        {
            const int row = y - at.y;
            // Moved back by at.x so that the strokes can be indexed by the same x as the other
            // rows.
            const auto* wideLine = reinterpret_cast<const juce::uint32*> (widePixels.getLinePointer (row)) - at.x;
            const auto* thinLine = reinterpret_cast<const juce::uint32*> (thinPixels.getLinePointer (row)) - at.x;
            const auto* groundLine = groundPixels.getLinePointer (y);
            const auto* nightLine = reinterpret_cast<const juce::uint32*> (nightPixels.getLinePointer (y));
            auto* line = out.getLinePointer (y);

            for (int r = rowRuns[i][(std::size_t) row]; r < rowRuns[i][(std::size_t) row + 1]; ++r)
            {
                // From the image's columns to those of device: a run from 10 to 13 with at.x at -4
                // covers 6 to 9. It is then cut to the part being painted.
                const auto run = runs[i][(std::size_t) r] + at.x;
                int x = juce::jmax (run.getStart(), part.getX());
                const int x1 = juce::jmin (run.getEnd(), part.getRight());

                // The ground, the wide and the thin stroke over it, then
                // the night side.
                if (x == firstColumn && x < x1)
                {
                    // A repaint that starts further right never meets firstColumn, so its pixels
                    // get the levels a whole paint would give them and no seam shows.
                    layOvalPixels (line + x * out.pixelStride, groundLine + x * groundPixels.pixelStride, wideLine + x,
                                   thinLine + x, nightLine + x, 1, wideFirst, thinFirst);
                    ++x;
                }

                // The rest of the run, or all of it when it does not start at firstColumn. A run
                // outside the part has x at or past x1 and is skipped.
                if (x < x1)
                    layOvalPixels (line + x * out.pixelStride, groundLine + x * groundPixels.pixelStride, wideLine + x,
                                   thinLine + x, nightLine + x, x1 - x, wideLevel, thinLevel);
            }
        }
    }
}
