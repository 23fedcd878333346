/*
 * Draws an animated sun row by row into a small square ARGB image, which is kept and drawn over on
 * later calls. Layered noise gives each pixel a grain; render shapes it into a shade by the
 * activity, the distance from the centre and, in view mode 3, the waveform; a five-stop colour
 * ramp and an edge fade then make the pixel. Grain and colour each exist twice, as a plain loop
 * and as an AVX2 one that hands over how many pixels it did. The two must agree to the bit, so a
 * changed constant, rounding or order of sums belongs in both.
 */
#include "views/SunTexture.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>

#if defined (__x86_64__) && (defined (__GNUC__) || defined (__clang__))
 #include <immintrin.h>
 // Defined only where the compiler takes per-function targets and x86 intrinsics. Elsewhere the
 // AVX2 functions drop out and the plain loops, starting at 0, do whole rows.
 #define MERIDANE_WIDE_LANES 1
#endif

#include "engine/WideTarget.h"

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// The 4 x 4 ordered-dither thresholds of the pixelated sun.
constexpr int bayer[4][4] = { { 0, 8, 2, 10 }, { 12, 4, 14, 6 }, { 3, 11, 1, 9 }, { 15, 7, 13, 5 } };

#ifdef MERIDANE_WIDE_LANES
// The sun's value noise for eight points at once: SunTexture::valueNoise's
// steps lane by lane (the same float products and sums, no fused ones, the
// same hash in whole numbers), so the same values to the bit.
#define MERIDANE_WIDE_INLINE __attribute__ ((target ("avx2"), always_inline)) inline

// Truncation goes towards zero, so a negative fraction needs one step down: -1.3 truncates to -1,
// which lies above it, and becomes -2, while -1.0 stays. Being forced inline, this and the helpers
// below can only be called from functions compiled for AVX2 too.
MERIDANE_WIDE_INLINE __m256i floorOfWide (__m256 x) noexcept
{
    const auto whole = _mm256_cvttps_epi32 (x);
    // (A lane below its truncation is one lower: the mask is -1 there.)
    return _mm256_add_epi32 (whole, _mm256_castps_si256 (_mm256_cmp_ps (x, _mm256_cvtepi32_ps (whole), _CMP_LT_OQ)));
}

MERIDANE_WIDE_INLINE __m256 latticeWide (__m256i h) noexcept
{
    // The shift must be the logical one, bringing in zeros, because latticeHash shifts an unsigned
    // number; an arithmetic shift would differ wherever the top bit is set.
    h = _mm256_xor_si256 (h, _mm256_srli_epi32 (h, 13));
    h = _mm256_mullo_epi32 (h, _mm256_set1_epi32 ((int) 1274126177u));
    // Masked to 16 bits the lanes are never negative, so the signed conversion to float that
    // follows is exact.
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
    // The multiply keeps the low 32 bits, which are the same for signed and unsigned factors, so
    // the lanes wrap just as latticeHash's unsigned products do. Each product serves two of the
    // four corners.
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
    // Only u varies along a row, so v is worked out once. The sums below keep the grouping of
    // grainRow's expressions, since float addition regrouped can round differently.
    const auto size = _mm256_set1_ps ((float) n), half = _mm256_set1_ps (0.5f), two = _mm256_set1_ps (2.0f);
    const auto v = _mm256_set1_ps (2.0f * ((float) row / (float) n - 0.5f));
    const auto g = _mm256_set1_ps (grain);
    int i = 0;

    // Stops before a block that would run past n; grainRow's loop goes on from the returned index.
    // At render's sizes, 40 and 96, nothing is left over.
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

// The value of each shade's stop (0 to 3, the one it lies after) or the
// next one's, of the values given stop by stop.
__attribute__ ((target ("avx2"))) inline __m256 atStops (const std::array<float, 5>& values, __m256 after1, __m256 after2,
                                                         __m256 after3, int next) noexcept
{
    // The stops ascend, so a lane past the third is also past the first two, and the last blend
    // that applies wins. With next = 1 the same masks pick the upper end of the segment, up to
    // index 4.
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
    // Rounded here and again after the fade, because colourAt gives whole components before
    // colourRow fades them. One rounding would differ: red at shade 0.6 is 222.9, so 223, and at a
    // fade of 0.5 that is 111.5, which goes to 112; unrounded it would be 111.46 and give 111.
    const auto component = _mm256_cvtps_epi32 (_mm256_add_ps (low, _mm256_mul_ps (_mm256_sub_ps (high, low), t)));
    return _mm256_cvtps_epi32 (_mm256_mul_ps (_mm256_cvtepi32_ps (component), edge));
}

// SunTexture::colourAt of eight shades at a time, each laid at its
// edge's fade as SunTexture::render lays a pixel (its alpha and each component
// rounded to a whole number): the same stops, the same float sums in the
// same order, none fused, and the rounding to the nearest whole number,
// halves to even, that roundToInt's does for these values. Returns how many
// it did.
__attribute__ ((target ("avx2"))) int sunColoursWide (const float* shades, const float* fades, juce::uint32* out, int n) noexcept
{
    static_assert (juce::PixelARGB::indexA == 3 && juce::PixelARGB::indexR == 2 && juce::PixelARGB::indexG == 1
                       && juce::PixelARGB::indexB == 0,
                   "ARGB pixels, alpha in the top byte");
    const auto stops = SunTexture::stops();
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
        // The parts are joined without masking, which holds only while each lies in 0 to 255;
        // fades in 0 to 1 and the ramp's own values see to that.
        const auto pixels = _mm256_or_si256 (_mm256_or_si256 (_mm256_slli_epi32 (a, 24), _mm256_slli_epi32 (r, 16)),
                                             _mm256_or_si256 (_mm256_slli_epi32 (g, 8), b));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + i), pixels);
    }

    return i;
}

#endif
} // namespace

void SunTexture::render (int viewMode, float clock, float level, const Waveform& waveform, float activity)
{
    const bool dithered = viewMode == 1 || viewMode == 3;
    const int n = dithered ? 40 : 96;

    // Made anew only when the size changes; otherwise the same pixels are overwritten, and
    // anything sharing this image sees the new sun.
    if (! image.isValid() || image.getWidth() != n || image.getHeight() != n)
        image = juce::Image (juce::Image::ARGB, n, n, true);

    // An activity that isn't finite counts as 0. Rising activity makes the grain finer, the
    // contrast exponent smaller and the whole brighter: a grain of 0.5 at the centre gives a shade
    // of about 0.28 at activity 0 and 0.72 at 1.
    const float a = std::isfinite (activity) ? activity : 0.0f;
    const float t = clock;
    const float grain = 3.0f * a + 2.6f;
    const float contrast = 1.6f - 0.7f * a;
    const float brightness = 0.85f + 0.5f * a;
    const float waveLight = 0.15f + 0.45f * level;

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    // The row buffers have room for the larger of the two sizes; a larger n would need all of them
    // enlarged.
    std::array<float, 96> grains;

    // Where each pixel lies on the disc (the same for every texture of the
    // size), worked out once.
    if ((int) texelPlaces.size() != n * n)
    {
        // The count alone tells the two sizes apart (1600 or 9216 entries), so a switch between
        // the smooth and the pixelated sun fills the table again.
        texelPlaces.resize ((size_t) (n * n));

        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                const float u = 2.0f * ((float) i / (float) n - 0.5f);
                const float v = 2.0f * ((float) j / (float) n - 0.5f);
                const float q = u * u + v * v;
                // Holds the squared distance and the edge fade. The fade is full out to 6/7 of the
                // radius and falls to 0 at the rim; the clamp keeps the corners, where it would be
                // negative, at 0.
                texelPlaces[(size_t) (j * n + i)] = { q, juce::jlimit (0.0f, 1.0f, 7.0f * (1.0f - std::sqrt (q))) };
            }
    }

    // A row's shades and edge fades, then its colours.
    std::array<float, 96> shades {}, fades {};
    std::array<bool, 96> inside {};

    for (int j = 0; j < n; ++j)
    {
        grainRow (grains.data(), n, j, t, grain);
        const auto* places = texelPlaces.data() + (size_t) (j * n);
        // Cleared for each row, since shades and fades keep the previous row's values at pixels
        // that are skipped.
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

            const float gr = grains[(size_t) i];
            // Held to 0..1 before the power, as the grain can reach about 1.31 (1.5 times the
            // noise's largest sum, 0.875).
            const float h = std::pow (juce::jlimit (0.0f, 1.0f, gr), contrast);
            float s = (1.0f - 0.5f * q) * h * brightness;

            if (viewMode == 3)
            {
                const float u = 2.0f * ((float) i / (float) n - 0.5f);
                const float v = 2.0f * ((float) j / (float) n - 0.5f);
                const float angle = std::atan2 (-v, u);
                // The angle is -0.5 to 0.5 of a turn; adding 1 keeps the index positive, as %
                // would pass on a negative sign. The right-hand side gives 512 and straight up
                // 640, before wrapping to the waveform's length. v is negated because rows run
                // downwards.
                const int index = ((int) (512.0f * (angle / twoPi + 1.0f))) % (int) waveform.size();
                const float sample = waveform[(size_t) index];
                // The waveform's pull grows from 0.4 at the centre to 1 at the rim. With the level
                // at 1, a sample of 1 brightens the rim by 0.6, and a negative sample darkens it.
                s *= 1.0f + waveLight * (std::isfinite (sample) ? sample : 0.0f) * (0.4f + 0.6f * std::sqrt (q));
            }

            if (dithered)
            {
                // Leaves five shades, 0 to 1 in quarters, the threshold deciding which neighbour a
                // pixel gets. A shade of 0.4 gives 1.6: with threshold 0 it becomes 1.63, so 0.25,
                // and with threshold 8 it becomes 2.13, so 0.5. Thresholds stay below 1, so a full
                // shade can't pass 1.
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
        colourRow (shades.data(), fades.data(), laid.data(), n);

        // colourRow fills all n entries, those of skipped pixels from stale values, so only the
        // flagged ones are copied and the cleared pixels stay clear.
        for (int i = 0; i < n; ++i)
            if (inside[(size_t) i])
                row[i] = laid[(size_t) i];
    }
}

void SunTexture::colourRow (const float* shades, const float* fades, juce::uint32* out, int n)
{
    int i = 0;

   #ifdef MERIDANE_WIDE_LANES
    // Asked at run time, because the AVX2 code is built in whether or not the processor can run
    // it.
    if (wideTargetAvailable())
        i = sunColoursWide (shades, fades, out, n);
   #endif

    for (; i < n; ++i)
    {
        const auto colour = colourAt (shades[i]);
        const float edge = fades[i];
        juce::PixelARGB pixel;
        // PixelARGB holds premultiplied colour, so the components are scaled by the fade along
        // with the alpha.
        pixel.setARGB ((juce::uint8) juce::roundToInt (255.0f * edge), (juce::uint8) juce::roundToInt (colour.getRed() * edge),
                       (juce::uint8) juce::roundToInt (colour.getGreen() * edge),
                       (juce::uint8) juce::roundToInt (colour.getBlue() * edge));
        out[i] = pixel.getNativeARGB();
    }
}

void SunTexture::grainRow (float* out, int n, int row, float t, float grain)
{
    int i = 0;

   #ifdef MERIDANE_WIDE_LANES
    if (wideTargetAvailable())
        i = sunGrainWide (out, n, row, t, grain);
   #endif

    const float v = 2.0f * ((float) row / (float) n - 0.5f);

    for (; i < n; ++i)
    {
        const float u = 2.0f * ((float) i / (float) n - 0.5f);
        // The first noise, 0 to 1.4, shifts the place where the second is sampled, by the same
        // amount on both axes, which bends the pattern. The terms in t move both with the clock,
        // at different speeds.
        const float f = 1.6f * fractalNoise (3.0f * u + 0.23f * t, 3.0f * v - 0.17f * t);
        out[i] = 1.5f * fractalNoise (grain * u + f + 0.31f * t, f + grain * v - 0.19f * t);
    }
}

std::array<SunTexture::Stop, 5> SunTexture::stops()
{
    // Positions must rise strictly from 0 to 1, as the segment's width is divided by. The AVX2
    // path has masks for just three inner stops, so a different number of stops means changing
    // atStops and its callers too.
    return { { { 0.0f, 10.0f, 2.0f, 4.0f },
               { 0.3f, 110.0f, 14.0f, 2.0f },
               { 0.55f, 214.0f, 70.0f, 6.0f },
               { 0.78f, 255.0f, 158.0f, 32.0f },
               { 1.0f, 255.0f, 236.0f, 170.0f } } };
}

juce::Colour SunTexture::colourAt (float u)
{
    const auto ramp = stops();

    u = std::isfinite (u) ? juce::jlimit (0.0f, 1.0f, u) : 0.0f;
    size_t k = 1;

    // Ends at the last stop at the latest, so there is always a segment; a shade of 0 takes the
    // first with t = 0.
    while (k < std::size (ramp) - 1 && u > ramp[k].at)
        ++k;

    const auto& lo = ramp[k - 1];
    const auto& hi = ramp[k];
    const float t = (u - lo.at) / (hi.at - lo.at);

    return juce::Colour ((juce::uint8) juce::roundToInt (lo.r + (hi.r - lo.r) * t),
                         (juce::uint8) juce::roundToInt (lo.g + (hi.g - lo.g) * t),
                         (juce::uint8) juce::roundToInt (lo.b + (hi.b - lo.b) * t));
}

float SunTexture::latticeHash (int x, int y)
{
    // Worked in unsigned numbers, where overflow wraps by definition; negative lattice points
    // convert the same way and hash like the others. The result takes 16 bits and includes both 0
    // and 1.
    std::uint32_t h = (std::uint32_t) x * 374761393u + (std::uint32_t) y * 668265263u;
    h ^= h >> 13;
    h *= 1274126177u;
    return (float) ((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

float SunTexture::valueNoise (float a, float b)
{
    // floor without the library call (the sun texture takes six of these a
    // pixel); exact for every value inside the int range.
    int ix = (int) a;
    int iy = (int) b;
    ix -= a < (float) ix ? 1 : 0;
    iy -= b < (float) iy ? 1 : 0;
    const float fx = a - (float) ix;
    const float fy = b - (float) iy;
    // This easing is flat at both ends, so neighbouring cells meet without a crease. A fraction of
    // 0.7 becomes 0.784.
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

float SunTexture::fractalNoise (float a, float b)
{
    float sum = 0.0f;

    // The weights add up to 0.875, so the sum stays within 0 to 0.875. Each layer is sampled
    // before the coordinates are scaled, so the first uses them as given.
    for (float weight : { 0.5f, 0.25f, 0.125f })
    {
        sum += weight * valueNoise (a, b);
        a *= 2.03f;
        b *= 2.01f;
    }

    return sum;
}
