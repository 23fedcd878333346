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

// Each of four samples' four lanes summed as (l0 + l1) + (l2 + l3), from
// their products two samples to a vector.
MERIDANE_LANES_INLINE __m128 pairedSums (WideLanes first, WideLanes second) noexcept
{
    const __m256 halves = _mm256_hadd_ps (first.v, second.v);   // [0: 01 23, 2: 01 23 | 1: 01 23, 3: 01 23]
    const __m256 sums = _mm256_hadd_ps (halves, halves);        // [0, 2, 0, 2 | 1, 3, 1, 3]
    return _mm_unpacklo_ps (_mm256_castps256_ps128 (sums), _mm256_extractf128_ps (sums, 1));
}

// Four samples' eight products each: each sample's halves folded as
// foldedHalves folds them, two samples to a vector, then summed as
// pairedSums sums them.
MERIDANE_LANES_INLINE __m128 summedProducts (WideLanes p0, WideLanes p1, WideLanes p2, WideLanes p3) noexcept
{
    const auto folded = [] (WideLanes a, WideLanes b)
    {
        const __m256 low = _mm256_permute2f128_ps (a.v, b.v, 0x20), high = _mm256_permute2f128_ps (a.v, b.v, 0x31);
        return WideLanes (_mm256_add_ps (_mm256_add_ps (_mm256_setzero_ps(), low), high));
    };
    return pairedSums (folded (p0, p1), folded (p2, p3));
}
} // namespace

void UnisonMixWide::add (const float* aL, const float* aR, const float* bL, const float* bR, const float* gainL, const float* gainR,
                         const float* levelA, const float* levelB, float ring, float* left, float* right, int length) noexcept
{
    constexpr int width = WideLanes::size;
    const bool bothSides = aR != aL || bR != bL;
    const WideLanes gL = WideLanes::load (gainL), gR = WideLanes::load (gainR);

    const auto productsAt = [&] (int i, WideLanes& productsL, WideLanes& productsR)
    {
        const int at = i * width;
        const WideLanes termL = ringTerm (WideLanes::load (aL + at) * levelA[i], WideLanes::load (bL + at) * levelB[i], ring);
        const WideLanes termR = bothSides ? ringTerm (WideLanes::load (aR + at) * levelA[i], WideLanes::load (bR + at) * levelB[i], ring) : termL;
        productsL = termL * gL;
        productsR = termR * gR;
    };
    const auto termsAt = [&] (int i, __m128& sumL, __m128& sumR)
    {
        WideLanes productsL, productsR;
        productsAt (i, productsL, productsR);
        sumL = foldedHalves (productsL);
        sumR = foldedHalves (productsR);
    };

    // Four samples at a time, folded and summed together.
    int i = 0;
    for (; i + 4 <= length; i += 4)
    {
        WideLanes l0, l1, l2, l3, r0, r1, r2, r3;
        productsAt (i, l0, r0);
        productsAt (i + 1, l1, r1);
        productsAt (i + 2, l2, r2);
        productsAt (i + 3, l3, r3);
        _mm_storeu_ps (left + i, _mm_add_ps (summedProducts (l0, l1, l2, l3), _mm_loadu_ps (left + i)));
        _mm_storeu_ps (right + i, _mm_add_ps (summedProducts (r0, r1, r2, r3), _mm_loadu_ps (right + i)));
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

namespace
{
// A slot pair's term and gain for one sample in four lanes, as the four-lane
// mix works them out (its products added to nothing).
MERIDANE_LANES_INLINE __m128 pairedProducts (const float* row, float levelA, float levelB, float ring, __m128 gains) noexcept
{
    const __m128 x = _mm_mul_ps (_mm_loadu_ps (row), _mm_set1_ps (levelA));
    const __m128 y = _mm_mul_ps (_mm_loadu_ps (row + 4), _mm_set1_ps (levelB));
    const __m128 mix = _mm_add_ps (x, y);
    const __m128 term = _mm_add_ps (mix, _mm_mul_ps (_mm_set1_ps (ring), _mm_sub_ps (_mm_mul_ps (_mm_mul_ps (_mm_set1_ps (4.0f), x), y), mix)));
    return _mm_add_ps (_mm_setzero_ps(), _mm_mul_ps (term, gains));
}

// The terms of samples i and i + 1 side by side: the first's four lanes,
// then the second's.
MERIDANE_LANES_INLINE WideLanes twoPairedTerms (const float* rows, int i, const float* levelA, const float* levelB, float ring) noexcept
{
    const __m256 first = _mm256_loadu_ps (rows + i * 8), second = _mm256_loadu_ps (rows + (i + 1) * 8);
    const WideLanes a = _mm256_permute2f128_ps (first, second, 0x20), b = _mm256_permute2f128_ps (first, second, 0x31);
    const WideLanes la = _mm256_set_m128 (_mm_set1_ps (levelA[i + 1]), _mm_set1_ps (levelA[i]));
    const WideLanes lb = _mm256_set_m128 (_mm_set1_ps (levelB[i + 1]), _mm_set1_ps (levelB[i]));
    return ringTerm (a * la, b * lb, ring);
}

// Their products with the slots' gains, added to nothing as the four-lane
// mix adds them.
MERIDANE_LANES_INLINE WideLanes productsOf (WideLanes terms, WideLanes gains) noexcept
{
    return WideLanes (0.0f) + terms * gains;
}
} // namespace

void UnisonMixWide::addPaired (const float* pairL, const float* pairR, const float* gainL, const float* gainR, const float* levelA,
                               const float* levelB, float ring, float* left, float* right, int length) noexcept
{
    const bool bothSides = pairR != pairL;
    const __m128 gL = _mm_loadu_ps (gainL), gR = _mm_loadu_ps (gainR);
    const WideLanes gL2 = _mm256_set_m128 (gL, gL), gR2 = _mm256_set_m128 (gR, gR);

    int i = 0;
    for (; i + 4 <= length; i += 4)
    {
        const WideLanes l01 = twoPairedTerms (pairL, i, levelA, levelB, ring);
        const WideLanes l23 = twoPairedTerms (pairL, i + 2, levelA, levelB, ring);
        _mm_storeu_ps (left + i, _mm_add_ps (pairedSums (productsOf (l01, gL2), productsOf (l23, gL2)), _mm_loadu_ps (left + i)));

        const WideLanes r01 = bothSides ? twoPairedTerms (pairR, i, levelA, levelB, ring) : l01;
        const WideLanes r23 = bothSides ? twoPairedTerms (pairR, i + 2, levelA, levelB, ring) : l23;
        _mm_storeu_ps (right + i, _mm_add_ps (pairedSums (productsOf (r01, gR2), productsOf (r23, gR2)), _mm_loadu_ps (right + i)));
    }
    for (; i < length; ++i)
    {
        const __m128 sumL = pairedProducts (pairL + i * 8, levelA[i], levelB[i], ring, gL);
        const __m128 sumR = pairedProducts ((bothSides ? pairR : pairL) + i * 8, levelA[i], levelB[i], ring, gR);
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
void UnisonMixWide::addPaired (const float*, const float*, const float*, const float*, const float*, const float*, float, float*, float*,
                               int) noexcept {}

#endif
