#include "engine/UnisonMixWide.h"

// Everything above the target switch below is compiled for the baseline
// processor, as in every other file; only the loop after it uses AVX2.
#include "engine/FloatLanes.h"
#include "engine/WideTarget.h"

#if MERIDANE_WIDE_TARGET

bool UnisonMixWide::available() noexcept
{
    return wideTargetAvailable();
}

MERIDANE_WIDE_TARGET_BEGIN

 #include "engine/WideLanes.h"

namespace
{
// The ring crossfade of a slot pair, as the four-lane mix works it out.
MERIDANE_LANES_INLINE WideLanes ringTerm (WideLanes x, WideLanes y, float ring) noexcept
{
    const WideLanes mix = x + y;
    return mix + ring * ((4.0f * x) * y - mix);
}

// A sample's eight products in the four lanes the four-lane mix sums them
// in: its first half's products added to nothing, then the second half's.
MERIDANE_LANES_INLINE __m128 foldedHalves (WideLanes products) noexcept
{
    return _mm_add_ps (_mm_add_ps (_mm_setzero_ps(), _mm256_castps256_ps128 (products.v)), _mm256_extractf128_ps (products.v, 1));
}
} // namespace

void UnisonMixWide::add (const float* aL, const float* aR, const float* bL, const float* bR, const float* gainL, const float* gainR,
                         const float* levelA, const float* levelB, float ring, float* left, float* right, int length) noexcept
{
    constexpr int width = WideLanes::size;
    const bool bothSides = aR != aL || bR != bL;
    const WideLanes gL = WideLanes::load (gainL), gR = WideLanes::load (gainR);

    const auto termsAt = [&] (int i, __m128& sumL, __m128& sumR)
    {
        const int at = i * width;
        const WideLanes termL = ringTerm (WideLanes::load (aL + at) * levelA[i], WideLanes::load (bL + at) * levelB[i], ring);
        const WideLanes termR = bothSides ? ringTerm (WideLanes::load (aR + at) * levelA[i], WideLanes::load (bR + at) * levelB[i], ring) : termL;
        sumL = foldedHalves (termL * gL);
        sumR = foldedHalves (termR * gR);
    };

    // Four samples at a time: their lane sums turned so that one more
    // addition gives all four.
    int i = 0;
    for (; i + 4 <= length; i += 4)
    {
        __m128 l0, l1, l2, l3, r0, r1, r2, r3;
        termsAt (i, l0, r0);
        termsAt (i + 1, l1, r1);
        termsAt (i + 2, l2, r2);
        termsAt (i + 3, l3, r3);
        _MM_TRANSPOSE4_PS (l0, l1, l2, l3);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _mm_storeu_ps (left + i, _mm_add_ps (_mm_add_ps (_mm_add_ps (l0, l1), _mm_add_ps (l2, l3)), _mm_loadu_ps (left + i)));
        _mm_storeu_ps (right + i, _mm_add_ps (_mm_add_ps (_mm_add_ps (r0, r1), _mm_add_ps (r2, r3)), _mm_loadu_ps (right + i)));
    }
    for (; i < length; ++i)
    {
        __m128 sumL, sumR;
        termsAt (i, sumL, sumR);
        alignas (16) float l[4], r[4];
        _mm_store_ps (l, sumL);
        _mm_store_ps (r, sumR);
        left[i] += (l[0] + l[1]) + (l[2] + l[3]);
        right[i] += (r[0] + r[1]) + (r[2] + r[3]);
    }
}

MERIDANE_WIDE_TARGET_END

#else

bool UnisonMixWide::available() noexcept { return false; }
void UnisonMixWide::add (const float*, const float*, const float*, const float*, const float*, const float*, const float*, const float*, float,
                         float*, float*, int) noexcept {}

#endif
