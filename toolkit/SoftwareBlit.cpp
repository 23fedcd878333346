#include "toolkit/SoftwareBlit.h"

#include <cmath>
#include <type_traits>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

#if defined (__x86_64__) && defined (__GNUC__)
 #include <immintrin.h>
#endif

namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using Regions = juce::RenderingHelpers::ClipRegions<SavedState>;

// What the software renderer draws with now: its target image, transform,
// clip and colour. (The state is the renderer's own; it is only read here.)
struct RendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static SavedState* of (juce::LowLevelGraphicsContext& context)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context);
        return renderer != nullptr ? (renderer->*(&RendererState::stack)).operator->() : nullptr;
    }
};

#if defined (__SSE2__)
// Two pixels' components in 16-bit lanes: the source's plus the
// destination's times the inverse, over 256 (packing them back holds each
// to 255, as PixelARGB::blend's clamp does).
inline __m128i blendLanes (__m128i source, __m128i destination, __m128i inverse) noexcept
{
    return _mm_add_epi16 (source, _mm_srli_epi16 (_mm_mullo_epi16 (destination, inverse), 8));
}

// 256 less each pixel's alpha, in all four of its lanes.
inline __m128i inverseAlphaLanes (__m128i source) noexcept
{
    static_assert (juce::PixelARGB::indexA == 3, "alpha in the top byte");
    const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (source, 0xff), 0xff);
    return _mm_sub_epi16 (_mm_set1_epi16 (256), alpha);
}
#endif

int setPixelsWide (juce::PixelARGB* out, const juce::uint8* in, int count) noexcept;
bool hasWideSet() noexcept;

// A run of opaque RGB pixels laid over ARGB ones: PixelARGB::blend of a
// PixelRGB is the pixel itself, made opaque.
void setPixels (juce::PixelARGB* out, const juce::uint8* in, int stride, int count) noexcept
{
    int i = 0;

    if (stride == 3 && hasWideSet())
    {
        i = setPixelsWide (out, in, count);
        in += 3 * i;
    }

    for (; i < count; ++i, in += stride)
        out[i].set (*reinterpret_cast<const juce::PixelRGB*> (in));
}

// Runs of whole pixels (full coverage) blended by the loops above; pixels
// the clip covers in part, by the renderer's own image fill.
template <class Source>
struct RunFill
{
    using Fill = juce::RenderingHelpers::EdgeTableFillers::ImageFill<juce::PixelARGB, Source, false>;

    RunFill (const juce::Image::BitmapData& d, const juce::Image::BitmapData& s, int x, int y)
        : fill (d, s, 255, x, y), dest (d), source (s), xOffset (x), yOffset (y)
    {
    }

    void setEdgeTableYPos (int y) noexcept
    {
        fill.setEdgeTableYPos (y);
        destLine = dest.getLinePointer (y);
        sourceLine = source.getLinePointer (y - yOffset);
    }

    void handleEdgeTablePixel (int x, int level) noexcept { fill.handleEdgeTablePixel (x, level); }
    void handleEdgeTablePixelFull (int x) noexcept { fill.handleEdgeTablePixelFull (x); }

    void handleEdgeTableLine (int x, int width, int level) noexcept
    {
        // (At full opacity a level of 254 or more is laid as a whole run.)
        if (level < 0xfe)
            fill.handleEdgeTableLine (x, width, level);
        else
            handleEdgeTableLineFull (x, width);
    }

    void handleEdgeTableLineFull (int x, int width) noexcept
    {
        auto* out = destLine + x * dest.pixelStride;
        const auto* in = sourceLine + (x - xOffset) * source.pixelStride;

        if constexpr (std::is_same_v<Source, juce::PixelARGB>)
            blendPixels (reinterpret_cast<juce::uint32*> (out), reinterpret_cast<const juce::uint32*> (in), width);
        else
            setPixels (reinterpret_cast<juce::PixelARGB*> (out), in, source.pixelStride, width);
    }

    Fill fill;
    const juce::Image::BitmapData& dest;
    const juce::Image::BitmapData& source;
    const int xOffset, yOffset;
    juce::uint8* destLine = nullptr;
    const juce::uint8* sourceLine = nullptr;
};

template <class Source>
void blitThrough (const Regions::Base& clip, const juce::Image::BitmapData& dest, const juce::Image::BitmapData& source,
                  juce::Rectangle<int> area, int x, int y)
{
    RunFill<Source> fill (dest, source, x, y);

    if (auto* list = dynamic_cast<const Regions::RectangleListRegion*> (&clip))
    {
        // Every pixel of the clip's rectangles within the image, whole.
        for (const auto& r : list->clip)
        {
            const auto part = r.getIntersection (area);

            for (int row = part.getY(); row < part.getBottom(); ++row)
            {
                fill.setEdgeTableYPos (row);
                fill.handleEdgeTableLineFull (part.getX(), part.getWidth());
            }
        }
    }
    else if (auto* table = dynamic_cast<const Regions::EdgeTableRegion*> (&clip))
    {
        // The image's rectangle cut to the clip, as the renderer cuts it.
        juce::EdgeTable cut (area);
        cut.clipToEdgeTable (table->edgeTable);

        if (! cut.isEmpty())
            cut.iterate (fill);
    }
}

#if defined (__x86_64__) && defined (__GNUC__)
 #define MERIDANE_WIDE_BLEND 1

// The same sums as blendLanes and inverseAlphaLanes, in the two halves of
// a 256-bit register at once.
__attribute__ ((target ("avx2"))) inline __m256i blendLanesWide (__m256i source, __m256i destination, __m256i inverse) noexcept
{
    return _mm256_add_epi16 (source, _mm256_srli_epi16 (_mm256_mullo_epi16 (destination, inverse), 8));
}

__attribute__ ((target ("avx2"))) inline __m256i inverseAlphaLanesWide (__m256i source) noexcept
{
    const auto alpha = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (source, 0xff), 0xff);
    return _mm256_sub_epi16 (_mm256_set1_epi16 (256), alpha);
}

// The loop of blendPixels eight pixels at a time; returns how many it did.
__attribute__ ((target ("avx2"))) int blendPixelsWide (juce::uint32* out, const juce::uint32* in, int count) noexcept
{
    int i = 0;
    const auto zero = _mm256_setzero_si256();
    const auto colourBits = _mm256_set1_epi32 (0x00ffffff), allBits = _mm256_set1_epi32 (-1);

    for (; i + 8 <= count; i += 8)
    {
        const auto s = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (in + i));

        if (_mm256_testz_si256 (s, s))
            continue;

        if (_mm256_movemask_epi8 (_mm256_cmpeq_epi32 (_mm256_or_si256 (s, colourBits), allBits)) == -1)
        {
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + i), s);
            continue;
        }

        const auto d = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (out + i));
        const auto low = _mm256_unpacklo_epi8 (s, zero), high = _mm256_unpackhi_epi8 (s, zero);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + i),
                             _mm256_packus_epi16 (blendLanesWide (low, _mm256_unpacklo_epi8 (d, zero), inverseAlphaLanesWide (low)),
                                                  blendLanesWide (high, _mm256_unpackhi_epi8 (d, zero),
                                                                  inverseAlphaLanesWide (high))));
    }

    return i;
}

const bool wideBlend = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

// Packed RGB pixels (three bytes each, in the order of PixelRGB) made
// opaque ARGB ones, eight at a time: each 16 bytes read hold four pixels
// and four to spare, so a run stops two pixels short of its end; returns
// how many it did.
__attribute__ ((target ("avx2"))) int setPixelsWide (juce::PixelARGB* out, const juce::uint8* in, int count) noexcept
{
    static_assert (sizeof (juce::PixelRGB) == 3 && sizeof (juce::PixelARGB) == 4, "packed pixels");
    static_assert (juce::PixelARGB::indexA == 3, "alpha in the top byte");
    const auto spread = _mm_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const auto opaque = _mm_set1_epi32 ((int) 0xff000000u);
    int i = 0;

    for (; i + 10 <= count; i += 8)
    {
        const auto a = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + 3 * i));
        const auto b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + 3 * i + 12));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), _mm_or_si128 (_mm_shuffle_epi8 (a, spread), opaque));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i + 4), _mm_or_si128 (_mm_shuffle_epi8 (b, spread), opaque));
    }

    return i;
}

bool hasWideSet() noexcept
{
    return wideBlend && juce::PixelRGB::indexR == 2 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexB == 0
        && juce::PixelARGB::indexR == 2 && juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexB == 0;
}
#else
int setPixelsWide (juce::PixelARGB*, const juce::uint8*, int) noexcept { return 0; }
bool hasWideSet() noexcept { return false; }
#endif
} // namespace

juce::uint32 blendPixel (juce::uint32 s, juce::uint32 d) noexcept
{
    const juce::uint32 inverse = 0x100u - (s >> 24);
    const juce::uint32 rb = (s & 0x00ff00ffu) + ((((d & 0x00ff00ffu) * inverse) >> 8) & 0x00ff00ffu);
    const juce::uint32 ag = ((s >> 8) & 0x00ff00ffu) + (((((d >> 8) & 0x00ff00ffu) * inverse) >> 8) & 0x00ff00ffu);
    const auto clamp = [] (juce::uint32 v) { return (v | (0x01000100u - ((v >> 8) & 0x00ff00ffu))) & 0x00ff00ffu; };
    return clamp (rb) | (clamp (ag) << 8);
}

void blendPixels (juce::uint32* out, const juce::uint32* in, int count) noexcept
{
    int i = 0;

   #ifdef MERIDANE_WIDE_BLEND
    if (wideBlend)
        i = blendPixelsWide (out, in, count);
   #endif

   #if defined (__SSE2__)
    const auto zero = _mm_setzero_si128();
    const auto colourBits = _mm_set1_epi32 (0x00ffffff), allBits = _mm_set1_epi32 (-1);

    for (; i + 4 <= count; i += 4)
    {
        const auto s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + i));

        // Four clear pixels leave the pixels beneath as they are; four
        // opaque ones take their place.
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (s, zero)) == 0xffff)
            continue;

        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_or_si128 (s, colourBits), allBits)) == 0xffff)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), s);
            continue;
        }

        const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (out + i));
        const auto low = _mm_unpacklo_epi8 (s, zero), high = _mm_unpackhi_epi8 (s, zero);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i),
                          _mm_packus_epi16 (blendLanes (low, _mm_unpacklo_epi8 (d, zero), inverseAlphaLanes (low)),
                                            blendLanes (high, _mm_unpackhi_epi8 (d, zero), inverseAlphaLanes (high))));
    }
   #endif

    for (; i < count; ++i)
        out[i] = blendPixel (in[i], out[i]);
}

void blendRun (juce::uint32* out, int count, juce::uint32 colour) noexcept
{
    int i = 0;

   #if defined (__SSE2__)
    const auto zero = _mm_setzero_si128();
    const auto s = _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) colour), zero);
    const auto inverse = inverseAlphaLanes (s);

    for (; i + 4 <= count; i += 4)
    {
        const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (out + i));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i),
                          _mm_packus_epi16 (blendLanes (s, _mm_unpacklo_epi8 (d, zero), inverse),
                                            blendLanes (s, _mm_unpackhi_epi8 (d, zero), inverse)));
    }
   #endif

    for (; i < count; ++i)
        out[i] = blendPixel (colour, out[i]);
}

namespace
{
// A premultiplied colour with its opacity taken to a coverage level, as
// PixelARGB::multiplyAlpha takes it.
inline juce::uint32 atLevel (juce::uint32 colour, int level) noexcept
{
    const auto m = (juce::uint32) level + 1u;
    return ((m * ((colour >> 8) & 0x00ff00ffu)) & 0xff00ff00u) | (((m * (colour & 0x00ff00ffu)) >> 8) & 0x00ff00ffu);
}

// A premultiplied pixel blended over another at a coverage level, as
// PixelARGB::blend (source, level) does.
inline juce::uint32 blendAtLevel (juce::uint32 s, juce::uint32 d, juce::uint32 level) noexcept
{
    auto rb = ((level * (s & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    auto ag = ((level * ((s >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    const juce::uint32 inverse = 0x100u - (ag >> 16);
    rb += (((d & 0x00ff00ffu) * inverse) >> 8) & 0x00ff00ffu;
    ag += ((((d >> 8) & 0x00ff00ffu) * inverse) >> 8) & 0x00ff00ffu;
    const auto clamp = [] (juce::uint32 v) { return (v | (0x01000100u - ((v >> 8) & 0x00ff00ffu))) & 0x00ff00ffu; };
    return clamp (rb) | (clamp (ag) << 8);
}

// The pixel's own fourth byte kept where the pixels are RGB in four bytes
// (the renderer writes only a PixelRGB's three), the whole pixel else.
template <bool rgb>
inline juce::uint32 kept (juce::uint32 laid, juce::uint32 beneath) noexcept
{
    if constexpr (rgb)
        return (laid & 0x00ffffffu) | (beneath & 0xff000000u);
    else
        return laid;
}

// One colour blended over a run, as blendRun does, keeping RGB pixels'
// fourth byte.
template <bool rgb>
void blendRunOf (juce::uint32* out, int count, juce::uint32 colour) noexcept
{
    if constexpr (! rgb)
    {
        blendRun (out, count, colour);
    }
    else
    {
        int i = 0;

       #if defined (__SSE2__)
        const auto zero = _mm_setzero_si128();
        const auto s = _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) colour), zero);
        const auto inverse = inverseAlphaLanes (s);
        const auto top = _mm_set1_epi32 ((int) 0xff000000u);

        for (; i + 4 <= count; i += 4)
        {
            const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (out + i));
            const auto laid = _mm_packus_epi16 (blendLanes (s, _mm_unpacklo_epi8 (d, zero), inverse),
                                                blendLanes (s, _mm_unpackhi_epi8 (d, zero), inverse));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i),
                              _mm_or_si128 (_mm_andnot_si128 (top, laid), _mm_and_si128 (top, d)));
        }
       #endif

        for (; i < count; ++i)
            out[i] = kept<true> (blendPixel (colour, out[i]), out[i]);
    }
}

// One opaque colour laid over a run, as PixelARGB::set or PixelRGB::set
// lays it.
template <bool rgb>
void setRunOf (juce::uint32* out, int count, juce::uint32 colour) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = kept<rgb> (colour, out[i]);
}

// The renderer's solid-colour fill of an edge table over pixels of four
// bytes (its EdgeTableFillers::SolidColour blending, not replacing): the
// same sums pixel by pixel, with the runs of one coverage laid four pixels
// at a time.
template <bool rgb>
struct SolidSpans
{
    SolidSpans (const juce::Image::BitmapData& d, juce::uint32 c) : data (d.data), lineStride (d.lineStride), colour (c) {}

    void setEdgeTableYPos (int y) noexcept { line = reinterpret_cast<juce::uint32*> (data + (size_t) y * (size_t) lineStride); }

    void handleEdgeTablePixel (int x, int level) const noexcept
    {
        line[x] = kept<rgb> (blendAtLevel (colour, line[x], (juce::uint32) level), line[x]);
    }

    void handleEdgeTablePixelFull (int x) const noexcept { line[x] = kept<rgb> (blendPixel (colour, line[x]), line[x]); }
    void handleEdgeTableLine (int x, int width, int level) const noexcept { lay (line + x, width, atLevel (colour, level)); }
    void handleEdgeTableLineFull (int x, int width) const noexcept { lay (line + x, width, colour); }

    static void lay (juce::uint32* out, int width, juce::uint32 c) noexcept
    {
        if ((c >> 24) >= 0xffu)
            setRunOf<rgb> (out, width, c);
        else
            blendRunOf<rgb> (out, width, c);
    }

    juce::uint8* const data;
    const int lineStride;
    const juce::uint32 colour;
    juce::uint32* line = nullptr;
};

// An edge table, cut to the clip, filled at a colour as the renderer fills
// it: over ARGB pixels, or RGB ones in four bytes (a window's shared
// picture), by SolidSpans; returns false, having drawn nothing, over other
// pixels.
bool laySolid (const SavedState& state, const juce::EdgeTable& table, juce::PixelARGB colour)
{
    static_assert (juce::PixelARGB::indexA == 3 && juce::PixelARGB::indexR == 2 && juce::PixelARGB::indexB == 0,
                   "pixels as the sums above read them");
    static_assert (juce::PixelRGB::indexR == 2 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexB == 0,
                   "RGB pixels in the ARGB pixels' order");

    const juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);

    if (dest.pixelStride == 4 && dest.pixelFormat == juce::Image::ARGB)
    {
        SolidSpans<false> spans (dest, colour.getNativeARGB());
        table.iterate (spans);
        return true;
    }

    if (dest.pixelStride == 4 && dest.pixelFormat == juce::Image::RGB)
    {
        SolidSpans<true> spans (dest, colour.getNativeARGB());
        table.iterate (spans);
        return true;
    }

    return false;
}

// SavedState::fillShape of a shape at the state's colour, the same pixels,
// laid by laySolid where it can.
void fillShape (SavedState& state, Regions::Base::Ptr shape)
{
    if (state.fillType.isGradient() || state.fillType.isTiledImage())
    {
        state.fillShape (shape, false);
        return;
    }

    shape = state.clip->applyClipTo (shape);

    if (shape == nullptr)
        return;

    const auto colour = state.fillType.colour.getPixelARGB();
    const auto* region = dynamic_cast<const Regions::EdgeTableRegion*> (shape.get());

    if (region == nullptr || ! laySolid (state, region->edgeTable, colour))
        shape->fillAllWithColour (state, colour, false);
}
} // namespace

bool fillRectLeavingOut (juce::Graphics& g, juce::Rectangle<float> r, const juce::RectangleList<int>& devicePixels)
{
    auto* state = RendererState::of (g.getInternalContext());
    auto* list = state != nullptr && state->clip != nullptr && state->fillType.isColour() && ! state->transform.isRotated
                   ? dynamic_cast<const Regions::RectangleListRegion*> (state->clip.get())
                   : nullptr;

    if (list == nullptr)
    {
        g.fillRect (r);
        return false;
    }

    // As the renderer fills a rectangle through such a clip: the rectangle
    // in device pixels, each pixel of it within the clip taking the colour
    // at its coverage, whichever of the clip's rectangles it lies in.
    const auto area = state->transform.isOnlyTranslated ? state->transform.translated (r) : state->transform.transformed (r);
    Regions::RectangleListRegion cut (list->clip);
    cut.clip.subtract (devicePixels);

    if (! cut.clip.isEmpty())
        cut.fillRectWithColour (*state, area, state->fillType.colour.getPixelARGB());

    return true;
}

namespace
{
// blitImage of the image clipped to each of the pieces (in its own pixels),
// at the place the transform puts the whole image.
bool blitPieces (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform,
                 const juce::Rectangle<int>* pieces, size_t count)
{
    auto* state = RendererState::of (g.getInternalContext());

    if (state == nullptr)
        return false;

    // (Nothing to draw, as the renderer finds too.)
    if (! image.isValid() || state->clip == nullptr || state->fillType.colour.isTransparent())
        return true;

    const auto format = image.getFormat();

    if (state->fillType.colour.getAlpha() != 255 || state->image.getFormat() != juce::Image::ARGB
        || (format != juce::Image::ARGB && format != juce::Image::RGB))
        return false;

    // Where the renderer blits the image untransformed, on whole pixels.
    const auto t = state->transform.getTransformWith (transform);

    if (! SavedState::isOnlyTranslationAllowingError (t, 0.002f))
        return false;

    auto tx = (int) (t.getTranslationX() * 256.0f);
    auto ty = (int) (t.getTranslationY() * 256.0f);

    if (! (state->interpolationQuality == juce::Graphics::lowResamplingQuality || ((tx | ty) & 224) == 0))
        return false;

    tx = (tx + 128) >> 8;
    ty = (ty + 128) >> 8;

    const juce::Image::BitmapData dest (state->image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);

    // (Each piece lies a whole number of pixels from the image's corner: it
    // lands where a blit of the image clipped to it lands.)
    for (size_t i = 0; i < count; ++i)
    {
        const auto area = (pieces[i].getIntersection (image.getBounds()) + juce::Point<int> (tx, ty))
                              .getIntersection (state->getMaximumBounds());

        if (area.isEmpty())
            continue;

        if (format == juce::Image::ARGB)
            blitThrough<juce::PixelARGB> (*state->clip, dest, source, area, tx, ty);
        else
            blitThrough<juce::PixelRGB> (*state->clip, dest, source, area, tx, ty);
    }

    return true;
}
} // namespace

bool blitImage (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform)
{
    const auto whole = image.getBounds();
    return blitPieces (g, image, transform, &whole, 1);
}

bool blitImagePieces (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform,
                      const std::vector<juce::Rectangle<int>>& pieces)
{
    return blitPieces (g, image, transform, pieces.data(), pieces.size());
}

void drawImagePixels (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform)
{
    if (! blitImage (g, image, transform))
        g.drawImageTransformed (image, transform);
}

namespace
{
// Whether a path's bounds in device pixels are ones whose pixels can be
// counted (else the renderer is left to draw it as it would).
bool placeable (juce::Rectangle<float> bounds)
{
    constexpr float most = 1.0e8f;
    const auto within = [] (float v) { return std::isfinite (v) && std::abs (v) < most; };
    return within (bounds.getX()) && within (bounds.getY()) && within (bounds.getRight()) && within (bounds.getBottom());
}

// The device pixels a path reaches, with a pixel to spare all round (a
// curve's control points lie outside it, so the path's bounds hold it
// whole), within the clip. An edge table built over them has, where the
// path reaches, the same edge points as one built over the whole clip: no
// point of the path lies past their sides, and the table's rows are worked
// out each from the path's own lines, whatever row the table starts at.
juce::Rectangle<int> pathReach (const SavedState& state, juce::Rectangle<float> bounds)
{
    return bounds.getSmallestIntegerContainer().expanded (1).getIntersection (state.clip->getClipBounds());
}
} // namespace

void fillPathWithinItsBounds (juce::Graphics& g, const juce::Path& path)
{
    auto* state = RendererState::of (g.getInternalContext());

    if (state == nullptr || state->clip == nullptr || path.isEmpty())
    {
        g.fillPath (path);
        return;
    }

    const auto t = state->transform.getTransformWith ({});
    const auto bounds = path.getBoundsTransformed (t);

    if (! placeable (bounds))
    {
        g.fillPath (path);
        return;
    }

    // (As the renderer finds, a path that misses the clip draws nothing.)
    if (! bounds.getSmallestIntegerContainer().intersects (state->clip->getClipBounds()))
        return;

    fillShape (*state, *new Regions::EdgeTableRegion (pathReach (*state, bounds), path, t));
}

void fillPathWithinItsBounds (juce::Graphics& g, const juce::Path& path, KeptPathTable& kept)
{
    auto* state = RendererState::of (g.getInternalContext());

    if (state == nullptr || state->clip == nullptr || path.isEmpty())
    {
        kept.table.reset();
        g.fillPath (path);
        return;
    }

    const auto t = state->transform.getTransformWith ({});

    if (! (kept.table.has_value() && kept.transform == t && kept.path == path))
    {
        kept.table.reset();
        kept.bounds = path.getBoundsTransformed (t);

        if (! placeable (kept.bounds))
        {
            g.fillPath (path);
            return;
        }

        kept.path = path;
        kept.transform = t;
        kept.reach = {};
    }

    // (As the renderer finds, a path that misses the clip draws nothing.)
    if (! kept.bounds.getSmallestIntegerContainer().intersects (state->clip->getClipBounds()))
        return;

    // The table is kept over all the path's own rows and columns, out to the
    // clip's right edge where the path reaches past it: where the renderer's
    // table over the clip's bounds holds a pixel, this one holds the same
    // levels (rows are worked out each from the path's own lines, and a line
    // left of a table's left edge counts at that edge as it counts further
    // left), but for the right edge, where a line past it is set a 256th of a
    // pixel inside. So it serves every clip with the same right edge there.
    const auto own = kept.bounds.getSmallestIntegerContainer().expanded (1);
    const auto clipBounds = state->clip->getClipBounds();
    const auto reach = juce::Rectangle<int>::leftTopRightBottom (own.getX(), own.getY(), juce::jmin (own.getRight(), clipBounds.getRight()),
                                                                 own.getBottom())
                           .getIntersection (state->image.getBounds());

    if (reach.isEmpty())
        return;

    if (! (kept.table.has_value() && reach == kept.reach))
    {
        kept.reach = reach;
        kept.table.emplace (reach, path, t);
    }

    // (Filling through the clip cuts the table it is given: it gets a copy.)
    fillShape (*state, *new Regions::EdgeTableRegion (*kept.table));
}

void fillEllipseWithin (juce::Graphics& g, juce::Rectangle<float> ellipse, juce::Rectangle<int> area, juce::Colour colour)
{
    auto* state = RendererState::of (g.getInternalContext());
    const auto* list = state != nullptr && state->clip != nullptr
                           ? dynamic_cast<const Regions::RectangleListRegion*> (state->clip.get())
                           : nullptr;

    if (list == nullptr || state->transform.isRotated)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (area);
        g.setColour (colour);
        g.fillEllipse (ellipse);
        return;
    }

    // The clip as reducing it to the area leaves it (nothing left, nothing
    // drawn), and the ellipse's table over its bounds, cut to it.
    auto cut = list->clip;
    cut.clipTo (state->transform.isOnlyTranslated ? state->transform.translated (area) : state->transform.transformed (area));

    juce::Path shape;
    shape.addEllipse (ellipse);
    const auto t = state->transform.getTransformWith ({});

    if (cut.isEmpty() || shape.isEmpty()
        || ! shape.getBoundsTransformed (t).getSmallestIntegerContainer().intersects (cut.getBounds()))
        return;

    Regions::Base::Ptr table (*new Regions::EdgeTableRegion (cut.getBounds(), shape, t));
    table = table->clipToRectangleList (cut);

    if (table == nullptr)
        return;

    const auto pixel = colour.getPixelARGB();

    if (! laySolid (*state, static_cast<const Regions::EdgeTableRegion&> (*table).edgeTable, pixel))
        table->fillAllWithColour (*state, pixel, false);
}

bool reduceClipWithinItsBounds (juce::Graphics& g, const juce::Path& path)
{
    if (auto* state = RendererState::of (g.getInternalContext()); state != nullptr && state->clip != nullptr)
    {
        const auto t = state->transform.getTransformWith ({});
        const auto bounds = path.getBoundsTransformed (t);

        if (placeable (bounds))
        {
            // (Excluding nothing makes the Graphics save the state it was
            // asked to save before anything of it changes.)
            g.excludeClipRegion ({});
            state = RendererState::of (g.getInternalContext());

            if (state->clip != nullptr)
            {
                // The path's table over its reach within the whole clip's
                // bounds (its edge points cut where the renderer's would
                // be), and the clip cut to that reach before it is made a
                // table and cut to the path's.
                const auto reach = pathReach (*state, bounds);
                state->cloneClipIfMultiplyReferenced();
                state->clip = reach.isEmpty() ? nullptr : state->clip->clipToRectangle (reach);

                if (state->clip != nullptr)
                    state->clip = state->clip->clipToEdgeTable (juce::EdgeTable (reach, path, t));
            }

            return state->clip != nullptr;
        }
    }

    return g.reduceClipRegion (path);
}

void drawCircleWithinItsBounds (juce::Graphics& g, juce::Rectangle<float> square, float lineThickness)
{
    if (square.getWidth() != square.getHeight())
    {
        g.drawEllipse (square, lineThickness);
        return;
    }

    // As Graphics::drawEllipse draws a circle.
    juce::Path ring;
    ring.addEllipse (square.expanded (lineThickness * 0.5f));
    ring.addEllipse (square.reduced (lineThickness * 0.5f));
    ring.setUsingNonZeroWinding (false);
    fillPathWithinItsBounds (g, ring);
}

bool blitsWholePixels (juce::Graphics& g, float density)
{
    auto* state = RendererState::of (g.getInternalContext());

    if (state == nullptr || state->clip == nullptr || state->image.getFormat() != juce::Image::ARGB || ! (density > 0.0f))
        return false;

    if (dynamic_cast<const Regions::RectangleListRegion*> (state->clip.get()) == nullptr)
        return false;

    return SavedState::isOnlyTranslationAllowingError (state->transform.getTransformWith (juce::AffineTransform::scale (1.0f / density)),
                                                       0.002f);
}

void layOpaquePixels (juce::uint32* out, const juce::uint8* rgb, int count) noexcept
{
    setPixels (reinterpret_cast<juce::PixelARGB*> (out), rgb, 3, count);
}

void drawGlyphWithin (juce::Graphics& g, const juce::Font& font, int glyphNumber, juce::Point<float> at, KeptGlyphTable& kept)
{
    auto& context = g.getInternalContext();
    auto* state = RendererState::of (context);
    const auto place = juce::AffineTransform::translation (at.x, at.y);

    if (state == nullptr || state->clip == nullptr || ! state->transform.isRotated || state->fillType.isGradient()
        || state->fillType.isTiledImage())
    {
        kept.table.reset();
        context.setFont (font);
        context.drawGlyph (glyphNumber, place);
        return;
    }

    // As the renderer fills a turned glyph: the outline's table under the
    // glyph's scale and place and the state's transform.
    const float fontHeight = font.getHeight();
    const auto t = state->transform.getTransformWith (juce::AffineTransform::scale (fontHeight * font.getHorizontalScale(), fontHeight)
                                                          .followedBy (place));
    auto typeface = font.getTypefacePtr();

    if (! (kept.table != nullptr && kept.glyph == glyphNumber && kept.height == fontHeight && kept.typeface == typeface
           && kept.transform == t))
    {
        kept.table.reset (typeface != nullptr ? typeface->getEdgeTableForGlyph (glyphNumber, t, fontHeight) : nullptr);
        kept.glyph = glyphNumber;
        kept.height = fontHeight;
        kept.typeface = typeface;
        kept.transform = t;

        if (kept.table == nullptr)
            return;
    }

    // (Filling through the clip cuts the table it is given: it gets a copy.)
    fillShape (*state, *new Regions::EdgeTableRegion (*kept.table));
}
