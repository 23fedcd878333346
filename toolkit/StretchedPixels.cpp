#include "toolkit/StretchedPixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

#if defined (__x86_64__) && (defined (__GNUC__) || defined (__clang__))
 #include <immintrin.h>
 #define MERIDANE_WIDE_LANES 1
#endif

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

// stretchWithin's work, as the renderer's edge table of the image's outline
// hands it each run: the same spans, stepped through the inverse transform
// in 1/256 pixel the way the renderer steps them, and the same weights and
// rounding, only over the pixels within the radius.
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
} // namespace

bool stretchWithin (const juce::Image& source, juce::Image& image, const juce::AffineTransform& transform,
                    juce::Point<float> centre, float radius, bool clearFirst)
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
