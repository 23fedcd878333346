#include "views/SkyWheel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <type_traits>
#include <utility>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

#if defined (__x86_64__) && (defined (__GNUC__) || defined (__clang__))
 #include <immintrin.h>
 #define MERIDANE_WIDE_LANES 1
#endif

#include "engine/SkyWavetable.h"
#include "toolkit/DeviceImage.h"
#include "toolkit/DirtyArea.h"
#include "toolkit/FontCompat.h"
#include "toolkit/OnScreen.h"
#include "toolkit/PaintHelper.h"
#include "toolkit/SoftwareBlit.h"
#include "toolkit/Theme.h"
#include "toolkit/WholePageImageType.h"
#include "world/CivilDate.h"
#include "world/DegreeMath.h"

// The four looks of the sun disc (viewMode):
//   mode  disc content                        shade, hatch, aspects  ring over disc  procedural sun
//   0     photograph, else smooth texture     yes                    opaque          96 x 96, only without a photograph
//   1     dithered texture, pixelated         yes                    opaque          40 x 40 dithered
//   2     photograph, else smooth texture     no                     not drawn       96 x 96, only without a photograph
//   3     dithered texture lit by the wave    no                     translucent     40 x 40, the clock runs with the level

namespace
{
#ifdef MERIDANE_WIDE_LANES
// Whether the processor has AVX2, found once at start-up.
const bool wideLanes = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

// The smooth sun's stretch along a run of a row whose steps across all lie
// between two source columns, four pixels at a time: each pixel's sums as
// StretchedPixels works them out one at a time (the same float products and
// sums, none fused), the four packed together. Returns where it stopped.
// Two pixels' bytes as whole numbers, at two steps across.
__attribute__ ((target ("avx2"), always_inline)) inline __m256i stretchedPair (int a, int b, const float* bases,
                                                                             const float* across) noexcept
{
    const int sa = 4 * (a >> 8), sb = 4 * (b >> 8);
    const auto base = _mm256_set_m128 (_mm_loadu_ps (bases + sb), _mm_loadu_ps (bases + sa));
    const auto step = _mm256_set_m128 (_mm_loadu_ps (across + sb), _mm_loadu_ps (across + sa));
    const auto fraction = _mm256_set_m128 (_mm_set1_ps ((float) (b & 255)), _mm_set1_ps ((float) (a & 255)));
    return _mm256_cvttps_epi32 (_mm256_mul_ps (_mm256_add_ps (base, _mm256_mul_ps (fraction, step)),
                                               _mm256_set1_ps (1.0f / 65536.0f)));
}

__attribute__ ((target ("avx2"))) int stretchRunWide (juce::PixelARGB* row, const int* steps, int from, int to,
                                                     const float* bases, const float* across) noexcept
{
    const auto order = _mm256_setr_epi32 (0, 4, 1, 5, 2, 6, 3, 7);
    int i = from;

    for (; i + 4 <= to; i += 4)
    {
        // (Packed lane by lane: pixels 0 2 0 2 | 1 3 1 3, put in order.)
        const auto words = _mm256_packs_epi32 (stretchedPair (steps[i], steps[i + 1], bases, across),
                                               stretchedPair (steps[i + 2], steps[i + 3], bases, across));
        const auto pixels = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (_mm256_packus_epi16 (words, words), order));
        auto* out = row + i;
        const auto beneath = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (out));

        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (beneath, _mm_setzero_si128())) == 0xffff)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out), pixels);
            continue;
        }

        // Over anything else, each pixel blended as one at a time is.
        alignas (16) juce::uint32 laid[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (laid), pixels);

        for (int k = 0; k < 4; ++k)
        {
            if (out[k].getNativeARGB() == 0)
            {
                std::memcpy (static_cast<void*> (out + k), laid + k, 4);
            }
            else
            {
                juce::PixelARGB p;
                std::memcpy (static_cast<void*> (&p), laid + k, 4);
                out[k].blend (p);
            }
        }
    }

    return i;
}
#endif


// How far past its resting radius the disc's picture shows: its breathing
// and its antialiased edge, with half a pixel to spare.
constexpr float shownDiscReach = 0.6f + 1.0f + 0.5f;

constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float tickSeconds = 1.0f / 30.0f;
constexpr int particleRoom = 160;
// The side of the cells a frame repaints round the particles, in points.
constexpr int particleCell = 24;
// More areas or particle cells asked for than these (several frames before
// one paint) are painted in one go.
constexpr std::size_t mostAreasPaintedApart = 128;
constexpr std::size_t mostCellsPaintedApart = 1000;
// What one area painted apart costs the renderer besides its pixels, about:
// as many device pixels blitted.
constexpr double devicePixelsPerArea = 3000.0;

const char* const bodyGlyphs[SkyWheel::numBodies] = {
    "\xe2\x98\x89", // Sun
    "\xe2\x98\xbd", // Moon
    "\xe2\x98\xbf", // Mercury
    "\xe2\x99\x80", // Venus
    "\xe2\x99\x82", // Mars
    "\xe2\x99\x83", // Jupiter
    "\xe2\x99\x84", // Saturn
    "\xe2\x99\x85", // Uranus
    "\xe2\x99\x86", // Neptune
};

const char* const retrogradeSign = "\xe2\x84\x9e";
const char* const middleDot = "\xc2\xb7";

const char* const houseNumerals[12] = { "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII" };

// The 4 x 4 ordered-dither thresholds of the pixelated sun.
constexpr int bayer[4][4] = { { 0, 8, 2, 10 }, { 12, 4, 14, 6 }, { 3, 11, 1, 9 }, { 15, 7, 13, 5 } };

// A drive in 0..1; a missing (not finite) value counts as none.
float unit (float v)
{
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

juce::Rectangle<float> circleBounds (juce::Point<float> c, float r)
{
    return { c.x - r, c.y - r, 2.0f * r, 2.0f * r };
}

void strokeCircle (juce::Graphics& g, juce::Point<float> c, float r, float width)
{
    drawCircleWithinItsBounds (g, circleBounds (c, r), width);
}

juce::Rectangle<float> boxAround (juce::Point<float> c, float w, float h)
{
    return { c.x - w * 0.5f, c.y - h * 0.5f, w, h };
}

// Text that stays legible where it crosses hatching and rules: the letters
// are first set in the ground colour a pixel out in eight directions, which
// leaves a thin rim round each, then in the ink.
void drawWithHalo (juce::Graphics& g, const juce::GlyphArrangement& glyphs, juce::Colour ink, juce::Colour ground,
                   juce::AffineTransform placed = {})
{
    constexpr float rim = 1.1f;
    constexpr float diagonal = rim * 0.7071f;
    const juce::Point<float> offsets[] = { { rim, 0.0f }, { -rim, 0.0f }, { 0.0f, rim }, { 0.0f, -rim },
                                           { diagonal, diagonal }, { -diagonal, diagonal },
                                           { diagonal, -diagonal }, { -diagonal, -diagonal } };
    g.setColour (ground);

    for (auto o : offsets)
        glyphs.draw (g, juce::AffineTransform::translation (o.x, o.y).followedBy (placed));

    g.setColour (ink);
    glyphs.draw (g, placed);
}

// One image's pixels into another of the same size and format.
void copyPixels (const juce::Image& from, juce::Image& to)
{
    const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (to, juce::Image::BitmapData::writeOnly);
    const auto rowBytes = (size_t) (source.width * source.pixelStride);

    for (int y = 0; y < source.height; ++y)
        std::memcpy (target.getLinePointer (y), source.getLinePointer (y), rowBytes);
}

// Each row of an image's run within the circle about a centre given in its
// pixels (measured from the pixels' centres and rounded outwards), as
// blend (y, row, left, right).
template <typename Blend>
void forRunsWithin (juce::Image::BitmapData& target, juce::Point<float> centre, float radius, Blend&& blend)
{
    const int top = juce::jmax (0, (int) std::floor (centre.y - radius));
    const int bottom = juce::jmin (target.height, (int) std::ceil (centre.y + radius) + 1);

    for (int y = top; y < bottom; ++y)
    {
        const float dy = juce::jmax (0.0f, std::abs ((float) y + 0.5f - centre.y) - 0.5f);

        if (dy > radius)
            continue;

        const float half = std::sqrt (radius * radius - dy * dy);
        const int left = juce::jmax (0, (int) std::floor (centre.x - half) - 1);
        const int right = juce::jmin (target.width, (int) std::ceil (centre.x + half) + 1);

        if (right > left)
            blend (y, reinterpret_cast<juce::uint32*> (target.getLinePointer (y)), left, right);
    }
}

// Layers' premultiplied pixels blended over another's of the same size, one
// after the other, each pixel as the renderer blends an image's pixel drawn
// at full opacity (the same sums and the same rounding), within the circle
// about a centre given in the layers' pixels only. Each row of the target
// takes all the layers while it is at hand.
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

// Every pixel of an image made clear: the rows' bytes set to zero (what
// Image::clear does through a renderer, pixel by pixel).
void clearPixels (juce::Image& image)
{
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto rowBytes = (size_t) (pixels.width * pixels.pixelStride);

    for (int y = 0; y < pixels.height; ++y)
        std::memset (pixels.getLinePointer (y), 0, rowBytes);
}

// An image's pixels cleared but for those a fill of the rectangle under the
// transform, clipped to the rectangles given, covers whole (a pixel short of
// their edges all round, so that every pixel the fill covers in part or not
// at all is cleared). The rectangles lie one above another, each about the
// same middle column.
// Returns the stretch of each row kept (none where second <= first).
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

// A path filled with a solid colour into an image through a transform, as a
// Graphics on the image with that transform (and, where one is given, a clip
// to the edge table the path that clip was cut to made) fills it. The edge
// table covers only the path's own rows and columns, where the renderer's
// covers the whole clip.
void fillPathInto (juce::Image& image, const juce::Path& path, const juce::AffineTransform& transform, juce::Colour colour,
                   const juce::EdgeTable* clip = nullptr)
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
        SolidRuns<std::remove_pointer_t<decltype (pixel)>> runs { pixels, colour.getPixelARGB() };
        table.iterate (runs);
    };

    if (pixels.pixelFormat == juce::Image::ARGB)
        fill ((juce::PixelARGB*) nullptr);
    else if (pixels.pixelFormat == juce::Image::RGB)
        fill ((juce::PixelRGB*) nullptr);
    else
        fill ((juce::PixelAlpha*) nullptr);
}

// The clip a Graphics on an image with a transform has once cut to a path.
juce::EdgeTable clipOfPath (const juce::Image& image, const juce::Path& path, const juce::AffineTransform& transform)
{
    juce::EdgeTable clip (juce::RectangleList<int> (image.getBounds()));
    clip.clipToEdgeTable (juce::EdgeTable (image.getBounds(), path, transform));
    return clip;
}

// 64-bit FNV-1a over the bytes of plain values.
struct Fnv1a
{
    std::uint64_t h = 14695981039346656037ull;

    template <typename T>
    void add (const T& value)
    {
        auto* bytes = reinterpret_cast<const unsigned char*> (&value);

        for (size_t i = 0; i < sizeof (T); ++i)
        {
            h ^= bytes[i];
            h *= 1099511628211ull;
        }
    }

    template <typename T, size_t n>
    void addAll (const T (&values)[n])
    {
        for (const auto& v : values)
            add (v);
    }
};


// Rows of rectangles in whole units that together cover a circle and little
// more: a clip held to them spares the renderer the square's empty corners.
// An ARGB image drawn under a transform with the renderer's bilinear
// resampling (its "medium" quality) into a clear ARGB image, the way a
// Graphics on the image draws it, but only over the pixels within a radius
// of a centre: the same edge table of the image's outline, the same spans,
// stepped through the inverse transform in 1/256 pixel the way the
// renderer steps them, and the same weights and rounding. The pixels
// outside the radius are left clear.
constexpr int maxStretchedWidth = 256;

class StretchedPixels
{
public:
    StretchedPixels (const juce::Image::BitmapData& destination, const juce::Image::BitmapData& source,
                     const juce::AffineTransform& transform, juce::Point<float> centre, float radius)
        : dest (destination), src (source), inverse (transform.inverted()), c (centre), radiusSquared (radius * radius),
          maxX (source.width - 1), maxY (source.height - 1)
    {
    }

    void setEdgeTableYPos (int y) noexcept
    {
        currentY = y;
        line = reinterpret_cast<juce::PixelARGB*> (dest.getLinePointer (y));

        // The columns of this row within the radius (at the pixels' centres).
        const float dy = (float) y + 0.5f - c.y;
        const float left = radiusSquared - dy * dy;

        if (left < 0.0f)
        {
            from = 1;
            to = 0;
        }
        else
        {
            const float half = std::sqrt (left);
            from = (int) std::floor (c.x - half - 0.5f);
            to = (int) std::ceil (c.x + half - 0.5f);
        }
    }

    // Each pixel the drawing lays made clear first: for an image whose other
    // pixels are clear already (it was cleared, and only a drawing of the
    // same shape laid pixels into it since), the same as drawing into it
    // cleared.
    bool clearFirst = false;

    void handleEdgeTablePixel (int x, int alphaLevel) noexcept
    {
        juce::PixelARGB p;

        if (span (&p, x, 1))
        {
            if (clearFirst)
                line[x].setARGB (0, 0, 0, 0);

            line[x].blend (p, (juce::uint32) (alphaLevel * extraAlpha) >> 8);
        }
    }

    void handleEdgeTablePixelFull (int x) noexcept
    {
        juce::PixelARGB p;

        if (span (&p, x, 1))
        {
            if (clearFirst)
                line[x].setARGB (0, 0, 0, 0);

            line[x].blend (p, (juce::uint32) extraAlpha);
        }
    }

    void handleEdgeTableLine (int x, int width, int alphaLevel) noexcept
    {
        if (x > to || x + width - 1 < from)
            return;

        if (clearFirst)
        {
            const int first = juce::jmax (x, from), last = juce::jmin (x + width - 1, to);
            std::memset (static_cast<void*> (line + first), 0, (size_t) (last - first + 1) * sizeof (juce::PixelARGB));
        }

        alphaLevel = (alphaLevel * extraAlpha) >> 8;
        const bool partial = alphaLevel < 0xfe;
        const bool level = start (x, width);
        const int hy = ys.n;
        const int sy = hy >> 8;

        // Along a row the source row stays the same: each source column's
        // two pixels are weighed down the column once, and each pixel takes
        // two of those sums across (the same products summed, so the same
        // rounding). Over a clear image an opaque pixel's blend is the pixel.
        if (level && ! partial && juce::isPositiveAndBelow (sy, maxY))
        {
            weighColumns (hy);

            // A span's steps across depend on where it starts and how long
            // it is, not on its row: the rows of the picture's square take
            // the same ones, worked out once.
            stepColumns (x, width);

            const int lo = juce::jmax (0, from - x), hi = juce::jmin (width, to - x + 1);
            const int* const steps = spanSteps.data();
            juce::PixelARGB* const row = line + x;
            int i = lo;

           #ifdef MERIDANE_WIDE_LANES
            // Four at a time over the columns between two source columns.
            if (wideLanes && hi > insideFrom)
            {
                for (; i < insideFrom; ++i)
                    drawOne (row + i, steps[i], hy);

                i = stretchRunWide (row, steps, i, juce::jmin (hi, insideTo), columnBases, columnSteps);
            }
           #endif

           #if defined (__SSE2__)
            // Two pixels at a time where both lie between two source
            // columns: each pixel's sums as below, packed together.
            for (; i + 2 <= hi; i += 2)
            {
                const int hx0 = steps[i], hx1 = steps[i + 1];
                const int sx0 = hx0 >> 8, sx1 = hx1 >> 8;

                if (! juce::isPositiveAndBelow (sx0, maxX) || ! juce::isPositiveAndBelow (sx1, maxX))
                {
                    drawOne (row + i, hx0, hy);
                    drawOne (row + i + 1, hx1, hy);
                    continue;
                }

                const auto bytes0 = weighed (sx0, hx0 & 255), bytes1 = weighed (sx1, hx1 & 255);
                const __m128i words = _mm_packs_epi32 (bytes0, bytes1);
                const __m128i both = _mm_packus_epi16 (words, words);
                auto* out = row + i;
                std::uint64_t beneath;
                std::memcpy (&beneath, static_cast<const void*> (out), 8);

                if (beneath == 0)
                {
                    _mm_storel_epi64 (reinterpret_cast<__m128i*> (out), both);
                    continue;
                }

                lay (out, (juce::uint32) _mm_cvtsi128_si32 (both));
                lay (out + 1, (juce::uint32) _mm_cvtsi128_si32 (_mm_srli_si128 (both, 4)));
            }
           #endif

            for (; i < hi; ++i)
                drawOne (row + i, steps[i], hy);

            return;
        }

        for (int i = 0; i < width; ++i)
        {
            int hx, h;
            next (hx, h);

            if (x + i < from || x + i > to)
                continue;

            juce::PixelARGB p;
            sample (p, hx, h);

            if (partial)
                line[x + i].blend (p, (juce::uint32) alphaLevel);
            else
                line[x + i].blend (p);
        }
    }

    void handleEdgeTableLineFull (int x, int width) noexcept { handleEdgeTableLine (x, width, 255); }

private:
    static constexpr int extraAlpha = 256; // an opaque brush

    // The span's steps across, for a span other than the last one asked for.
    void stepColumns (int x, int width)
    {
        if (x == steppedX && width == steppedWidth)
            return;

        steppedX = x;
        steppedWidth = width;
        start (x, width);
        spanSteps.resize ((size_t) width);

        for (auto& step : spanSteps)
            step = xs.take();

        // Where the steps lie between two source columns: a run in the
        // middle, for steps that only grow (none elsewhere).
        insideFrom = insideTo = 0;

        if (std::is_sorted (spanSteps.begin(), spanSteps.end()))
        {
            const auto inside = [this] (int step) { return juce::isPositiveAndBelow (step >> 8, maxX); };
            const auto first = std::find_if (spanSteps.begin(), spanSteps.end(), inside);
            const auto last = std::find_if_not (first, spanSteps.end(), inside);
            insideFrom = (int) (first - spanSteps.begin());
            insideTo = (int) (last - spanSteps.begin());
        }
    }

   #if defined (__SSE2__)
    // In floats, exactly: every product and sum is a whole number below
    // 2^24, and the shift a division by 2^16. The pixel's four bytes as
    // whole numbers.
    __m128i weighed (int sx, int fx) const noexcept
    {
        const __m128 sum = _mm_add_ps (_mm_loadu_ps (columnBases + 4 * sx),
                                       _mm_mul_ps (_mm_set1_ps ((float) fx), _mm_loadu_ps (columnSteps + 4 * sx)));
        return _mm_cvttps_epi32 (_mm_mul_ps (sum, _mm_set1_ps (1.0f / 65536.0f)));
    }
   #endif

    // One pixel of a span whose source row stays the same, at its step
    // across.
    void drawOne (juce::PixelARGB* out, int hx, int hy) noexcept
    {
        const int sx = hx >> 8;

        if (! juce::isPositiveAndBelow (sx, maxX))
        {
            juce::PixelARGB p;
            sample (p, hx, hy);
            out->blend (p);
            return;
        }

        const int fx = hx & 255;
        juce::uint32 pixel;
       #if defined (__SSE2__)
        const __m128i bytes = weighed (sx, fx);
        const __m128i words = _mm_packs_epi32 (bytes, bytes);
        pixel = (juce::uint32) _mm_cvtsi128_si32 (_mm_packus_epi16 (words, words));
       #else
        const auto* a = columnSums + 4 * sx;
        juce::uint8 v[4];

        for (int k = 0; k < 4; ++k)
            v[k] = (juce::uint8) ((256 * 128 + (juce::uint32) (256 - fx) * (juce::uint32) a[k]
                                   + (juce::uint32) fx * (juce::uint32) a[k + 4]) >> 16);

        std::memcpy (&pixel, v, 4);
       #endif
        lay (out, pixel);
    }

    // A pixel (its bytes in memory order, as the pixel holds them) over
    // what is there: over a clear pixel an opaque blend is the pixel.
    static void lay (juce::PixelARGB* out, juce::uint32 pixel) noexcept
    {
        if (out->getNativeARGB() == 0)
        {
            std::memcpy (static_cast<void*> (out), &pixel, 4);
            return;
        }

        juce::PixelARGB p;
        std::memcpy (static_cast<void*> (&p), &pixel, 4);
        out->blend (p);
    }

    // The renderer's stepping: a span's ends through the inverse transform
    // (at the pixels' centres), then each step the whole part of the span
    // divided by its length, the remainder carried.
    struct Steps
    {
        void set (int n1, int n2, int steps) noexcept
        {
            numSteps = steps;
            step = (n2 - n1) / numSteps;
            remainder = modulo = (n2 - n1) % numSteps;
            n = n1 - 128;

            if (modulo <= 0)
            {
                modulo += numSteps;
                remainder += numSteps;
                --step;
            }

            modulo -= numSteps;
        }

        int take() noexcept
        {
            const int value = n;
            modulo += remainder;
            n += step;

            if (modulo > 0)
            {
                modulo -= numSteps;
                ++n;
            }

            return value;
        }

        int n = 0, numSteps = 1, step = 0, modulo = 0, remainder = 0;
    };

    // (True where the span's source row stays the same all along it.)
    bool start (int x, int numPixels) noexcept
    {
        float x1 = (float) x + 0.5f, y1 = (float) currentY + 0.5f;
        float x2 = x1 + (float) numPixels, y2 = y1;
        inverse.transformPoints (x1, y1, x2, y2);
        xs.set ((int) (x1 * 256.0f), (int) (x2 * 256.0f), numPixels);
        ys.set ((int) (y1 * 256.0f), (int) (y2 * 256.0f), numPixels);
        return (int) (y1 * 256.0f) == (int) (y2 * 256.0f);
    }

    // Each source column's pair of pixels at the row (hy >> 8) and the one
    // below, weighed by the row's fraction, per byte.
    void weighColumns (int hy) noexcept
    {
        if (hy == weighedRow)
            return;

        weighedRow = hy;
        const juce::uint32 fy = (juce::uint32) (hy & 255);
        const auto* s = at (0, hy >> 8);
        const auto* below = s + src.lineStride;

        for (int i = 0; i < 4 * (maxX + 1); ++i)
            columnSums[i] = (float) ((256 - fy) * s[i] + fy * below[i]);

        // Across from a column to the next: (256 - fx) a + fx b + 2^15 is
        // 256 a + 2^15 plus fx (b - a), every term a whole number below 2^24.
        for (int i = 0; i < 4 * maxX; ++i)
        {
            columnBases[i] = 256.0f * columnSums[i] + 256.0f * 128.0f;
            columnSteps[i] = columnSums[i + 4] - columnSums[i];
        }
    }

    void next (int& hx, int& hy) noexcept
    {
        hx = xs.take();
        hy = ys.take();
    }

    bool span (juce::PixelARGB* p, int x, int numPixels) noexcept
    {
        start (x, numPixels);
        int hx, hy;
        next (hx, hy);

        if (x < from || x > to)
            return false;

        sample (*p, hx, hy);
        return true;
    }

    const juce::uint8* at (int x, int y) const noexcept { return src.getPixelPointer (x, y); }

    void sample (juce::PixelARGB& p, int hx, int hy) const noexcept
    {
        int x = hx >> 8, y = hy >> 8;
        const juce::uint32 fx = (juce::uint32) (hx & 255), fy = (juce::uint32) (hy & 255);

        if (juce::isPositiveAndBelow (x, maxX))
        {
            if (juce::isPositiveAndBelow (y, maxY))
            {
                const auto* s = at (x, y);
                const auto* below = s + src.lineStride;
                const juce::uint32 w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w11 = fx * fy, w01 = (256 - fx) * fy;
                juce::uint32 v[4];

                for (int k = 0; k < 4; ++k)
                    v[k] = 256 * 128 + w00 * s[k] + w10 * s[k + 4] + w11 * below[k + 4] + w01 * below[k];

                p.setARGB ((juce::uint8) (v[juce::PixelARGB::indexA] >> 16), (juce::uint8) (v[juce::PixelARGB::indexR] >> 16),
                           (juce::uint8) (v[juce::PixelARGB::indexG] >> 16), (juce::uint8) (v[juce::PixelARGB::indexB] >> 16));
                return;
            }

            // Along the top or the bottom edge.
            const auto* s = at (x, y < 0 ? 0 : maxY);
            juce::uint32 v[4];

            for (int k = 0; k < 4; ++k)
                v[k] = 128 + (256 - fx) * s[k] + fx * s[k + 4];

            p.setARGB ((juce::uint8) (v[juce::PixelARGB::indexA] >> 8), (juce::uint8) (v[juce::PixelARGB::indexR] >> 8),
                       (juce::uint8) (v[juce::PixelARGB::indexG] >> 8), (juce::uint8) (v[juce::PixelARGB::indexB] >> 8));
            return;
        }

        if (juce::isPositiveAndBelow (y, maxY))
        {
            // Along the left or the right edge.
            const auto* s = at (x < 0 ? 0 : maxX, y);
            const auto* below = s + src.lineStride;
            juce::uint32 v[4];

            for (int k = 0; k < 4; ++k)
                v[k] = 128 + (256 - fy) * s[k] + fy * below[k];

            p.setARGB ((juce::uint8) (v[juce::PixelARGB::indexA] >> 8), (juce::uint8) (v[juce::PixelARGB::indexR] >> 8),
                       (juce::uint8) (v[juce::PixelARGB::indexG] >> 8), (juce::uint8) (v[juce::PixelARGB::indexB] >> 8));
            return;
        }

        // A corner: the nearest pixel.
        x = juce::jlimit (0, maxX, x);
        y = juce::jlimit (0, maxY, y);
        p = *reinterpret_cast<const juce::PixelARGB*> (at (x, y));
    }

    const juce::Image::BitmapData& dest;
    const juce::Image::BitmapData& src;
    const juce::AffineTransform inverse;
    const juce::Point<float> c;
    const float radiusSquared;
    const int maxX, maxY;
    int currentY = 0, from = 1, to = 0;
    juce::PixelARGB* line = nullptr;
    Steps xs, ys;
    int weighedRow = std::numeric_limits<int>::min();
    float columnSums[4 * maxStretchedWidth] {}; // whole numbers, below 2^16
    float columnBases[4 * maxStretchedWidth] {}, columnSteps[4 * maxStretchedWidth] {};
    int steppedX = 0, steppedWidth = -1, insideFrom = 0, insideTo = 0;
    std::vector<int> spanSteps;
};

// Draws the source (ARGB, at least 2 x 2) under the transform into the
// clear ARGB image within the radius, as a Graphics on the image would draw
// it there; false (nothing drawn) for any other image.
bool stretchWithin (const juce::Image& source, juce::Image& image, const juce::AffineTransform& transform,
                    juce::Point<float> centre, float radius, bool clearFirst = false)
{
    if (source.getFormat() != juce::Image::ARGB || image.getFormat() != juce::Image::ARGB
        || source.getWidth() < 2 || source.getHeight() < 2 || source.getWidth() > maxStretchedWidth
        || transform.isSingularity()
        || std::abs (transform.mat01) > 0.0f || std::abs (transform.mat10) > 0.0f)
        return false;

    // The outline's edge table, clipped to the image, as the renderer
    // makes it for the draw.
    juce::Path outline;
    outline.addRectangle (source.getBounds());
    juce::EdgeTable table (juce::RectangleList<int> (image.getBounds()));
    table.clipToEdgeTable (juce::EdgeTable (table.getMaximumBounds(), outline, transform));

    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (image, juce::Image::BitmapData::readWrite);
    StretchedPixels pixels (to, from, transform, centre, radius);
    pixels.clearFirst = clearFirst;
    table.iterate (pixels);
    return true;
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

// The ink at each of the 256 coverages, as the renderer scales a solid
// colour for a pixel it covers in part (and takes it as it is for a pixel it
// covers whole); at an opacity below one, scaled again as an image drawn at
// that opacity is.
std::array<juce::PixelARGB, 256> inkAtCoverages (juce::Colour ink, float opacity = 1.0f)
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

// Every pixel of an image made the ground with the ink blended over it at the
// coverage a mask of the same size gives, in one pass: each coverage's pixel
// is worked out once.
template <typename Pixel>
void layLines (juce::Image::BitmapData& target, const juce::Image::BitmapData& mask, juce::Colour ground, juce::Colour ink)
{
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

// A colour blended into an image through a mask whose pixel (0, 0) lies on
// the image's pixel at the origin given: each pixel takes the colour at the
// mask's coverage, as the renderer blends a solid fill (at an opacity: as it
// blends an image of that fill drawn at it). Runs of empty mask are passed
// over eight at a time; over ARGB, eight pixels that are not all empty are
// blended together (an empty one takes a clear pixel, which leaves it as it
// is).
template <typename Pixel>
void inkLines (juce::Image::BitmapData& target, const juce::Image::BitmapData& mask, juce::Rectangle<int> area,
               juce::Point<int> origin, juce::Colour ink, float opacity)
{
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

void inkThroughMask (juce::Image& image, const juce::Image& mask, juce::Point<int> origin, juce::Colour ink,
                     float opacity = 1.0f)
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

// A radial gradient blended over an ARGB image with no transform, laid out as
// the renderer lays it out (the same table of colours, the same distances and
// rounding), over the pixels nearer its centre than its radius only: past the
// radius it would blend its last colour, which both of the sun's gradients
// keep fully transparent. Every pixel it reaches must hold the colour given as
// lying beneath it, so that each of its colours is blended once, in the table.
// With clearOutside, every pixel it does not reach is made clear (an image
// used before, whose old pixels would show there).
//
// The renderer takes each pixel's entry as the square root of its squared
// distance times a scale, rounded; that grows with the squared distance, so
// the least squared distance of each entry is found once (steps, a scratch
// of the caller's), and a walk out from the centre along each row moves on
// to the next entry where its squared distance reaches that: the same entry
// for every pixel, without a square root. Where the centre lies on a whole or
// half pixel the rows and columns on either side of it mirror each other, so
// each distance is worked out once for up to four pixels.
void blendRadialGradient (juce::Image& image, juce::ColourGradient gradient, juce::PixelARGB beneath,
                          std::vector<double>& steps, bool clearOutside = false)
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


#ifdef MERIDANE_WIDE_LANES
// The sun's value noise for eight points at once: SkyWheel::valueNoise's
// steps lane by lane (the same float products and sums, no fused ones, the
// same hash in whole numbers), so the same values to the bit.
#define MERIDANE_WIDE_INLINE __attribute__ ((target ("avx2"), always_inline)) inline

MERIDANE_WIDE_INLINE __m256i floorOfWide (__m256 x) noexcept
{
    const auto whole = _mm256_cvttps_epi32 (x);
    // (A lane below its truncation is one lower: the mask is -1 there.)
    return _mm256_add_epi32 (whole, _mm256_castps_si256 (_mm256_cmp_ps (x, _mm256_cvtepi32_ps (whole), _CMP_LT_OQ)));
}

MERIDANE_WIDE_INLINE __m256 latticeWide (__m256i h) noexcept
{
    h = _mm256_xor_si256 (h, _mm256_srli_epi32 (h, 13));
    h = _mm256_mullo_epi32 (h, _mm256_set1_epi32 ((int) 1274126177u));
    h = _mm256_and_si256 (_mm256_xor_si256 (h, _mm256_srli_epi32 (h, 16)), _mm256_set1_epi32 (0xffff));
    return _mm256_div_ps (_mm256_cvtepi32_ps (h), _mm256_set1_ps (65535.0f));
}

MERIDANE_WIDE_INLINE __m256 valueNoiseWide (__m256 a, __m256 b) noexcept
{
    const auto ix = floorOfWide (a), iy = floorOfWide (b);
    const auto fx = _mm256_sub_ps (a, _mm256_cvtepi32_ps (ix));
    const auto fy = _mm256_sub_ps (b, _mm256_cvtepi32_ps (iy));
    const auto three = _mm256_set1_ps (3.0f), two = _mm256_set1_ps (2.0f);
    const auto sx = _mm256_mul_ps (_mm256_mul_ps (fx, fx), _mm256_sub_ps (three, _mm256_mul_ps (two, fx)));
    const auto sy = _mm256_mul_ps (_mm256_mul_ps (fy, fy), _mm256_sub_ps (three, _mm256_mul_ps (two, fy)));

    const auto one = _mm256_set1_epi32 (1);
    const auto hx = _mm256_mullo_epi32 (ix, _mm256_set1_epi32 ((int) 374761393u));
    const auto hx1 = _mm256_mullo_epi32 (_mm256_add_epi32 (ix, one), _mm256_set1_epi32 ((int) 374761393u));
    const auto hy = _mm256_mullo_epi32 (iy, _mm256_set1_epi32 ((int) 668265263u));
    const auto hy1 = _mm256_mullo_epi32 (_mm256_add_epi32 (iy, one), _mm256_set1_epi32 ((int) 668265263u));

    const auto v00 = latticeWide (_mm256_add_epi32 (hx, hy));
    const auto v10 = latticeWide (_mm256_add_epi32 (hx1, hy));
    const auto v01 = latticeWide (_mm256_add_epi32 (hx, hy1));
    const auto v11 = latticeWide (_mm256_add_epi32 (hx1, hy1));

    const auto top = _mm256_add_ps (v00, _mm256_mul_ps (_mm256_sub_ps (v10, v00), sx));
    const auto bottom = _mm256_add_ps (v01, _mm256_mul_ps (_mm256_sub_ps (v11, v01), sx));
    return _mm256_add_ps (top, _mm256_mul_ps (_mm256_sub_ps (bottom, top), sy));
}

MERIDANE_WIDE_INLINE __m256 fractalNoiseWide (__m256 a, __m256 b) noexcept
{
    auto sum = _mm256_setzero_ps();

    for (float weight : { 0.5f, 0.25f, 0.125f })
    {
        sum = _mm256_add_ps (sum, _mm256_mul_ps (_mm256_set1_ps (weight), valueNoiseWide (a, b)));
        a = _mm256_mul_ps (a, _mm256_set1_ps (2.03f));
        b = _mm256_mul_ps (b, _mm256_set1_ps (2.01f));
    }

    return sum;
}

// Eight pixels of a row of the sun's grain at a time from the first; returns
// how many it did.
__attribute__ ((target ("avx2"))) int sunGrainWide (float* out, int n, int row, float t, float grain) noexcept
{
    const auto size = _mm256_set1_ps ((float) n), half = _mm256_set1_ps (0.5f), two = _mm256_set1_ps (2.0f);
    const auto v = _mm256_set1_ps (2.0f * ((float) row / (float) n - 0.5f));
    const auto g = _mm256_set1_ps (grain);
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const auto columns = _mm256_add_epi32 (_mm256_set1_epi32 (i), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
        const auto u = _mm256_mul_ps (two, _mm256_sub_ps (_mm256_div_ps (_mm256_cvtepi32_ps (columns), size), half));
        const auto f = _mm256_mul_ps (_mm256_set1_ps (1.6f),
                                      fractalNoiseWide (_mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (3.0f), u), _mm256_set1_ps (0.23f * t)),
                                                        _mm256_sub_ps (_mm256_mul_ps (_mm256_set1_ps (3.0f), v), _mm256_set1_ps (0.17f * t))));
        const auto gr = _mm256_mul_ps (_mm256_set1_ps (1.5f),
                                       fractalNoiseWide (_mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (g, u), f), _mm256_set1_ps (0.31f * t)),
                                                         _mm256_sub_ps (_mm256_add_ps (f, _mm256_mul_ps (g, v)), _mm256_set1_ps (0.19f * t))));
        _mm256_storeu_ps (out + i, gr);
    }

    return i;
}

// SkyWheel::sunTextureColour of eight shades at a time, each laid at its
// edge's fade as renderSunTexture lays a pixel (its alpha and each component
// rounded to a whole number): the same stops, the same float sums in the
// same order, none fused, and the rounding to the nearest whole number,
// halves to even, that roundToInt's does for these values. Returns how many
// it did.
// The value of each shade's stop (0 to 3, the one it lies after) or the
// next one's, of the values given stop by stop.
__attribute__ ((target ("avx2"))) inline __m256 atStops (const std::array<float, 5>& values, __m256 after1, __m256 after2,
                                                         __m256 after3, int next) noexcept
{
    auto v = _mm256_set1_ps (values[(size_t) next]);
    v = _mm256_blendv_ps (v, _mm256_set1_ps (values[(size_t) (1 + next)]), after1);
    v = _mm256_blendv_ps (v, _mm256_set1_ps (values[(size_t) (2 + next)]), after2);
    return _mm256_blendv_ps (v, _mm256_set1_ps (values[(size_t) (3 + next)]), after3);
}

// A component of the ramp at the shades, rounded, then at the edges' fades,
// rounded.
__attribute__ ((target ("avx2"))) inline __m256i rampComponent (const std::array<float, 5>& values, __m256 after1,
                                                                __m256 after2, __m256 after3, __m256 t, __m256 edge) noexcept
{
    const auto low = atStops (values, after1, after2, after3, 0), high = atStops (values, after1, after2, after3, 1);
    const auto component = _mm256_cvtps_epi32 (_mm256_add_ps (low, _mm256_mul_ps (_mm256_sub_ps (high, low), t)));
    return _mm256_cvtps_epi32 (_mm256_mul_ps (_mm256_cvtepi32_ps (component), edge));
}

// SkyWheel::sunTextureColour of eight shades at a time, each laid at its
// edge's fade as renderSunTexture lays a pixel (its alpha and each component
// rounded to a whole number): the same stops, the same float sums in the
// same order, none fused, and the rounding to the nearest whole number,
// halves to even, that roundToInt's does for these values. Returns how many
// it did.
__attribute__ ((target ("avx2"))) int sunColoursWide (const float* shades, const float* fades, juce::uint32* out, int n) noexcept
{
    static_assert (juce::PixelARGB::indexA == 3 && juce::PixelARGB::indexR == 2 && juce::PixelARGB::indexG == 1
                       && juce::PixelARGB::indexB == 0,
                   "ARGB pixels, alpha in the top byte");
    const auto stops = SkyWheel::sunTextureStops();
    std::array<float, 5> at {}, red {}, green {}, blue {};

    for (size_t k = 0; k < stops.size(); ++k)
    {
        at[k] = stops[k].at;
        red[k] = stops[k].r;
        green[k] = stops[k].g;
        blue[k] = stops[k].b;
    }

    const auto zero = _mm256_setzero_ps(), one = _mm256_set1_ps (1.0f);
    const auto infinity = _mm256_set1_ps (std::numeric_limits<float>::infinity());
    const auto magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        auto u = _mm256_loadu_ps (shades + i);
        // (Not finite: 0; then held to 0..1.)
        u = _mm256_and_ps (u, _mm256_cmp_ps (_mm256_and_ps (u, magnitude), infinity, _CMP_LT_OQ));
        u = _mm256_blendv_ps (u, zero, _mm256_cmp_ps (u, zero, _CMP_LT_OQ));
        u = _mm256_blendv_ps (u, one, _mm256_cmp_ps (one, u, _CMP_LT_OQ));

        // Past which of the inner stops it lies, as the search finds it.
        const auto after1 = _mm256_cmp_ps (u, _mm256_set1_ps (at[1]), _CMP_GT_OQ);
        const auto after2 = _mm256_cmp_ps (u, _mm256_set1_ps (at[2]), _CMP_GT_OQ);
        const auto after3 = _mm256_cmp_ps (u, _mm256_set1_ps (at[3]), _CMP_GT_OQ);
        const auto loAt = atStops (at, after1, after2, after3, 0), hiAt = atStops (at, after1, after2, after3, 1);
        const auto t = _mm256_div_ps (_mm256_sub_ps (u, loAt), _mm256_sub_ps (hiAt, loAt));

        const auto edge = _mm256_loadu_ps (fades + i);
        const auto a = _mm256_cvtps_epi32 (_mm256_mul_ps (_mm256_set1_ps (255.0f), edge));
        const auto r = rampComponent (red, after1, after2, after3, t, edge);
        const auto g = rampComponent (green, after1, after2, after3, t, edge);
        const auto b = rampComponent (blue, after1, after2, after3, t, edge);
        const auto pixels = _mm256_or_si256 (_mm256_or_si256 (_mm256_slli_epi32 (a, 24), _mm256_slli_epi32 (r, 16)),
                                             _mm256_or_si256 (_mm256_slli_epi32 (g, 8), b));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + i), pixels);
    }

    return i;
}

#endif
} // namespace

// The wheels' masks, shared by every wheel in the process whose key is the
// same (several instruments, an editor opened again, the sky page shown
// anew): the latest few keys are kept. Only ever read once made. Torn down
// with the framework. Message thread only; locked all the same.
class SharedWheelMasks : public juce::DeletedAtShutdown
{
public:
    ~SharedWheelMasks() override { clearSingletonInstance(); }

    template <typename Make>
    SkyWheel::Masks get (const SkyWheel::ChartKey& key, Make&& make)
    {
        const std::scoped_lock hold (lock);

        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->first == key)
            {
                std::rotate (kept.begin(), it, it + 1); // the latest first
                return kept.front().second;
            }

        kept.insert (kept.begin(), { key, make() });

        if (kept.size() > most)
            kept.pop_back();

        return kept.front().second;
    }

    JUCE_DECLARE_SINGLETON (SharedWheelMasks, false)

private:
    static constexpr std::size_t most = 4;
    std::mutex lock;
    std::vector<std::pair<SkyWheel::ChartKey, SkyWheel::Masks>> kept;
};

JUCE_IMPLEMENT_SINGLETON (SharedWheelMasks)

// The images of wheels that are gone (the chart, the disc's and the
// corona's layers), kept a while for the next wheel of the same size: a new
// wheel's images at twice the density are tens of megabytes, and memory the
// process has just handed back costs a fresh page at every touch, more than
// all the drawing into it on a first paint. At most one large wheel's worth
// is kept, and nothing longer than half a minute after the last was given.
// Message thread only; locked all the same.
class SpareWheelImages : public juce::DeletedAtShutdown,
                         private juce::Timer
{
public:
    ~SpareWheelImages() override { clearSingletonInstance(); }

    // An image of the size and format: a kept one when there is one. It is
    // cleared unless the caller is about to set every pixel it keeps (or
    // clears what it needs itself); whether its pixels are all clear is
    // told where asked.
    juce::Image take (juce::Image::PixelFormat format, int width, int height, bool clear = true, bool* isClear = nullptr)
    {
        {
            const std::scoped_lock hold (lock);

            for (auto it = kept.begin(); it != kept.end(); ++it)
                if (it->getFormat() == format && it->getWidth() == width && it->getHeight() == height)
                {
                    auto image = std::move (*it);
                    kept.erase (it);

                    if (clear)
                        clearPixels (image);

                    if (isClear != nullptr)
                        *isClear = clear;

                    return image;
                }
        }

        if (isClear != nullptr)
            *isClear = true;

        // (A new one has its pages mapped whole: no fault at each first touch.)
        return WholePageImageType::make (format, width, height);
    }

    void give (juce::Image image)
    {
        if (! image.isValid() || image.getReferenceCount() != 1 || bytesOf (image) > mostBytes)
            return;

        const std::scoped_lock hold (lock);
        kept.insert (kept.begin(), std::move (image));

        std::size_t total = 0;
        kept.erase (std::remove_if (kept.begin(), kept.end(),
                                    [&] (const juce::Image& i) { return (total += bytesOf (i)) > mostBytes; }),
                    kept.end());
        startTimer (keptMs);
    }

    JUCE_DECLARE_SINGLETON (SpareWheelImages, false)

private:
    static constexpr std::size_t mostBytes = 48u << 20;
    static constexpr int keptMs = 30000;

    static std::size_t bytesOf (const juce::Image& image)
    {
        return (size_t) image.getWidth() * (size_t) image.getHeight() * (image.getFormat() == juce::Image::SingleChannel ? 1u : 4u);
    }

    void timerCallback() override
    {
        stopTimer();
        const std::scoped_lock hold (lock);
        kept.clear();
    }

    std::mutex lock;
    std::vector<juce::Image> kept;
};

JUCE_IMPLEMENT_SINGLETON (SpareWheelImages)

SkyWheel::SkyWheel() : frameArea (std::make_unique<DirtyArea> (16))
{
    particles.reserve (particleRoom);
    startTimer (timerIntervalMs);
}

SkyWheel::~SkyWheel()
{
    stopTimer();

    // (A wheel that never painted took nothing, and one outliving the
    // framework gives nothing back.)
    if (auto* spare = SpareWheelImages::getInstanceWithoutCreating())
        for (auto* image : { &background, &discCover.image, &discPicture.image, &coronaLayer.image, &glazeLayer.image, &discContent.image })
            spare->give (std::move (*image));
}

//==============================================================================
void SkyWheel::setSkyState (const AstroState& newSky, const SkyPartials& newPartials, const Waveform& newWaveform)
{
    if (animationInputs (newSky) != animationInputs (sky))
        animationInputsChanged = true;

    sky = newSky;
    partials = newPartials;
    waveform = newWaveform;

    float largest = 0.0f;

    for (int k = 0; k < 256; ++k)
        if (const float sample = waveform[(size_t) (2 * k)]; std::isfinite (sample))
            largest = juce::jmax (largest, sample);

    ringReach = waveformBaseRadius + waveformDepth * largest;

    const auto hash = hashSkyState (sky, partials, waveform);

    if (hash != skyHash)
    {
        skyHash = hash;
        backgroundDirty = true;
    }
}

SkyWheel::Waveform SkyWheel::skyWaveform (const SkyWavetable& table)
{
    const float* left = table.latestTable (0, 0);
    const float* right = table.latestTable (1, 0);
    Waveform w {};

    for (size_t i = 0; i < w.size(); ++i)
        w[i] = 0.5f * (left[i] + right[i]);

    return w;
}

void SkyWheel::setSunImage (const juce::Image& image)
{
    if (image == sunImage)
        return;

    sunImage = image;
    discContentDirty = true;
}

void SkyWheel::setOpaqueGround (bool onGround)
{
    if (onGround == opaqueGround)
        return;

    opaqueGround = onGround;
    setOpaque (onGround);
    backgroundDirty = true;
    repaintWhole();
}

void SkyWheel::setViewMode (int mode)
{
    viewMode = juce::jlimit (0, 3, mode);
    sunTexture = {};
    textureTick = 0;
    discContentDirty = true;
    repaintWhole();
}

std::uint64_t SkyWheel::hashSkyState (const AstroState& s, const SkyPartials& p, const Waveform& w)
{
    Fnv1a h;
    h.add (s.skyTimeUtcMs);
    h.addAll (s.eclLongDeg);
    h.addAll (s.naturalLongDeg);
    h.addAll (s.bodyOffsetDeg);
    h.addAll (s.altitudeDeg);
    h.addAll (s.retrograde);
    h.add (s.ascendantDeg);
    h.addAll (s.house);
    h.add (s.solarWindSpeed);
    h.add (s.cloudCover);
    h.add (s.moonPhase);

    for (const auto& a : s.aspects)
    {
        h.add (a.a);
        h.add (a.b);
        h.add (a.t);
        h.add (a.s);
    }

    for (const auto& partial : p)
    {
        h.add (partial.harmonic);
        h.add (partial.level);
        h.add (partial.phase);
        h.add (partial.pan);
    }

    for (auto v : w)
        h.add (v);

    return h.h;
}

//==============================================================================
float SkyWheel::diameter() const
{
    return (float) juce::jmin (getWidth(), getHeight());
}

juce::Point<float> SkyWheel::centre() const
{
    return { (float) getWidth() * 0.5f, (float) getHeight() * 0.5f };
}

juce::Point<float> SkyWheel::pointAt (double longitudeDeg, float radius) const
{
    const double a = (180.0 - longitudeDeg) * degreesToRadians;
    const auto c = centre();
    return { c.x + radius * (float) std::cos (a), c.y - radius * (float) std::sin (a) };
}

juce::Point<float> SkyWheel::bodyPosition (int body, float radius) const
{
    return pointAt (sky.eclLongDeg[juce::jlimit (0, numBodies - 1, body)], radius);
}

int SkyWheel::bodyAt (juce::Point<float> point) const
{
    const float r = bodyCircleRadius * diameter();
    int best = -1;
    float bestDistance = grabDistance;

    for (int i = 0; i < numBodies; ++i)
    {
        const float distance = point.getDistanceFrom (bodyPosition (i, r));

        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }

    return best;
}

double SkyWheel::longitudeAt (juce::Point<float> point) const
{
    const auto c = centre();
    return wrapDegrees360 (180.0 - atan2Deg (-(double) (point.y - c.y), (double) (point.x - c.x)));
}

SkyWheel::Drives SkyWheel::drives() const
{
    return drivesOf (sky);
}

SkyWheel::Drives SkyWheel::drivesOf (const AstroState& s)
{
    Drives dr;
    dr.wind = unit ((s.solarWindSpeed - 250.0f) / 550.0f);
    dr.density = unit (s.solarWindDensity / 20.0f);
    dr.kp = unit (s.kp / 9.0f);
    dr.sunspots = unit (s.sunspotNumber / 250.0f);

    const float flux = std::isfinite (s.xrayFluxLong) ? juce::jmax (s.xrayFluxLong, 1.0e-9f) : 1.0e-9f;
    dr.flare = unit ((std::log10 (flux) + 8.0f) * 0.25f);
    return dr;
}

std::array<float, 6> SkyWheel::animationInputs (const AstroState& s)
{
    const auto dr = drivesOf (s);
    return { dr.wind, dr.density, dr.kp, dr.flare, dr.sunspots, unit (-s.bz / 20.0f) };
}

//==============================================================================
void SkyWheel::paint (juce::Graphics& g)
{
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float scale = juce::jmax (1.0f, pixelScale);

    // A fraction of a device pixel the wheel lies off the grid: the chart and
    // the disc's layers are drawn with it, so that blitting them lands them
    // where drawing them would.
    const auto shift = pixelScale >= 1.0f ? devicePixelShift (*this, pixelScale) : juce::Point<float>();
    const int w = juce::jmax (1, (int) std::ceil ((float) getWidth() * scale + shift.x));
    const int h = juce::jmax (1, (int) std::ceil ((float) getHeight() * scale + shift.y));

    const auto format = opaqueGround ? juce::Image::RGB : juce::Image::ARGB;
    const bool sameSize = background.isValid() && background.getWidth() == w && background.getHeight() == h
                       && background.getFormat() == format;

    // A new chart, new space weather and a new disc picture wait for the
    // repaint that covers them.
    // (The pieces of a frame never reach the wheel's corners.)
    // (A window gathering the frames' repaints may hand in a clip spread
    // over the whole wheel that is not all of it: with frames asked for
    // there, only a repaint the wheel asked for whole counts as whole.)
    const bool asked = ! askedAreas.empty() || ! askedCells.empty();
    const bool gathered = asked && (getPeer() != nullptr || getCachedComponentImage() != nullptr);
    const bool whole = wholeRepaintAsked || (g.getClipBounds().contains (getLocalBounds()) && ! gathered);
    const bool disc = whole || discRepaintAsked;
    wholeRepaintAsked = discRepaintAsked = false;

    if (whole)
    {
        shownDrives = drives();
        shownTint = unit (-sky.bz / 20.0f);
    }

    if ((backgroundDirty && whole) || ! sameSize || scale != backgroundScale || shift != backgroundShift)
    {
        backgroundShift = shift;

        // (Every pixel of a kept image is laid below: it is not cleared first.)
        bool chartClear = false;

        if (! sameSize)
            background = SpareWheelImages::getInstance()->take (format, w, h, false, &chartClear);

        ring = waveformRing (diameter());

        // The rings, ticks and dashed orbits are all in the ink and change
        // only with the size and the density: they are kept as a mask of
        // how much ink each pixel takes, and every chart starts as the ink
        // laid through it (a new look costs no drawing of them). The sun's
        // emblem, drawn later over the sky's aspect lines, has a mask of its
        // own.
        const ChartKey maskKey { getWidth(), getHeight(), w, h, juce::Image::SingleChannel, scale, shift,
                                 0, getPalette()[3].getAlpha(), 0, -1.0f };

        if (! (maskKey == baseMaskKey) || ! baseMask.isValid())
        {
            baseMaskKey = maskKey;
            auto masks = SharedWheelMasks::getInstance()->get (maskKey, [&] { return makeMasks (scale, shift, w, h); });
            baseMask = masks.base;
            emblemLayer = masks.emblem;
            hatchLayer = masks.hatch;
        }

        // The sun's layers change with the size, the density, the look and
        // the solar wind only. They, the disc's content where it is due and
        // the disc's picture touch nothing of the chart: the paint helper
        // makes them while the chart is drawn here.
        const ChartKey key { getWidth(), getHeight(), w, h, format, scale, shift, getPalette()[0].getARGB(),
                             getPalette()[3].getARGB(), getPalette()[7].getARGB(), drives().wind };
        const bool newSunLayers = ! (key == sunLayersKey);

        if (newSunLayers)
        {
            // The disc's content (the photograph or the procedural sun over
            // the disc's square) is made again for a new size, density or
            // shift of the grid only: a new look or a new wind keeps it.
            const bool sameSquare = key.componentWidth == sunLayersKey.componentWidth
                                 && key.componentHeight == sunLayersKey.componentHeight && key.scale == sunLayersKey.scale
                                 && key.shift == sunLayersKey.shift;
            sunLayersKey = key;

            if (! sameSquare)
                discContentDirty = true;
        }

        const bool newContent = discContentDirty && disc;
        backgroundScale = scale;
        backgroundDirty = false;
        ++backgroundRedraws;

        auto* helper = PaintHelper::getInstance();
        helper->start ([this, scale, newSunLayers, newContent]
        {
            if (newSunLayers)
                makeSunLayers (scale);

            if (newContent)
                makeDiscContent (scale);

            makeDiscPicture (scale);
        });

        // (A new image off the ground is clear already: only the ink is laid.)
        if (opaqueGround || ! chartClear)
            layThroughMask (background, baseMask, opaqueGround ? getPalette()[0] : juce::Colours::transparentBlack,
                            getPalette()[3]);
        else
            inkThroughMask (background, baseMask, {}, getPalette()[3]);

        {
            juce::Graphics bg (background);
            chartTransform = juce::AffineTransform::scale (scale).translated (shift);
            bg.addTransform (chartTransform);
            drawWheelBackground (bg);
        }

        helper->finish();
    }

    if (discContentDirty && disc)
        makeDiscContent (scale);

    prepareFrame (g.getInternalContext().getPhysicalPixelScaleFactor());

    // Off its own ground the chart holds nothing outside its outermost ring
    // and its antialiasing.
    coverOnGrid (opaqueGround ? -1.0f : 0.5f * diameter() + 1.5f, chartPieces);
    coverOnGrid (coronaRadius + 1.0f, coronaPieces);

    // (Only where the blits lay every pixel whole by the same sums is the
    // kept picture the same as the chart and the corona laid one by one.)
    coronaOverChart = false;

    if (opaqueGround && coronaLayer.image.isValid() && background.getFormat() == juce::Image::RGB
        && blitsWholePixels (g, backgroundScale))
    {
        const std::array<int, 2> key { backgroundRedraws, coronaGeneration };

        if (chartUnderCoronaKey != key && chartUnderCoronaSeen == key)
            makeChartUnderCorona();

        chartUnderCoronaSeen = key;
        coronaOverChart = chartUnderCoronaKey == key && chartUnderCorona.origin == coronaLayer.origin
                       && chartUnderCorona.image.getBounds() == coronaLayer.image.getBounds();

        if (coronaOverChart)
            splitChartPieces();
    }

    const auto draw = [this] (juce::Graphics& pg)
    {
        pg.setOpacity (1.0f); // images are drawn at the opacity of the colour last set

        if (coronaOverChart)
        {
            drawPieces (pg, background, {}, chartOutside);
            drawPieces (pg, chartUnderCorona.image, chartUnderCorona.origin, chartInside);
            // (The chart is opaque: laid again it takes the place of the
            // corona there, for the particles to lie beneath it.)
            drawPieces (pg, background, {}, chartUnderParticles);
        }
        else
        {
            drawPieces (pg, background, {}, chartPieces);
        }

        drawWheelOverlay (pg);
    };

    // Each area the frames asked for with the clip held to it, less the
    // areas before it, so that no pixel is drawn twice and each drawing
    // step costs what its area makes it cost; then the particles' cells
    // outside those areas in one go (where no aurora and no disc can show);
    // then whatever else the clip holds. Many areas (several frames before
    // one paint) are drawn in one go.
    if (whole || ! asked || askedInOneGo || askedAreas.size() > mostAreasPaintedApart
        || askedCells.size() > mostCellsPaintedApart)
    {
        draw (g);
    }
    else
    {
        DirtyArea::paintEachApart (g, askedAreas, draw);

        if (! askedCells.empty())
        {
            juce::Graphics::ScopedSaveState saved (g);
            juce::RectangleList<int> cells;

            for (const auto& r : askedCells)
                cells.add (r);

            if (g.reduceClipRegion (cells))
            {
                for (const auto& r : askedAreas)
                    g.excludeClipRegion (r);

                if (! g.isClipEmpty())
                {
                    drawingCells = true;
                    draw (g);
                    drawingCells = false;
                }
            }
        }

        juce::Graphics::ScopedSaveState saved (g);

        for (const auto& r : askedAreas)
            g.excludeClipRegion (r);

        for (const auto& r : askedCells)
            g.excludeClipRegion (r);

        if (! g.isClipEmpty())
            draw (g);
    }

    askedAreas.clear();
    askedCells.clear();
    askedInOneGo = false;
}

// What of the chart stays the same whatever the sky: the rings with the
// hatched band, the ticks and the dashed orbits. The houses, drawn over it
// next, never reach the orbits.
void SkyWheel::drawWheelBase (juce::Graphics& g, juce::Image& image, const juce::AffineTransform& toPixels)
{
    const auto& p = getPalette();
    const float d = diameter();
    const auto c = centre();

    drawRings (g, d, image, toPixels);
    drawTicks (g, d);

    // Dashed circles at the body circle and two inner orbits.
    for (float f : { 1.0f, 0.83f, 0.66f })
    {
        juce::Path circle, dashed;
        circle.addEllipse (circleBounds (c, f * bodyCircleRadius * d));
        const float dashes[] = { 1.5f, 2.5f };
        juce::PathStrokeType (0.45f).createDashedStroke (dashed, circle, dashes, 2);
        g.setColour (p[3]);
        g.fillPath (dashed);
    }
}

// The sky's own part of the chart, over the base.
void SkyWheel::drawWheelBackground (juce::Graphics& g)
{
    const auto& p = getPalette();
    const float d = diameter();
    const auto c = centre();

    drawHouses (g, d);

    drawAspectLines (g, 0.35f, 0.55f, 0.6f, 1.4f);

    // The sun's emblem is in the ink and the same whatever the sky: laid
    // through its mask, over the aspect lines.
    inkThroughMask (background, emblemLayer.image, emblemLayer.origin, p[3]);

    g.setColour (p[6]);
    g.strokePath (ring, juce::PathStrokeType (1.4f));

    drawBodies (g, d);
    drawAscendant (g, d);

    // A veil over the inner chart for the cloud cover.
    const float cloud = unit (sky.cloudCover / 100.0f);

    if (cloud > 0.02f)
    {
        const auto veil = p[0].withAlpha (0.25f * cloud);

        // Over a layer with alpha its inner rows are blended in a loop of
        // our own, through the edge table the renderer would make.
        if (background.getFormat() == juce::Image::ARGB)
        {
            juce::Path ellipse;
            ellipse.addEllipse (circleBounds (c, zodiacRadius * d));
            fillPathInto (background, ellipse, chartTransform, veil);
        }
        else
        {
            g.setColour (veil);
            g.fillEllipse (circleBounds (c, zodiacRadius * d));
        }
    }

    // Solar-wind rings outside the outer ring. On a small wheel the outer
    // one would run into the component's edge, so it stays half a pixel
    // inside it.
    const float wind = drives().wind;
    const float windAlpha = 0.15f + 0.4f * wind;
    const float edge = 0.5f * d - 0.5f;
    g.setColour (p[7].withAlpha (windAlpha));
    strokeCircle (g, c, juce::jmin (outerRingRadius * d + 3.0f, edge), 0.8f);
    g.setColour (p[7].withAlpha (windAlpha * 0.5f));
    strokeCircle (g, c, juce::jmin (outerRingRadius * d + 6.0f, edge), 0.8f);

    drawTimeLabel (g, d);
}

void SkyWheel::drawRings (juce::Graphics& g, float d, juce::Image& image, const juce::AffineTransform& toPixels)
{
    const auto& p = getPalette();
    const auto c = centre();

    g.setColour (p[3]);
    strokeCircle (g, c, outerRingRadius * d, 1.0f);
    strokeCircle (g, c, outerRingRadius * d - 2.2f, 0.6f);
    strokeCircle (g, c, bandRadius * d, 0.6f);
    strokeCircle (g, c, zodiacRadius * d, 1.0f);
    strokeCircle (g, c, zodiacRadius * d - 2.2f, 0.6f);
    strokeCircle (g, c, innerBandRadius * d, 0.6f);

    // The hatched band inside the zodiac ring.
    juce::Path band;
    band.addEllipse (circleBounds (c, zodiacRadius * d - 2.2f));
    band.addEllipse (circleBounds (c, innerBandRadius * d));
    band.setUsingNonZeroWinding (false);

    const auto clip = clipOfPath (image, band, toPixels);
    hatchRing (image, toPixels, &clip, p[3].withAlpha (0.5f), innerBandRadius * d, zodiacRadius * d - 2.2f, 2.6f, 30.0f, 0.5f);
}

// Hatching like fillHatched's over the whole component, drawn only where its
// lines cross a ring about the centre (or the disc, for an inner radius of 0). Each line is cut to the ring's
// chords (with a pixel to spare for the clip to trim), which spares the
// renderer scanning hundreds of lines the height of the wheel only to keep
// a thin band of each.
void SkyWheel::hatchRing (juce::Image& image, const juce::AffineTransform& toPixels, const juce::EdgeTable* clip,
                          juce::Colour colour, float inner, float outer, float spacing, float angleDegrees, float thickness) const
{
    const auto c = centre();
    const double reach = std::hypot ((double) getWidth(), (double) getHeight());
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

void SkyWheel::drawTicks (juce::Graphics& g, float d)
{
    const float from = outerRingRadius * d - 2.2f;
    g.setColour (getPalette()[3]);

    for (int longitude = 0; longitude < 360; longitude += 2)
    {
        const bool sign = longitude % 30 == 0;
        const float length = sign ? 0.028f * d : (longitude % 10 == 0 ? 0.017f * d : 0.009f * d);
        g.drawLine ({ pointAt (longitude, from), pointAt (longitude, from - length) }, sign ? 0.9f : 0.5f);
    }
}

void SkyWheel::drawHouses (juce::Graphics& g, float d)
{
    const auto& p = getPalette();
    const double asc = std::isfinite (sky.ascendantDeg) ? sky.ascendantDeg : 0.0;

    for (int k = 0; k < 12; ++k)
    {
        const bool angle = k % 3 == 0;
        g.setColour (p[3].withAlpha (angle ? 1.0f : 0.6f));
        g.drawLine ({ pointAt (asc + 30.0 * k, bandRadius * d), pointAt (asc + 30.0 * k, zodiacRadius * d) },
                    angle ? 0.9f : 0.6f);
    }

    // Each numeral lies along the ring at the middle of its house, its foot
    // towards the centre, turned over on the lower half so none stands on
    // its head. The box is 28 x 16 unless the numeral's size needs more (the
    // font grows with the wheel).
    const auto font = makeRomanFont (0.032f * d);
    const float boxHeight = juce::jmax (16.0f, std::ceil (font.getHeight()));
    g.setFont (font);
    g.setColour (p[3]);

    for (int k = 0; k < 12; ++k)
    {
        const double longitude = asc + 30.0 * k + 15.0;
        const auto at = pointAt (longitude, 0.5f * (bandRadius + zodiacRadius) * d);
        const float screenAngle = (float) wrapDegrees360 (180.0 - longitude);
        const float turn = 90.0f - screenAngle + (screenAngle > 180.0f ? 180.0f : 0.0f);

        const juce::String numeral (houseNumerals[k]);
        const float boxWidth = juce::jmax (28.0f, std::ceil (fontcompat::getStringWidth (font, numeral)) + 2.0f);

        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (juce::degreesToRadians (turn), at.x, at.y));
        g.drawText (numeral, boxAround (at, boxWidth, boxHeight), juce::Justification::centred, true);
    }
}

void SkyWheel::drawAspectLines (juce::Graphics& g, float alpha, float alphaPerStrength,
                                float width, float widthPerStrength) const
{
    const auto& p = getPalette();
    const float r = bodyCircleRadius * diameter();
    const float warm = 20.0f / 23.0f;
    const auto soft = juce::Colour::fromFloatRGBA (p[7].getFloatRed() * warm, p[7].getFloatGreen() * warm,
                                                   p[7].getFloatBlue() * warm, 1.0f);

    for (const auto& aspect : sky.aspects)
    {
        // A damaged stored sky may name bodies or types that do not exist.
        if (aspect.a < 0 || aspect.a >= numBodies || aspect.b < 0 || aspect.b >= numBodies
            || aspect.t < 0 || aspect.t > 4 || ! std::isfinite (aspect.s))
            continue;

        const float s = juce::jlimit (0.0f, 1.0f, aspect.s);
        const auto colour = aspect.t == 0 ? p[3] : (aspect.t == 1 || aspect.t == 3 ? soft : p[6]);
        g.setColour (colour.withAlpha (alpha + alphaPerStrength * s));
        g.drawLine ({ bodyPosition (aspect.a, r), bodyPosition (aspect.b, r) }, width + widthPerStrength * s);
    }
}

void SkyWheel::drawSunEmblem (juce::Graphics& g, float d, juce::Image& image, const juce::AffineTransform& toPixels)
{
    const auto& p = getPalette();
    const float base = sunDiscRadius * d + 4.0f;
    const float longest = 0.07f * d;
    juce::Path rays;

    for (int k = 0; k < 24; ++k)
    {
        const double longitude = 15.0 * k + 7.5;
        const float tip = base + (k % 2 == 0 ? longest : 0.045f * d);

        rays.startNewSubPath (pointAt (longitude, tip));
        rays.lineTo (pointAt (longitude + 2.6, base));
        rays.lineTo (pointAt (longitude - 2.6, base));
        rays.closeSubPath();
    }

    // Every ray hatched, clipped to itself; one pass over the ring the rays
    // stand in serves all 24.
    const auto clip = clipOfPath (image, rays, toPixels);
    hatchRing (image, toPixels, &clip, p[3].withAlpha (0.6f), base, base + longest, 2.2f, -50.0f, 0.45f);

    g.setColour (p[3]);
    g.strokePath (rays, juce::PathStrokeType (0.5f));
}

juce::Path SkyWheel::waveformRing (float d) const
{
    const auto c = centre();
    juce::Path path;

    for (int k = 0; k <= 256; ++k)
    {
        const float sample = waveform[(size_t) (2 * (k % 256))];
        const float r = waveformBaseRadius * d + waveformDepth * d * (std::isfinite (sample) ? sample : 0.0f);
        const float a = (float) k * twoPi / 256.0f;
        const juce::Point<float> at (c.x + r * std::cos (a), c.y - r * std::sin (a));

        if (k == 0)
            path.startNewSubPath (at);
        else
            path.lineTo (at);
    }

    path.closeSubPath();
    return path;
}

void SkyWheel::drawBodies (juce::Graphics& g, float d)
{
    const auto& p = getPalette();
    const float r = bodyCircleRadius * d;
    const auto glyphFont = makeTextFont (12.5f);

    // Neptune first, so that the Sun lies on top.
    for (int i = numBodies - 1; i >= 0; --i)
    {
        if (! std::isfinite (sky.eclLongDeg[i]))
            continue;

        const float q = 6.0f * unit (partials[(size_t) i].level) + 4.0f;
        const auto at = bodyPosition (i, r);

        // Where the true sky has a body that was moved: a ghost tied to it.
        if (std::abs (sky.bodyOffsetDeg[i]) > 0.5 && std::isfinite (sky.naturalLongDeg[i]))
        {
            const auto ghost = pointAt (sky.naturalLongDeg[i], r);
            g.setColour (p[3].withAlpha ((juce::uint8) 128));
            strokeCircle (g, ghost, 3.5f, 0.8f);

            const auto tie = at - ghost;
            const float length = tie.getDistanceFromOrigin();

            if (length > 3.5f)
                g.drawLine ({ ghost + tie * (3.5f / length), at }, 0.6f);
        }

        const auto disc = circleBounds (at, q);
        g.setColour (i == 0 ? p[7] : p[0]);
        g.fillEllipse (disc);

        // Below the horizon (or with no altitude at all): hatched.
        if (! (sky.altitudeDeg[i] > 0.0))
        {
            juce::Path clip;
            clip.addEllipse (disc);
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (clip);
            g.setColour (p[3].withAlpha ((juce::uint8) 128));
            fillHatched (g, disc, 2.2f, 45.0f, 0.5f);
        }

        g.setColour (p[3]);
        g.drawEllipse (disc, 0.9f);

        auto glyph = juce::String::fromUTF8 (bodyGlyphs[i]);

        if (sky.retrograde[i])
            glyph += juce::String::fromUTF8 (retrogradeSign);

        // Just outside the disc; on all but the largest wheels that is on the
        // hatched band, hence the halo.
        const auto box = boxAround (pointAt (sky.eclLongDeg[i], r + q + 11.0f), 28.0f, 16.0f);
        // Each body's letters are set once, in a box at the origin (the
        // typeface's lookups and kerning cost more than the drawing), and
        // drawn moved to the box.
        auto& letters = bodyLetters[(size_t) (2 * i + (sky.retrograde[i] ? 1 : 0))];

        if (letters.getNumGlyphs() == 0)
        {
            letters.addCurtailedLineOfText (glyphFont, glyph, 0.0f, 0.0f, box.getWidth(), true);
            letters.justifyGlyphs (0, letters.getNumGlyphs(), 0.0f, 0.0f, box.getWidth(), box.getHeight(),
                                   juce::Justification::centred);
        }

        drawWithHalo (g, letters, p[3], p[0], juce::AffineTransform::translation (box.getX(), box.getY()));
    }
}

void SkyWheel::drawAscendant (juce::Graphics& g, float d)
{
    if (! std::isfinite (sky.ascendantDeg))
        return;

    const auto& p = getPalette();
    g.setColour (p[6]);
    g.drawLine ({ pointAt (sky.ascendantDeg, innerBandRadius * d), pointAt (sky.ascendantDeg, outerRingRadius * d) }, 1.2f);

    g.setFont (makeCapsFont (10.0f));
    g.drawText ("asc", boxAround (pointAt (sky.ascendantDeg + 4.0, 0.44f * d), 24.0f, 12.0f),
                juce::Justification::centred, true);
}

void SkyWheel::drawTimeLabel (juce::Graphics& g, float d)
{
    const auto& p = getPalette();
    const auto c = centre();
    const auto text = formatTimeLabel (sky.skyTimeUtcMs);
    const auto font = makeRomanFont (12.5f);

    const int tw = (int) std::ceil (fontcompat::getStringWidth (font, text));
    const int bw = tw + 16;
    const int x0 = (int) c.x - bw / 2;
    const int y0 = (int) (c.y + 0.62f * zodiacRadius * d);
    const juce::Rectangle<int> box (x0, y0 - 2, bw, 18);

    g.setColour (p[0]);
    g.fillRect (box);
    g.setColour (p[3]);
    g.drawLine ((float) x0, (float) y0 - 1.5f, (float) (x0 + bw), (float) y0 - 1.5f, 0.6f);
    g.drawLine ((float) x0, (float) y0 + 15.5f, (float) (x0 + bw), (float) y0 + 15.5f, 0.6f);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, true);

    timeLabelArea = { x0 - 4, y0 - 5, tw + 24, 24 };

    drawHint (g, d, (float) y0 + 18.0f);
}

void SkyWheel::drawHint (juce::Graphics& g, float d, float top)
{
    const auto dot = juce::String (" ") + juce::String::fromUTF8 (middleDot) + " ";
    const auto text = "drag sky: time" + dot + "drag planet: seek its date" + dot + bendKeyName + " bend";
    const float width = fontcompat::getStringWidth (makeItalicFont (hintHeight), text);

    // The hint keeps inside the hatched band: on a smaller wheel it is set
    // smaller, and left out where it would have to be too small to read.
    const auto c = centre();
    const float radius = innerBandRadius * d - 2.0f;
    const float below = top + 13.0f - c.y;
    const float room = juce::jmin (260.0f, 2.0f * std::sqrt (juce::jmax (0.0f, radius * radius - below * below)));
    const float height = hintHeight * juce::jmin (1.0f, room / width);

    if (height < smallestHintHeight)
        return;

    juce::GlyphArrangement letters;
    letters.addLineOfText (makeItalicFont (height), text, 0.0f, 0.0f);
    letters.justifyGlyphs (0, letters.getNumGlyphs(), c.x - 130.0f, top, 260.0f, 13.0f, juce::Justification::centred);
    drawWithHalo (g, letters, getPalette()[4], getPalette()[0]);
}

//==============================================================================
void SkyWheel::drawWheelOverlay (juce::Graphics& g)
{
    const float d = diameter();
    const auto dr = shownDrives;

    if (! drawingCells)
        drawAurora (g, d, dr);

    drawParticles (g);
    drawSunDisc (g, d, dr);
}

void SkyWheel::drawAurora (juce::Graphics& g, float d, const Drives& dr)
{
    const float k = dr.kp;

    if (! (k > 0.12f))
        return;

    const auto& p = getPalette();
    const auto clip = g.getClipBounds().toFloat();

    for (int j = 0; j < 5; ++j)
    {
        const auto& arc = auroraArcs[(size_t) j];

        if (! clip.intersects (arc.getBounds()) || ! g.clipRegionIntersects (arc.getBounds().getSmallestIntegerContainer()))
            continue;

        const float f = 0.4f * clock + 1.257f * (float) j;
        const float alpha = juce::jmax (0.0f, (0.18f + 0.14f * std::sin (1.3f * f)) * k);

        g.setColour (p[j % 2 == 0 ? 7 : 8].withAlpha (alpha));
        fillPathWithinItsBounds (g, arc);
    }

    juce::ignoreUnused (d);
}

void SkyWheel::drawParticles (juce::Graphics& g)
{
    const auto& p = getPalette();
    const auto colour = p[3].interpolatedWith (p[6], shownTint);
    const auto clip = g.getClipBounds();

    for (const auto& particle : particles)
    {
        // Held to the dot's own few pixels, the renderer's work for it stays
        // small however large the repainted area.
        const juce::Rectangle<float> dot (particle.x - 0.8f, particle.y - 0.8f, 1.6f, 1.6f);
        const auto pixels = dot.getSmallestIntegerContainer().expanded (1);

        if (! clip.intersects (pixels) || ! g.clipRegionIntersects (pixels))
            continue;

        fillEllipseWithin (g, dot, pixels, colour.withAlpha (0.28f * (1.0f - particle.age / particle.life)));
    }
}

void SkyWheel::drawSunDisc (juce::Graphics& g, float d, const Drives& dr)
{
    const float r = sunDiscRadius * d + 0.6f * std::sin (1.1f * clock);

    // Too small a wheel for a disc worth the name.
    if (r <= 12.0f)
        return;

    const auto& p = getPalette();
    const auto c = centre();
    const auto square = circleBounds (c, r);
    const auto clip = g.getClipBounds().toFloat();

    // The corona reaches past the disc's area (a repaint there that does
    // not reach the disc still shows it).
    g.setOpacity (1.0f);
    drawPieces (g, coronaLayer.image, coronaLayer.origin, coronaOverChart ? coronaOverParticles : coronaPieces);

    // (The particles' cells that the disc's area leaves hold its corona
    // only.)
    if (drawingCells || ! clip.intersects (circleBounds (c, discReach (dr)))
        || ! g.clipRegionIntersects (circleBounds (c, discReach (dr)).getSmallestIntegerContainer()))
        return;

    // The disc's picture (its fill, the photograph or the procedural sun, the
    // glaze, and in view modes 0 and 1 the level's shade, the hatching and the
    // aspect lines) is one layer, clipped to the breathing disc.
    if (clip.intersects (square))
    {
        juce::Path disc;
        disc.addEllipse (square);

        juce::Graphics::ScopedSaveState saved (g);
        reduceClipWithinItsBounds (g, disc);
        drawLayer (g, discPicture);
    }

    if (viewMode != 2)
    {
        g.setColour (p[6].withAlpha (viewMode == 3 ? (juce::uint8) 178 : (juce::uint8) 255));
        fillPathWithinItsBounds (g, ringStroke, ringTable);
    }

    g.setColour (p[3]);
    drawCircleWithinItsBounds (g, square, 1.0f);
    g.setColour (p[5]);
    strokeCircle (g, c, r + 2.5f, 0.5f);

    // Flare ring.
    const float x = dr.flare;

    if (x > 0.4f)
    {
        g.setColour (p[6].withAlpha (0.15f + 0.35f * x * (0.7f + 0.3f * std::sin (6.0f * clock))));
        strokeCircle (g, c, r + 5.0f, 1.5f + 2.5f * x);
    }
}

// The disc's picture is opaque and covers the breathing disc, down to its
// smallest radius, less a pixel and a half for its antialiased edge: nothing
// drawn before it shows there, and the pieces leave it out.
float SkyWheel::discHoleRadius() const
{
    if (discPicture.image.isNull() || ! getPalette()[7].isOpaque())
        return 0.0f;

    const float radius = sunDiscRadius * diameter() - 0.6f - 1.5f;
    return radius > 8.0f ? radius * backgroundScale : 0.0f;
}

// The device pixels a circle about the centre covers (or, for a negative
// radius, the whole chart), in bands eight pixels high, each as wide as the
// circle is at its nearer edge; where a band lies across the disc's hole,
// the part of it inside the hole at its farther edge is left out. In pixels
// of the chart's grid.
void SkyWheel::coverOnGrid (float radius, std::vector<juce::Rectangle<int>>& pieces) const
{
    pieces.clear();

    const float scale = backgroundScale;
    const auto c = centre() * scale + backgroundShift;
    const auto whole = background.getBounds();
    const bool all = radius < 0.0f;
    const float outer = radius * scale;
    const float hole = discHoleRadius();
    constexpr int band = 8;

    const int top = all ? whole.getY() : (int) std::floor (c.y - outer);
    const int bottom = all ? whole.getBottom() : (int) std::ceil (c.y + outer);

    for (int y0 = top; y0 < bottom; y0 += band)
    {
        const int y1 = juce::jmin (bottom, y0 + band);
        const float above = (float) y0 - c.y, below = (float) y1 - c.y;
        int left = whole.getX(), right = whole.getRight();

        if (! all)
        {
            const float nearer = above <= 0.0f && below >= 0.0f ? 0.0f : juce::jmin (std::abs (above), std::abs (below));
            const float half = std::sqrt (juce::jmax (0.0f, outer * outer - nearer * nearer));
            left = (int) std::floor (c.x - half);
            right = (int) std::ceil (c.x + half);
        }

        if (right <= left)
            continue;

        if (const float farther = juce::jmax (std::abs (above), std::abs (below)); hole > farther)
        {
            const float inside = std::sqrt (hole * hole - farther * farther);
            const int from = (int) std::ceil (c.x - inside), to = (int) std::floor (c.x + inside);

            if (to > from && from >= left && to <= right)
            {
                pieces.push_back ({ left, y0, from - left, y1 - y0 });
                pieces.push_back ({ to, y0, right - to, y1 - y0 });
                continue;
            }
        }

        pieces.push_back ({ left, y0, right - left, y1 - y0 });
    }
}

// An image on the chart's grid (its pixel (0, 0) on the grid's pixel at the
// origin given) drawn piece by piece, each piece within the clip a blit of
// its own: the renderer is handed plain rectangles instead of a clip of many
// bands to cut each blit to.
void SkyWheel::drawPieces (juce::Graphics& g, const juce::Image& image, juce::Point<int> origin,
                           const std::vector<juce::Rectangle<int>>& pieces) const
{
    if (! image.isValid())
        return;

    const float scale = backgroundScale;
    const auto clip = g.getClipBounds().toFloat()
                          .transformedBy (juce::AffineTransform::scale (scale).translated (backgroundShift))
                          .getSmallestIntegerContainer().expanded (1)
                          .getIntersection (image.getBounds() + origin);

    if (clip.isEmpty())
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // The pieces within the clip, in the image's pixels, blitted in one go
    // where the renderer lets them be.
    pieceParts.clear();

    for (const auto& piece : pieces)
        if (const auto part = piece.getIntersection (clip); ! part.isEmpty())
            pieceParts.push_back (part - origin);

    if (pieceParts.empty())
        return;

    const auto placed = juce::AffineTransform::translation ((float) origin.x - backgroundShift.x,
                                                            (float) origin.y - backgroundShift.y)
                            .scaled (1.0f / scale);

    if (blitImagePieces (g, image, placed, pieceParts))
        return;

    for (const auto& piece : pieces)
    {
        const auto part = piece.getIntersection (clip);

        if (part.isEmpty())
            continue;

        drawImagePixels (g, image.getClippedImage (part - origin),
                         juce::AffineTransform::translation ((float) part.getX() - backgroundShift.x,
                                                             (float) part.getY() - backgroundShift.y)
                             .scaled (1.0f / scale));
    }
}

float SkyWheel::discReach (const Drives& dr) const
{
    // The breathing disc (its outline circle at most 3.1 px outside its
    // resting radius) and the waveform ring over it at its widest stroke;
    // the flare ring round it.
    const float d = diameter();
    const float disc = sunDiscRadius * d + 0.6f;
    float reach = juce::jmax (disc + 2.5f + 0.25f, ringReach * d + 0.5f * (1.4f + 0.8f));

    if (dr.flare > 0.4f)
        reach = juce::jmax (reach, disc + 5.0f + 0.5f * (1.5f + 2.5f * dr.flare));

    return reach;
}

// What every piece of a frame draws the same: the waveform ring's stroke at
// the level's width, the aurora's five arcs at the clock, and the disc's
// picture for its content and the level.
void SkyWheel::prepareFrame (float strokeAccuracy)
{
    const float scale = backgroundScale;
    const float d = diameter();
    const auto c = centre();
    const auto dr = shownDrives;

    const float ringWidth = 1.4f + 0.8f * level;

    if (ringWidth != ringStrokeWidth || strokeAccuracy != ringStrokeScale || backgroundRedraws != ringStrokeGeneration)
    {
        ringStrokeWidth = ringWidth;
        ringStrokeScale = strokeAccuracy;
        ringStrokeGeneration = backgroundRedraws;
        ringStroke.clear();
        // As Graphics::strokePath makes it, for the pixel density.
        juce::PathStrokeType (ringWidth).createStrokedPath (ringStroke, ring, {}, strokeAccuracy);
    }

    if (dr.kp > 0.12f)
    {
        const juce::PathStrokeType stroke (1.0f + 2.0f * dr.kp);

        for (int j = 0; j < 5; ++j)
        {
            const float f = 0.4f * clock + 1.257f * (float) j;
            const float r = 0.475f * d + 3.0f * std::sin (f);

            juce::Path arc;
            arc.addCentredArc (c.x, c.y, r, r, 0.0f, f, f + 1.1f + 0.6f * dr.kp, true);
            auroraArcs[(size_t) j].clear();
            stroke.createStrokedPath (auroraArcs[(size_t) j], arc, {}, strokeAccuracy);
        }
    }

    makeDiscPicture (scale);
}

// The chart's pixels in the corona's square, made opaque as a blit lays
// them, with the whole corona blended over them as a blit blends it (past
// its gradient the corona is clear and leaves the chart as it is). The
// corona blended over an opaque pixel leaves it opaque: the picture is kept
// as RGB, a quarter fewer bytes to read on every frame, and laid as the
// opaque pixels it holds.
void SkyWheel::makeChartUnderCorona()
{
    chartUnderCoronaKey = { backgroundRedraws, coronaGeneration };
    const auto& corona = coronaLayer;
    const auto size = corona.image.getBounds();

    if (! (chartUnderCorona.image.isValid() && chartUnderCorona.image.getBounds() == size
           && chartUnderCorona.image.getFormat() == juce::Image::RGB))
        chartUnderCorona.image = WholePageImageType::make (juce::Image::RGB, size.getWidth(), size.getHeight());

    chartUnderCorona.origin = corona.origin;
    chartUnderCorona.scale = corona.scale;
    chartUnderCorona.shift = corona.shift;

    const juce::Image::BitmapData chart (background, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData over (corona.image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (chartUnderCorona.image, juce::Image::BitmapData::writeOnly);
    const auto area = (size + corona.origin).getIntersection (background.getBounds());
    chartUnderCoronaRow.resize ((size_t) juce::jmax (0, area.getWidth()));
    auto* row = chartUnderCoronaRow.data();

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto* coronaRow = reinterpret_cast<const juce::uint32*> (over.getPixelPointer (area.getX() - corona.origin.x,
                                                                                              y - corona.origin.y));
        layOpaquePixels (row, chart.getPixelPointer (area.getX(), y), area.getWidth());
        blendPixels (row, coronaRow, area.getWidth());

        auto* rgb = out.getPixelPointer (area.getX() - corona.origin.x, y - corona.origin.y);

        for (int x = 0; x < area.getWidth(); ++x, rgb += out.pixelStride)
        {
            jassert ((row[x] >> 24) == 0xff);
            reinterpret_cast<juce::PixelRGB*> (rgb)->set (*reinterpret_cast<const juce::PixelARGB*> (row + x));
        }
    }
}

// The chart's pieces split at the corona's square, and the particles that
// reach into it (each dot's pixels, its antialiasing and a pixel round
// them, on the chart's grid): under them the chart is laid again and the
// corona blended over them after they are drawn, as without the picture.
void SkyWheel::splitChartPieces()
{
    const auto square = chartUnderCorona.image.getBounds() + chartUnderCorona.origin;
    chartOutside.clear();
    chartInside.clear();
    chartUnderParticles.clear();
    coronaOverParticles.clear();

    for (const auto& piece : chartPieces)
    {
        const auto inside = piece.getIntersection (square);

        if (inside.isEmpty())
        {
            chartOutside.push_back (piece);
            continue;
        }

        chartInside.push_back (inside);
        const auto above = piece.withBottom (inside.getY()), below = piece.withTop (inside.getBottom());
        const auto left = inside.withX (piece.getX()).withRight (inside.getX());
        const auto right = inside.withX (inside.getRight()).withRight (piece.getRight());

        for (const auto& part : { above, below, left, right })
            if (! part.isEmpty())
                chartOutside.push_back (part);
    }

    particleReach.clear();
    const float scale = backgroundScale;

    for (const auto& particle : particles)
    {
        const juce::Rectangle<float> dot (particle.x - 0.8f, particle.y - 0.8f, 1.6f, 1.6f);
        const auto pixels = (dot.getSmallestIntegerContainer().expanded (1).toFloat() * scale + backgroundShift)
                                .getSmallestIntegerContainer().expanded (1);

        if (pixels.intersects (square))
            particleReach.add (pixels.getIntersection (square));
    }

    // (Both lists of pieces go down the grid band by band: only those from
    // the first that reaches below a reach's top to the last above its
    // bottom can meet it.)
    const auto addMeeting = [] (const std::vector<juce::Rectangle<int>>& pieces, juce::Rectangle<int> reach,
                                std::vector<juce::Rectangle<int>>& parts)
    {
        auto piece = std::partition_point (pieces.begin(), pieces.end(),
                                           [&] (const juce::Rectangle<int>& p) { return p.getBottom() <= reach.getY(); });

        for (; piece != pieces.end() && piece->getY() < reach.getBottom(); ++piece)
            if (const auto part = piece->getIntersection (reach); ! part.isEmpty())
                parts.push_back (part);
    };

    for (const auto& reach : particleReach)
    {
        addMeeting (chartInside, reach, chartUnderParticles);
        addMeeting (coronaPieces, reach, coronaOverParticles);
    }
}

// The sun disc's parts that change only with the sky, the size or the look
// are drawn once, at the disc's resting radius, into layers at the screen's
// density; each frame blits them and clips them to the breathing disc (which
// moves its edge by at most 0.6 px). Drawn per frame, the corona's gradient
// and the hatching inside the disc alone would cost more than the rest of the
// frame together.
SkyWheel::Masks SkyWheel::makeMasks (float scale, juce::Point<float> shift, int width, int height)
{
    Masks masks;
    masks.base = WholePageImageType::make (juce::Image::SingleChannel, width, height);

    {
        juce::Graphics mg (masks.base);
        const auto toMask = juce::AffineTransform::scale (scale).translated (shift);
        mg.addTransform (toMask);
        drawWheelBase (mg, masks.base, toMask);
    }

    // The emblem's mask holds the square its longest rays reach.
    masks.emblem = makeLayer (sunDiscRadius * diameter() + 4.0f + 0.07f * diameter() + 2.0f, scale, {}, juce::Image::SingleChannel);
    {
        juce::Graphics eg (masks.emblem.image);
        prepareLayerGraphics (eg, masks.emblem);
        drawSunEmblem (eg, diameter(), masks.emblem.image, layerTransform (masks.emblem));
    }

    // The hatching inside the disc, at full strength: a frame lays it at the
    // strength of the level.
    if (const float r = sunDiscRadius * diameter(); r + 0.6f > 12.0f)
    {
        masks.hatch = makeLayer (r + 1.0f, scale, {}, juce::Image::SingleChannel);
        hatchRing (masks.hatch.image, layerTransform (masks.hatch), nullptr, getPalette()[3], 0.0f, r + 1.0f, 3.2f, 30.0f, 0.45f);
    }

    return masks;
}

int SkyWheel::layerHalf (float radius, float scale)
{
    return (int) std::ceil (radius * scale) + 1;
}

SkyWheel::DeviceLayer SkyWheel::makeLayerPlace (float radius, float scale) const
{
    const auto c = centre() * scale + backgroundShift;
    const int half = layerHalf (radius, scale);

    DeviceLayer layer;
    layer.origin = { (int) std::floor (c.x) - half, (int) std::floor (c.y) - half };
    layer.scale = scale;
    layer.shift = backgroundShift;
    return layer;
}

SkyWheel::DeviceLayer SkyWheel::makeLayer (float radius, float scale, juce::Image previous,
                                           juce::Image::PixelFormat format, bool clearPrevious) const
{
    const int half = layerHalf (radius, scale);
    auto layer = makeLayerPlace (radius, scale);

    // The pixels a layer of the same size had are used again: a new image
    // of a large wheel at twice the density costs more in fresh memory
    // pages than in the drawing done into it.
    if (previous.isValid() && previous.getWidth() == 2 * half && previous.getHeight() == 2 * half
        && previous.getFormat() == format && previous.getReferenceCount() == 1)
    {
        if (clearPrevious)
            clearPixels (previous);

        layer.image = previous;
        layer.clear = clearPrevious;
    }
    else
    {
        layer.image = SpareWheelImages::getInstance()->take (format, 2 * half, 2 * half, clearPrevious, &layer.clear);
    }

    return layer;
}

juce::AffineTransform SkyWheel::layerTransform (const DeviceLayer& layer)
{
    return juce::AffineTransform::scale (layer.scale).translated (layer.shift - layer.origin.toFloat());
}

void SkyWheel::prepareLayerGraphics (juce::Graphics& g, const DeviceLayer& layer)
{
    g.addTransform (layerTransform (layer));
}

void SkyWheel::drawLayer (juce::Graphics& g, const DeviceLayer& layer, float opacity)
{
    // Images are drawn at the opacity of the colour last set.
    g.setOpacity (opacity);
    drawDeviceImage (g, layer.image, layer.scale, layer.scale, layer.origin.toFloat() - layer.shift);
}

void SkyWheel::makeDiscPicture (float scale)
{
    const float v = 1.0f - 0.85f * level;
    const bool shaded = viewMode == 0 || viewMode == 1;
    const auto& p = getPalette();

    DiscPictureKey coverKey;
    coverKey.background = backgroundRedraws;
    coverKey.viewMode = viewMode;
    coverKey.shade = shaded ? p[0].withAlpha (0.6f * v).getAlpha() : 0;
    coverKey.hatch = shaded ? juce::Colours::black.withAlpha (0.25f * v).getAlpha() : 0;
    coverKey.scale = scale;

    auto pictureKey = coverKey;
    pictureKey.content = discContentGeneration;

    if (pictureKey == discPictureKey)
        return;

    discPictureKey = pictureKey;
    auto previousPicture = std::move (discPicture.image);
    discPicture = {};

    const float r = sunDiscRadius * diameter();

    if (r + 0.6f <= 12.0f || glazeLayer.image.isNull())
        return;

    const auto c = centre();
    const auto cover = circleBounds (c, r + 1.0f);

    if (! (coverKey == discCoverKey))
    {
        discCoverKey = coverKey;
        // Over a clear layer the glaze's blend is its own pixels: where the
        // glaze has the cover's size they are copied over all of it, so
        // the old cover's pixels need no clearing first.
        discCover = makeLayer (r + 1.0f, scale, std::move (discCover.image), juce::Image::ARGB, false);
        const bool copied = glazeLayer.image.getBounds() == discCover.image.getBounds();

        if (copied)
            copyPixels (glazeLayer.image, discCover.image);
        else
            clearPixels (discCover.image);

        juce::Graphics g (discCover.image);
        prepareLayerGraphics (g, discCover);
        g.reduceClipRegion (circleCover (c, r + shownDiscReach, 16));

        if (! copied)
            drawLayer (g, glazeLayer);

        if (shaded)
        {
            // The disc less the waveform ring's inside; the breathing disc's
            // clip gives it its edge.
            juce::Path shade;
            shade.addEllipse (cover);
            shade.addPath (ring);
            shade.setUsingNonZeroWinding (false);

            // (The clip does not reach into the shade.)
            if (discCover.image.getFormat() == juce::Image::ARGB)
            {
                fillPathInto (discCover.image, shade, layerTransform (discCover), p[0].withAlpha (0.6f * v));
            }
            else
            {
                g.setColour (p[0].withAlpha (0.6f * v));
                g.fillPath (shade);
            }

            if (hatchLayer.image.getBounds() == discCover.image.getBounds())
                inkThroughMask (discCover.image, hatchLayer.image, {}, p[3], 0.25f * v);

            drawAspectLines (g, 0.25f, 0.4f, 0.6f, 1.2f);
        }
    }

    // An opaque fill takes the place of whatever the pixels it covers whole
    // held: an image used again is cleared only round them.
    const bool opaqueFill = p[7].isOpaque();
    const auto bands = circleCover (c, r + shownDiscReach, 16);
    discPicture = makeLayer (r + 1.0f, scale, std::move (previousPicture), juce::Image::ARGB, ! opaqueFill);

    std::vector<std::pair<int, int>> whole;

    if (opaqueFill)
        whole = clearPixelsOutside (discPicture.image, bands, cover, layerTransform (discPicture));

    juce::Graphics g (discPicture.image);
    prepareLayerGraphics (g, discPicture);
    g.reduceClipRegion (bands);
    g.setColour (p[7]);

    // The pixels the opaque fill covers whole take its colour as plain
    // rows, the renderer fills the rest (its edges).
    if (opaqueFill)
    {
        juce::RectangleList<int> wholePixels;

        for (int y = 0; y < (int) whole.size();)
        {
            const auto span = whole[(size_t) y];
            int below = y + 1;

            while (below < (int) whole.size() && whole[(size_t) below] == span)
                ++below;

            if (span.second > span.first)
                wholePixels.addWithoutMerging ({ span.first, y, span.second - span.first, below - y });

            y = below;
        }

        if (fillRectLeavingOut (g, cover, wholePixels))
        {
            juce::Image::BitmapData pixels (discPicture.image, juce::Image::BitmapData::readWrite);
            const auto colour = p[7].getPixelARGB().getNativeARGB();

            for (int y = 0; y < (int) whole.size(); ++y)
                if (whole[(size_t) y].second > whole[(size_t) y].first)
                    std::fill (reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y)) + whole[(size_t) y].first,
                               reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y)) + whole[(size_t) y].second, colour);
        }
    }
    else
    {
        g.fillRect (cover);
    }

    // The content and the cover have the picture's size and place (they are
    // made for the same radius): they are blended over it here, over the
    // circle the clip covers. What lies outside it is never shown.
    const auto layerCentre = c.transformedBy (layerTransform (discPicture));
    const float reach = (r + shownDiscReach) * scale + 1.0f;

    const auto blendable = [this] (const DeviceLayer& layer)
    {
        return layer.image.getBounds() == discPicture.image.getBounds() && layer.origin == discPicture.origin
            && layer.image.getFormat() == juce::Image::ARGB && discPicture.image.getFormat() == juce::Image::ARGB;
    };

    if (pixelated.valid)
    {
        if (pixelated.place.origin == discPicture.origin && pixelated.place.scale == discPicture.scale
            && pixelated.place.shift == discPicture.shift && pixelated.size == discPicture.image.getWidth()
            && pixelated.size == discPicture.image.getHeight() && blendable (discCover))
        {
            // As the content's layer and the cover are blended below, the
            // content's row taken from the texture (clear outside its
            // square, which leaves the picture as it is).
            juce::Image::BitmapData target (discPicture.image, juce::Image::BitmapData::readWrite);
            const juce::Image::BitmapData over (discCover.image, juce::Image::BitmapData::readOnly);
            const auto area = pixelated.area;

            forRunsWithin (target, layerCentre, reach, [&] (int y, juce::uint32* out, int left, int right)
            {
                const int from = juce::jmax (left, area.getX()), to = juce::jmin (right, area.getRight());

                if (y >= area.getY() && y < area.getBottom() && to > from)
                    blendPixels (out + from, pixelatedRowOf (y) + (from - area.getX()), to - from);

                blendPixels (out + left, reinterpret_cast<const juce::uint32*> (over.getLinePointer (y)) + left, right - left);
            });

            return;
        }

        layPixelatedContent (discContent);
    }

    if (blendable (discContent) && blendable (discCover))
    {
        blendPixelsWithin ({ &discContent.image, &discCover.image }, discPicture.image, layerCentre, reach);
        return;
    }

    for (const auto* layer : { &discContent, &discCover })
    {
        if (blendable (*layer))
            blendPixelsWithin ({ &layer->image }, discPicture.image, layerCentre, reach);
        else
            drawLayer (g, *layer);
    }
}

void SkyWheel::makeSunLayers (float scale)
{
    ++coronaGeneration;

    auto previousCorona = std::move (coronaLayer.image);
    auto previousGlaze = std::move (glazeLayer.image);
    coronaLayer = {};
    glazeLayer = {};

    const float d = diameter();
    const float r = sunDiscRadius * d;

    if (r + 0.6f <= 12.0f)
        return;

    const auto& p = getPalette();
    const auto c = centre();
    const float wind = drives().wind;
    const float corona = (1.28f + 0.35f * wind) * r;
    coronaRadius = corona;

    // The gradients are laid out in the layers' own pixels: a radial
    // gradient under a scale is worked out pixel by pixel through the
    // inverse transform, several times the cost of the plain one.
    // A layer used again (or a kept one) keeps its old pixels: only those
    // the new drawing leaves alone are cleared (for the corona, the corners
    // outside its gradient; for the glaze, the edge its flat cover does not
    // fill whole).
    coronaLayer = makeLayer (corona, scale, std::move (previousCorona), juce::Image::ARGB, false);
    {
        const auto toLayer = layerTransform (coronaLayer);
        const auto lc = c.transformedBy (toLayer);
        blendRadialGradient (coronaLayer.image,
                             juce::ColourGradient (p[7].withAlpha (0.3f + 0.3f * wind), lc,
                                                   p[7].withAlpha (0.0f), { lc.x + corona * scale, lc.y }, true),
                             juce::PixelARGB (0, 0, 0, 0), gradientSteps, ! coronaLayer.clear);
    }

    // A little larger than the disc, so that the clip of the breathing disc
    // always finds it covered.
    glazeLayer = makeLayer (r + 1.0f, scale, std::move (previousGlaze), juce::Image::ARGB, false);
    {
        const auto toLayer = layerTransform (glazeLayer);
        const auto lc = c.transformedBy (toLayer);
        const auto cover = circleBounds (c, r + 1.0f).transformedBy (toLayer);

        const auto flat = p[7].withAlpha ((juce::uint8) 36);

        // The layer is clear: the pixels the cover holds whole take its
        // colour as it is, and the renderer fills only its antialiased edge
        // (the clip's edges lie on whole pixels, so they leave its pixels
        // as they would be).
        const auto inner = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (cover.getX()), (int) std::ceil (cover.getY()),
                                                                     (int) std::floor (cover.getRight()), (int) std::floor (cover.getBottom()))
                               .getIntersection (glazeLayer.image.getBounds());
        {
            juce::RectangleList<int> edge (glazeLayer.image.getBounds());
            edge.subtract (inner);

            if (! glazeLayer.clear)
            {
                juce::Image::BitmapData pixels (glazeLayer.image, juce::Image::BitmapData::writeOnly);

                for (const auto& area : edge)
                    for (int y = area.getY(); y < area.getBottom(); ++y)
                        std::memset (pixels.getPixelPointer (area.getX(), y), 0, (size_t) area.getWidth() * sizeof (juce::PixelARGB));
            }

            juce::Graphics g (glazeLayer.image);

            if (g.reduceClipRegion (edge))
            {
                g.setColour (flat);
                g.fillRect (cover);
            }
        }

        if (! inner.isEmpty())
        {
            juce::Image::BitmapData pixels (glazeLayer.image, juce::Image::BitmapData::readWrite);
            const auto colour = flat.getPixelARGB();

            for (int y = inner.getY(); y < inner.getBottom(); ++y)
            {
                auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
                std::fill (line + inner.getX(), line + inner.getRight(), colour);
            }
        }

        // The cover reaches well past the gradient's radius: all the
        // gradient's pixels hold the flat colour.
        const auto glaze = flat.getPixelARGB();

        blendRadialGradient (glazeLayer.image,
                             juce::ColourGradient (p[3].withAlpha ((juce::uint8) 115), lc,
                                                   p[3].withAlpha (0.0f), { lc.x + 0.72f * r * scale, lc.y }, true),
                             glaze, gradientSteps);
    }
}

// The photograph or the procedural sun stretched over the disc's square, made
// again whenever either changes (the procedural sun every second tick).
void SkyWheel::makeDiscContent (float scale)
{
    discContentDirty = false;
    auto previousContent = std::move (discContent.image);
    discContent = {};
    const auto previousStretch = lastStretchKey;
    lastStretchKey = {};
    pixelated.valid = false;
    pixelatedRowSource = -1;
    ++discContentGeneration;

    const float r = sunDiscRadius * diameter();

    if (r + 0.6f <= 12.0f)
        return;

    const bool photoMode = viewMode == 0 || viewMode == 2;
    const auto& source = photoMode && sunImage.isValid() ? sunImage : sunTexture;

    if (! source.isValid())
        return;

    if (! photoMode)
    {
        // The pixelated looks: every screen pixel takes the texture pixel
        // it falls in. The disc's picture takes them row by row from a copy
        // of the texture: no layer of their own.
        if (auto* spare = SpareWheelImages::getInstanceWithoutCreating())
            spare->give (std::move (previousContent));

        auto& content = pixelated;
        content.place = makeLayerPlace (r + 1.0f, scale);
        content.size = 2 * layerHalf (r + 1.0f, scale);

        // The disc's square in the layer's pixels.
        const auto c = centre() * scale + content.place.shift;
        const juce::Rectangle<float> square (c.x - r * scale - (float) content.place.origin.x,
                                             c.y - r * scale - (float) content.place.origin.y,
                                             2.0f * r * scale, 2.0f * r * scale);
        const auto area = square.getSmallestIntegerContainer().getIntersection ({ content.size, content.size });
        content.area = area;

        const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
        jassert (from.pixelFormat == juce::Image::ARGB);
        content.textureWidth = from.width;
        content.texels.resize ((size_t) (from.width * from.height));

        for (int y = 0; y < from.height; ++y)
            std::memcpy (content.texels.data() + (size_t) (y * from.width), from.getLinePointer (y),
                         (size_t) from.width * sizeof (juce::uint32));

        // The texture column of each screen column and row, worked out once.
        columnSources.resize ((size_t) juce::jmax (0, area.getWidth()));

        for (int x = area.getX(); x < area.getRight(); ++x)
            columnSources[(size_t) (x - area.getX())]
                = juce::jlimit (0, from.width - 1,
                                (int) std::floor (((float) x + 0.5f - square.getX()) / square.getWidth() * (float) from.width));

        content.rowSources.resize ((size_t) juce::jmax (0, area.getHeight()));

        for (int y = area.getY(); y < area.getBottom(); ++y)
            content.rowSources[(size_t) (y - area.getY())]
                = juce::jlimit (0, from.height - 1,
                                (int) std::floor (((float) y + 0.5f - square.getY()) / square.getHeight() * (float) from.height));

        content.valid = true;
        return;
    }

    // The stretch lays the same pixels whenever the layer's place, the
    // disc and the source's size are the same: a layer used again for one
    // like the last keeps its other pixels clear, and the stretch clears
    // only those it lays.
    const auto place = makeLayerPlace (r + 1.0f, scale);
    const int size = 2 * layerHalf (r + 1.0f, scale);
    const std::array<float, 8> stretchKey { (float) place.origin.x, (float) place.origin.y, (float) size, place.scale,
                                            place.shift.x, place.shift.y, r,
                                            (float) (source.getWidth() * 65536 + source.getHeight()) };
    const bool sameStretch = stretchKey == previousStretch && previousContent.isValid() && previousContent.getWidth() == size
                          && previousContent.getHeight() == size && previousContent.getFormat() == juce::Image::ARGB
                          && previousContent.getReferenceCount() == 1;
    discContent = makeLayer (r + 1.0f, scale, std::move (previousContent), juce::Image::ARGB, ! sameStretch);

    // The disc's square in the layer's pixels.
    const auto c = centre() * scale + discContent.shift;
    const juce::Rectangle<float> square (c.x - r * scale - (float) discContent.origin.x,
                                         c.y - r * scale - (float) discContent.origin.y,
                                         2.0f * r * scale, 2.0f * r * scale);

    const auto toSquare = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                              .getTransformToFit (source.getBounds().toFloat(), square);

    // Only the disc of the picture ever shows: the resample is worked
    // out there alone, as the renderer would work it out.
    if (stretchWithin (source, discContent.image, toSquare, c - discContent.origin.toFloat(),
                       (r + shownDiscReach) * scale + 2.0f, sameStretch))
    {
        lastStretchKey = stretchKey;
        return;
    }

    if (sameStretch)
        clearPixels (discContent.image);

    juce::Graphics g (discContent.image);
    g.drawImage (source, square, juce::RectanglePlacement::stretchToFit);
}

// The pixelated content's row y (within its area), from the area's left.
const juce::uint32* SkyWheel::pixelatedRowOf (int y)
{
    const auto& content = pixelated;
    const int sy = content.rowSources[(size_t) (y - content.area.getY())];

    if (sy != pixelatedRowSource)
    {
        pixelatedRowSource = sy;
        pixelatedRow.resize (columnSources.size());
        const auto* row = content.texels.data() + (size_t) (sy * content.textureWidth);
        auto* out = pixelatedRow.data();

        for (const int sx : columnSources)
            *out++ = row[sx];
    }

    return pixelatedRow.data();
}

// The pixelated content laid into a clear layer of its own place and size,
// for a picture that cannot take it row by row.
void SkyWheel::layPixelatedContent (DeviceLayer& layer)
{
    lastStretchKey = {};
    layer = pixelated.place;
    layer.image = SpareWheelImages::getInstance()->take (juce::Image::ARGB, pixelated.size, pixelated.size, true, &layer.clear);
    juce::Image::BitmapData to (layer.image, juce::Image::BitmapData::writeOnly);
    const auto& area = pixelated.area;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        std::memcpy (to.getPixelPointer (area.getX(), y), pixelatedRowOf (y), columnSources.size() * sizeof (juce::uint32));
}

//==============================================================================
void SkyWheel::timerCallback()
{
    if (isOnScreen (*this))
        tick();
}

void SkyWheel::tick()
{
    // Where the moving parts were; they are painted over wherever they go.
    auto& changed = *frameArea;
    changed.clear();
    addAnimatedArea (changed);
    clearParticleCells();
    markParticleCells();

    clock += tickSeconds;

    if (getLevel)
    {
        const float value = getLevel();
        const float peak = std::isfinite (value) ? juce::jmax (value, 0.0001f) : 0.0001f;
        const float target = juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (peak) + 48.0f) / 48.0f);
        level = juce::jmax (0.93f * level, target);
    }

    if (viewMode == 3)
        clock += 0.12f * level;

    const auto dr = drives();

    if (viewMode == 1 || viewMode == 3 || ! sunImage.isValid())
    {
        const bool odd = textureTick % 2 == 1;
        ++textureTick;

        if (odd || ! sunTexture.isValid())
            renderSunTexture ((viewMode == 3 ? 0.6f * level : 0.0f)
                              + juce::jmax (0.6f * dr.sunspots + 0.25f * dr.wind, dr.flare));
    }

    moveParticles (dr);

    if (backgroundDirty || animationInputsChanged)
    {
        animationInputsChanged = false;
        changed.clear();
        repaintWhole();
        return;
    }

    shownDrives = dr;
    shownTint = unit (-sky.bz / 20.0f);
    discRepaintAsked = true;
    addAnimatedArea (changed);
    markParticleCells();
    repaintFrameAreas();
}

// What a frame changed: the disc's area, the aurora's rows and the
// particles' cells, each kept for the paint, which draws them apart.
void SkyWheel::repaintFrameAreas()
{
    const auto bounds = getLocalBounds();

    // The disc's and the aurora's areas apart (an area that overlaps
    // another is cut round it), and the particles' cells.
    frameParts.clear();

    for (const auto& piece : frameArea->getPieces())
        frameParts.add (piece.getIntersection (bounds));

    addAuroraArea (frameParts);

    frameArea->clear();
    frameCells.clear();
    gatherParticleCells (frameCells);

    // Each area painted apart costs the renderer a pass of every drawing
    // step that reaches it: the frame is painted in parts only where the
    // pixels that spares outweigh that, else as the one rectangle round
    // them all (at the density the wheel was last painted at).
    const double density = (double) juce::jmax (1.0f, backgroundScale);
    const double pixelsPerDevicePixel = density * density;
    double partsArea = 0.0;
    auto all = frameParts.getBounds();

    for (const auto& r : frameParts)
        partsArea += (double) r.getWidth() * r.getHeight();

    for (const auto& r : frameCells)
    {
        partsArea += (double) r.getWidth() * r.getHeight();
        all = all.isEmpty() ? r : all.getUnion (r);
    }

    const auto areas = (double) (frameParts.getNumRectangles() + (int) frameCells.size());
    const bool apart = partsArea * pixelsPerDevicePixel + devicePixelsPerArea * areas
                     < (double) all.getWidth() * all.getHeight() * pixelsPerDevicePixel;

    if (! apart)
    {
        // (In one go, as the one rectangle would be: the bands are only
        // what the window clears, shows and paints beneath.)
        askedInOneGo = true;

        for (const auto& band : bandsWithoutEmptyCorners (all, frameParts, frameCells, centre(), 0.5f * diameter() + 2.0f))
            askFor (band, false);

        return;
    }

    for (const auto& r : frameParts)
        askFor (r, false);

    for (const auto& r : frameCells)
        askFor (r, true);
}

// The wheel is round: a frame changes nothing in the corners of its square
// outside the outermost ring but where a particle flies, and a particle's
// cell is one of the areas. A repaint there would still cost the window a
// clear and a copy of those pixels, and off the wheel's own ground a paint
// of whatever lies beneath them (in the orrery, the inner rings' titles and
// knobs). So the corners' squares that no area reaches are left out, and
// what is left is asked for as bands of whole rows, each as wide as the
// corners beside it leave it.
std::vector<juce::Rectangle<int>> SkyWheel::bandsWithoutEmptyCorners (juce::Rectangle<int> all,
                                                                     const juce::RectangleList<int>& parts,
                                                                     const std::vector<juce::Rectangle<int>>& cells,
                                                                     juce::Point<float> centre, float reach)
{
    const int left = all.getX(), top = all.getY(), right = all.getRight(), bottom = all.getBottom();

    // Each corner's square as large as no area reaches into, at most half
    // the rectangle's side so that no two meet.
    int topLeft = juce::jmin (all.getWidth(), all.getHeight()) / 2;
    int topRight = topLeft, bottomLeft = topLeft, bottomRight = topLeft;

    const auto narrow = [&] (juce::Rectangle<int> r)
    {
        if (r.isEmpty())
            return;

        topLeft = juce::jmin (topLeft, juce::jmax (r.getX() - left, r.getY() - top));
        topRight = juce::jmin (topRight, juce::jmax (right - r.getRight(), r.getY() - top));
        bottomLeft = juce::jmin (bottomLeft, juce::jmax (r.getX() - left, bottom - r.getBottom()));
        bottomRight = juce::jmin (bottomRight, juce::jmax (right - r.getRight(), bottom - r.getBottom()));
    };

    for (const auto& r : parts)
        narrow (r);

    for (const auto& r : cells)
        narrow (r);

    // Then each no larger than lies wholly outside the circle.
    const auto outsideCircle = [centre, reach] (juce::Rectangle<int> square)
    {
        const float dx = juce::jmax (0.0f, (float) square.getX() - centre.x, centre.x - (float) square.getRight());
        const float dy = juce::jmax (0.0f, (float) square.getY() - centre.y, centre.y - (float) square.getBottom());
        return dx * dx + dy * dy >= reach * reach;
    };

    const auto fit = [&outsideCircle] (int side, auto squareOf)
    {
        for (side = juce::jmax (0, side); side > 0 && ! outsideCircle (squareOf (side)); --side) {}
        return side;
    };

    topLeft = fit (topLeft, [&] (int n) { return juce::Rectangle<int> (left, top, n, n); });
    topRight = fit (topRight, [&] (int n) { return juce::Rectangle<int> (right - n, top, n, n); });
    bottomLeft = fit (bottomLeft, [&] (int n) { return juce::Rectangle<int> (left, bottom - n, n, n); });
    bottomRight = fit (bottomRight, [&] (int n) { return juce::Rectangle<int> (right - n, bottom - n, n, n); });

    // The rows where a band's width changes.
    std::array<int, 6> rows { top, top + topLeft, top + topRight, bottom - bottomLeft, bottom - bottomRight, bottom };
    std::sort (rows.begin(), rows.end());

    std::vector<juce::Rectangle<int>> bands;

    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
    {
        const int y0 = rows[i], y1 = rows[i + 1];

        if (y1 <= y0)
            continue;

        const int x0 = left + juce::jmax (y0 < top + topLeft ? topLeft : 0, y1 > bottom - bottomLeft ? bottomLeft : 0);
        const int x1 = right - juce::jmax (y0 < top + topRight ? topRight : 0, y1 > bottom - bottomRight ? bottomRight : 0);

        if (x1 <= x0)
            continue;

        // A band as wide as the one above it joins it.
        if (! bands.empty() && bands.back().getX() == x0 && bands.back().getRight() == x1 && bands.back().getBottom() == y0)
            bands.back().setBottom (y1);
        else
            bands.emplace_back (x0, y0, x1 - x0, y1 - y0);
    }

    return bands;
}

void SkyWheel::askFor (juce::Rectangle<int> area, bool particleCell)
{
    if (area.isEmpty())
        return;

    // (Past the most painted apart, the paint draws in one go: no more
    // are kept.)
    auto& list = particleCell ? askedCells : askedAreas;

    if (list.size() <= (particleCell ? mostCellsPaintedApart : mostAreasPaintedApart))
        list.push_back (area);

    repaint (area);
}

// The particles fly apart over the whole wheel, each a dot of a few pixels:
// a frame repaints the cells of a grid that their dots touch, where they
// were and where they are, instead of a box round them all.
void SkyWheel::clearParticleCells()
{
    const int columns = (getWidth() + particleCell - 1) / particleCell;
    const int rows = (getHeight() + particleCell - 1) / particleCell;
    particleGridColumns = juce::jmax (0, columns);
    particleCellsMarked.assign ((size_t) juce::jmax (0, columns * rows), 0);
}

void SkyWheel::markParticleCells()
{
    const int columns = particleGridColumns;

    if (columns <= 0)
        return;

    const int rows = (int) particleCellsMarked.size() / columns;

    for (const auto& particle : particles)
    {
        // The dot's pixels, its antialiasing and one pixel round them, as a
        // repaint of its square would take.
        if (! (std::isfinite (particle.x) && std::isfinite (particle.y)))
            continue;

        const float x0 = juce::jlimit (-1.0e6f, 1.0e6f, particle.x - 2.8f), x1 = juce::jlimit (-1.0e6f, 1.0e6f, particle.x + 2.8f);
        const float y0 = juce::jlimit (-1.0e6f, 1.0e6f, particle.y - 2.8f), y1 = juce::jlimit (-1.0e6f, 1.0e6f, particle.y + 2.8f);

        if (x1 < 0.0f || y1 < 0.0f)
            continue;

        const int c0 = juce::jmax (0, (int) std::floor (x0) / particleCell);
        const int c1 = juce::jmin (columns - 1, (int) std::floor (x1) / particleCell);
        const int r0 = juce::jmax (0, (int) std::floor (y0) / particleCell);
        const int r1 = juce::jmin (rows - 1, (int) std::floor (y1) / particleCell);

        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                particleCellsMarked[(size_t) (r * columns + c)] = 1;
    }
}

void SkyWheel::gatherParticleCells (std::vector<juce::Rectangle<int>>& cells) const
{
    const int columns = particleGridColumns;

    if (columns <= 0)
        return;

    const int rows = (int) particleCellsMarked.size() / columns;
    const auto bounds = getLocalBounds();

    // Each row's runs of marked cells.
    for (int r = 0; r < rows; ++r)
    {
        const auto* row = particleCellsMarked.data() + (size_t) (r * columns);

        for (int c = 0; c < columns;)
        {
            if (row[c] == 0)
            {
                ++c;
                continue;
            }

            int end = c;
            while (end < columns && row[end] != 0)
                ++end;

            const auto cell = juce::Rectangle<int> (c * particleCell, r * particleCell, (end - c) * particleCell, particleCell)
                                  .getIntersection (bounds);

            if (! cell.isEmpty())
                cells.push_back (cell);

            c = end;
        }
    }
}

void SkyWheel::repaintWhole()
{
    wholeRepaintAsked = true;
    askedAreas.clear();
    askedCells.clear();
    askedInOneGo = false;
    repaint();
}

void SkyWheel::addAnimatedArea (DirtyArea& area) const
{
    const float d = diameter();
    const auto c = centre();
    const auto dr = shownDrives;

    if (sunDiscRadius * d + 0.6f > 12.0f)
        area.addCircle (c, discReach (dr));

    // (The aurora's rows and the particles' cells are repainted apart:
    // addAuroraArea, markParticleCells.)
}

// The aurora's arcs sweep round the whole ring between them: the ring they
// run in (with a pixel round it for their antialiasing), as the rows of a
// grid, each row's one or two runs. The rows meet on whole pixels and none
// overlaps another, so that no row is cut through the ring: a shape drawn
// in two parts split across it would not meet itself to the bit where it
// crosses the cut.
void SkyWheel::addAuroraArea (juce::RectangleList<int>& area) const
{
    const auto dr = shownDrives;

    if (! (dr.kp > 0.12f))
        return;

    const float d = diameter();
    const auto c = centre();
    const float inner = 0.475f * d - 3.0f - 0.5f * (1.0f + 2.0f * dr.kp) - 1.0f;
    const float outer = 0.475f * d + 3.0f + 0.5f * (1.0f + 2.0f * dr.kp) + 1.0f;
    const auto bounds = getLocalBounds();

    if (! (std::isfinite (inner) && std::isfinite (outer)) || outer > 1.0e5f)
        return;

    constexpr int rows = 16;
    const int top = (int) std::floor (c.y - outer), bottom = (int) std::ceil (c.y + outer);

    for (int i = 0; i < rows; ++i)
    {
        const int y0 = top + (bottom - top) * i / rows, y1 = top + (bottom - top) * (i + 1) / rows;

        if (y1 <= y0)
            continue;

        const float above = (float) y0 - c.y, below = (float) y1 - c.y;
        const float nearest = above <= 0.0f && below >= 0.0f ? 0.0f : juce::jmin (std::abs (above), std::abs (below));
        const float farthest = juce::jmax (std::abs (above), std::abs (below));
        const float xo = std::sqrt (juce::jmax (0.0f, outer * outer - nearest * nearest));
        const float xi = inner > farthest ? std::sqrt (inner * inner - farthest * farthest) : 0.0f;
        const int left = (int) std::floor (c.x - xo), right = (int) std::ceil (c.x + xo);
        const int innerLeft = (int) std::ceil (c.x - xi), innerRight = (int) std::floor (c.x + xi);

        if (innerRight - innerLeft < 2)
        {
            area.add (juce::Rectangle<int>::leftTopRightBottom (left, y0, right, y1).getIntersection (bounds));
        }
        else
        {
            area.add (juce::Rectangle<int>::leftTopRightBottom (left, y0, innerLeft, y1).getIntersection (bounds));
            area.add (juce::Rectangle<int>::leftTopRightBottom (innerRight, y0, right, y1).getIntersection (bounds));
        }
    }
}

void SkyWheel::moveParticles (const Drives& dr)
{
    const float d = diameter();
    const auto c = centre();
    const auto spawn = bodyPosition (0, bodyCircleRadius * d);

    if (std::isfinite (spawn.x) && std::isfinite (spawn.y))
    {
        const int wanted = 20 + (int) (120.0f * dr.density) - (int) particles.size();
        const float speed = (0.4f + 1.8f * dr.wind) * d / 300.0f;

        for (int n = juce::jmin (4, wanted); n > 0; --n)
        {
            const float t = random.nextFloat() * twoPi;
            WindParticle particle;
            particle.x = spawn.x;
            particle.y = spawn.y;
            particle.vx = std::cos (t) * speed;
            particle.vy = std::sin (t) * speed;
            particle.life = 1.5f + 2.0f * random.nextFloat();
            particles.push_back (particle);
        }
    }

    const float jitter = 0.15f + 1.2f * dr.kp;

    for (auto& particle : particles)
    {
        particle.age += tickSeconds;
        particle.x += particle.vx + (random.nextFloat() - 0.5f) * jitter;
        particle.y += particle.vy + (random.nextFloat() - 0.5f) * jitter;

        // The wind turns slowly about the centre.
        const float x = particle.x, y = particle.y;
        particle.x = x - (y - c.y) * 0.002f;
        particle.y = y + (x - c.x) * 0.002f;
    }

    const float right = (float) getWidth() + 20.0f;
    const float bottom = (float) getHeight() + 20.0f;

    particles.erase (std::remove_if (particles.begin(), particles.end(), [&] (const WindParticle& particle)
                                     {
                                         return particle.age > particle.life
                                             || ! (particle.x >= -20.0f && particle.x <= right
                                                   && particle.y >= -20.0f && particle.y <= bottom);
                                     }),
                     particles.end());
}

//==============================================================================
void SkyWheel::renderSunTexture (float activity)
{
    const bool dithered = viewMode == 1 || viewMode == 3;
    const int n = dithered ? 40 : 96;

    if (! sunTexture.isValid() || sunTexture.getWidth() != n || sunTexture.getHeight() != n)
        sunTexture = juce::Image (juce::Image::ARGB, n, n, true);

    const float a = std::isfinite (activity) ? activity : 0.0f;
    const float t = clock;
    const float grain = 3.0f * a + 2.6f;
    const float contrast = 1.6f - 0.7f * a;
    const float brightness = 0.85f + 0.5f * a;
    const float waveLight = 0.15f + 0.45f * level;

    discContentDirty = true;
    juce::Image::BitmapData pixels (sunTexture, juce::Image::BitmapData::writeOnly);

    std::array<float, 96> grainRow;

    // Where each pixel lies on the disc (the same for every texture of the
    // size), worked out once.
    if ((int) sunTexelPlaces.size() != n * n)
    {
        sunTexelPlaces.resize ((size_t) (n * n));

        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                const float u = 2.0f * ((float) i / (float) n - 0.5f);
                const float v = 2.0f * ((float) j / (float) n - 0.5f);
                const float q = u * u + v * v;
                sunTexelPlaces[(size_t) (j * n + i)] = { q, juce::jlimit (0.0f, 1.0f, 7.0f * (1.0f - std::sqrt (q))) };
            }
    }

    // A row's shades and edge fades, then its colours.
    std::array<float, 96> shades {}, fades {};
    std::array<bool, 96> inside {};

    for (int j = 0; j < n; ++j)
    {
        sunGrainRow (grainRow.data(), n, j, t, grain);
        const auto* places = sunTexelPlaces.data() + (size_t) (j * n);
        inside.fill (false);

        for (int i = 0; i < n; ++i)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (i, j));
            const float q = places[i].first;
            float edge = places[i].second;

            // Outside the disc, and in the pixelated sun's outermost ring,
            // where its hard edge leaves nothing, the pixel is clear whatever
            // the noise.
            if (q >= 1.0f || (dithered && ! (edge > 0.5f)))
            {
                pixel->setARGB (0, 0, 0, 0);
                continue;
            }

            const float gr = grainRow[(size_t) i];
            const float h = std::pow (juce::jlimit (0.0f, 1.0f, gr), contrast);
            float s = (1.0f - 0.5f * q) * h * brightness;

            if (viewMode == 3)
            {
                const float u = 2.0f * ((float) i / (float) n - 0.5f);
                const float v = 2.0f * ((float) j / (float) n - 0.5f);
                const float angle = std::atan2 (-v, u);
                const int index = ((int) (512.0f * (angle / twoPi + 1.0f))) % waveformSize;
                const float sample = waveform[(size_t) index];
                s *= 1.0f + waveLight * (std::isfinite (sample) ? sample : 0.0f) * (0.4f + 0.6f * std::sqrt (q));
            }

            if (dithered)
            {
                s = std::floor (4.0f * juce::jlimit (0.0f, 1.0f, s) + ((float) bayer[j % 4][i % 4] + 0.5f) / 16.0f) / 4.0f;
                edge = edge > 0.5f ? 1.0f : 0.0f;
            }

            shades[(size_t) i] = s;
            fades[(size_t) i] = edge;
            inside[(size_t) i] = true;
        }

        // Each pixel inside takes its shade's colour at its edge's fade.
        auto* row = reinterpret_cast<juce::uint32*> (pixels.getLinePointer (j));
        std::array<juce::uint32, 96> laid;
        sunColourRow (shades.data(), fades.data(), laid.data(), n);

        for (int i = 0; i < n; ++i)
            if (inside[(size_t) i])
                row[i] = laid[(size_t) i];
    }
}

void SkyWheel::sunColourRow (const float* shades, const float* fades, juce::uint32* out, int n)
{
    int i = 0;

   #ifdef MERIDANE_WIDE_LANES
    if (wideLanes)
        i = sunColoursWide (shades, fades, out, n);
   #endif

    for (; i < n; ++i)
    {
        const auto colour = sunTextureColour (shades[i]);
        const float edge = fades[i];
        juce::PixelARGB pixel;
        pixel.setARGB ((juce::uint8) juce::roundToInt (255.0f * edge), (juce::uint8) juce::roundToInt (colour.getRed() * edge),
                       (juce::uint8) juce::roundToInt (colour.getGreen() * edge),
                       (juce::uint8) juce::roundToInt (colour.getBlue() * edge));
        out[i] = pixel.getNativeARGB();
    }
}

void SkyWheel::sunGrainRow (float* out, int n, int row, float t, float grain)
{
    int i = 0;

   #ifdef MERIDANE_WIDE_LANES
    if (wideLanes)
        i = sunGrainWide (out, n, row, t, grain);
   #endif

    const float v = 2.0f * ((float) row / (float) n - 0.5f);

    for (; i < n; ++i)
    {
        const float u = 2.0f * ((float) i / (float) n - 0.5f);
        const float f = 1.6f * fractalNoise (3.0f * u + 0.23f * t, 3.0f * v - 0.17f * t);
        out[i] = 1.5f * fractalNoise (grain * u + f + 0.31f * t, f + grain * v - 0.19f * t);
    }
}

std::array<SkyWheel::SunTextureStop, 5> SkyWheel::sunTextureStops()
{
    return { { { 0.0f, 10.0f, 2.0f, 4.0f },
               { 0.3f, 110.0f, 14.0f, 2.0f },
               { 0.55f, 214.0f, 70.0f, 6.0f },
               { 0.78f, 255.0f, 158.0f, 32.0f },
               { 1.0f, 255.0f, 236.0f, 170.0f } } };
}

juce::Colour SkyWheel::sunTextureColour (float u)
{
    const auto stops = sunTextureStops();

    u = std::isfinite (u) ? juce::jlimit (0.0f, 1.0f, u) : 0.0f;
    size_t k = 1;

    while (k < std::size (stops) - 1 && u > stops[k].at)
        ++k;

    const auto& lo = stops[k - 1];
    const auto& hi = stops[k];
    const float t = (u - lo.at) / (hi.at - lo.at);

    return juce::Colour ((juce::uint8) juce::roundToInt (lo.r + (hi.r - lo.r) * t),
                         (juce::uint8) juce::roundToInt (lo.g + (hi.g - lo.g) * t),
                         (juce::uint8) juce::roundToInt (lo.b + (hi.b - lo.b) * t));
}

float SkyWheel::latticeHash (int x, int y)
{
    std::uint32_t h = (std::uint32_t) x * 374761393u + (std::uint32_t) y * 668265263u;
    h ^= h >> 13;
    h *= 1274126177u;
    return (float) ((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

float SkyWheel::valueNoise (float a, float b)
{
    // floor without the library call (the sun texture takes six of these a
    // pixel); exact for every value inside the int range.
    int ix = (int) a;
    int iy = (int) b;
    ix -= a < (float) ix ? 1 : 0;
    iy -= b < (float) iy ? 1 : 0;
    const float fx = a - (float) ix;
    const float fy = b - (float) iy;
    const float sx = fx * fx * (3.0f - 2.0f * fx);
    const float sy = fy * fy * (3.0f - 2.0f * fy);

    const float v00 = latticeHash (ix, iy);
    const float v10 = latticeHash (ix + 1, iy);
    const float v01 = latticeHash (ix, iy + 1);
    const float v11 = latticeHash (ix + 1, iy + 1);

    const float top = v00 + (v10 - v00) * sx;
    const float bottom = v01 + (v11 - v01) * sx;
    return top + (bottom - top) * sy;
}

float SkyWheel::fractalNoise (float a, float b)
{
    float sum = 0.0f;

    for (float weight : { 0.5f, 0.25f, 0.125f })
    {
        sum += weight * valueNoise (a, b);
        a *= 2.03f;
        b *= 2.01f;
    }

    return sum;
}

juce::String SkyWheel::formatTimeLabel (std::int64_t utcMs)
{
    int year, month, day, hour, minute;
    civilFromUtcMillis (utcMs, year, month, day, hour, minute);
    return juce::String (year) + "-" + twoDigits (month) + "-" + twoDigits (day)
         + "  " + twoDigits (hour) + ":" + twoDigits (minute) + " utc";
}

//==============================================================================
void SkyWheel::mouseDown (const juce::MouseEvent& e)
{
    lastDragX = e.x;
    mouseDownPosition = e.position;
    dragged = false;
    labelPressed = timeLabelArea.toFloat().contains (e.position);
    draggedBody = labelPressed ? -1 : bodyAt (e.position);
}

void SkyWheel::mouseDrag (const juce::MouseEvent& e)
{
    if (e.position.getDistanceFrom (mouseDownPosition) > dragThreshold)
        dragged = true;

    if (labelPressed)
        return;

    if (draggedBody < 0)
    {
        if (e.x != lastDragX)
        {
            const double rate = (e.mods.isCtrlDown() || e.mods.isAltDown()) ? 4.0
                              : e.mods.isShiftDown() ? 1.0 / 144.0
                              : 0.25;

            if (onScrub)
                onScrub ((double) (e.x - lastDragX) * rate);

            lastDragX = e.x;
        }

        return;
    }

    if (onBodyDragged)
        onBodyDragged (draggedBody, longitudeAt (e.position), e.mods.isAltDown());
}

void SkyWheel::mouseUp (const juce::MouseEvent& e)
{
    if (labelPressed)
    {
        labelPressed = false;

        if (! dragged && timeLabelArea.toFloat().contains (e.position) && onTimeLabelClick)
            onTimeLabelClick();
    }
    else if (! dragged && draggedBody < 0 && e.position.getDistanceFrom (centre()) <= 0.1f * diameter())
    {
        setViewMode ((viewMode + 1) % 4);
    }

    draggedBody = -1;
}

void SkyWheel::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int body = bodyAt (e.position);

    if (body >= 0 && onBodyReset)
        onBodyReset (body);
}

void SkyWheel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;

    const double factor = (e.mods.isCtrlDown() || e.mods.isAltDown()) ? 600.0
                        : e.mods.isShiftDown() ? 1.5
                        : 30.0;

    if (onScrub)
        onScrub ((double) wheel.deltaY * factor);
}

void SkyWheel::lookAndFeelChanged()
{
    backgroundDirty = true;
    repaintWhole();
}
