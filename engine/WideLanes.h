#pragma once

// Eight floats computed together in a 256-bit register: FloatLanes' twin for
// the processors that have AVX2. Each operation is the plain IEEE float
// operation in every lane, as in FloatLanes, so a lane gives exactly what the
// same four-lane or scalar code gives (there is no fused multiply-add here).
//
// Only for code compiled for AVX2 (a translation unit that selects the
// target before including this), and only run where the processor has it.
// Every lane operation the loops call has its own overload here: a template
// of FloatLanes.h, compiled for the baseline processor, cannot call these.
// Everything here is inlined where it is used, and nothing of the standard
// library is used with these types, so that no out-of-line copy compiled for
// AVX2 can stand in for a baseline one elsewhere in the program.
#include <immintrin.h>

#include <cstdint>

struct WideMask
{
    __m256 m;

    friend MERIDANE_LANES_INLINE WideMask operator& (WideMask a, WideMask b) noexcept { return { _mm256_and_ps (a.m, b.m) }; }
    friend MERIDANE_LANES_INLINE WideMask operator| (WideMask a, WideMask b) noexcept { return { _mm256_or_ps (a.m, b.m) }; }
    friend MERIDANE_LANES_INLINE WideMask operator! (WideMask a) noexcept { return { _mm256_xor_ps (a.m, _mm256_castsi256_ps (_mm256_set1_epi32 (-1))) }; }
    MERIDANE_LANES_INLINE bool any() const noexcept { return _mm256_movemask_ps (m) != 0; }
};

struct WideLanes
{
    static constexpr int size = 8;

    __m256 v;

    WideLanes() noexcept = default;
    MERIDANE_LANES_INLINE explicit WideLanes (float x) noexcept : v (_mm256_set1_ps (x)) {}
    MERIDANE_LANES_INLINE WideLanes (__m256 x) noexcept : v (x) {}

    static MERIDANE_LANES_INLINE WideLanes load (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
    MERIDANE_LANES_INLINE void store (float* p) const noexcept { _mm256_storeu_ps (p, v); }

    friend MERIDANE_LANES_INLINE WideLanes operator+ (WideLanes a, WideLanes b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
    friend MERIDANE_LANES_INLINE WideLanes operator- (WideLanes a, WideLanes b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
    friend MERIDANE_LANES_INLINE WideLanes operator* (WideLanes a, WideLanes b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
    friend MERIDANE_LANES_INLINE WideLanes operator/ (WideLanes a, WideLanes b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }
    friend MERIDANE_LANES_INLINE WideLanes operator+ (WideLanes a, float b) noexcept { return a + WideLanes (b); }
    friend MERIDANE_LANES_INLINE WideLanes operator- (WideLanes a, float b) noexcept { return a - WideLanes (b); }
    friend MERIDANE_LANES_INLINE WideLanes operator* (WideLanes a, float b) noexcept { return a * WideLanes (b); }
    friend MERIDANE_LANES_INLINE WideLanes operator+ (float a, WideLanes b) noexcept { return WideLanes (a) + b; }
    friend MERIDANE_LANES_INLINE WideLanes operator- (float a, WideLanes b) noexcept { return WideLanes (a) - b; }
    friend MERIDANE_LANES_INLINE WideLanes operator* (float a, WideLanes b) noexcept { return WideLanes (a) * b; }
};

MERIDANE_LANES_INLINE WideMask operator< (WideLanes a, WideLanes b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ) }; }
MERIDANE_LANES_INLINE WideMask operator<= (WideLanes a, WideLanes b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_LE_OQ) }; }
MERIDANE_LANES_INLINE WideMask operator> (WideLanes a, WideLanes b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GT_OQ) }; }
MERIDANE_LANES_INLINE WideMask operator>= (WideLanes a, WideLanes b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GE_OQ) }; }
MERIDANE_LANES_INLINE WideMask operator== (WideLanes a, WideLanes b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_EQ_OQ) }; }
MERIDANE_LANES_INLINE WideMask operator< (WideLanes a, float b) noexcept { return a < WideLanes (b); }
MERIDANE_LANES_INLINE WideMask operator<= (WideLanes a, float b) noexcept { return a <= WideLanes (b); }
MERIDANE_LANES_INLINE WideMask operator> (WideLanes a, float b) noexcept { return a > WideLanes (b); }
MERIDANE_LANES_INLINE WideMask operator>= (WideLanes a, float b) noexcept { return a >= WideLanes (b); }

MERIDANE_LANES_INLINE WideLanes select (WideMask mask, WideLanes a, WideLanes b) noexcept { return { _mm256_blendv_ps (b.v, a.v, mask.m) }; }
MERIDANE_LANES_INLINE WideLanes onlyWhere (WideMask mask, WideLanes a) noexcept { return { _mm256_and_ps (mask.m, a.v) }; }
// As FloatLanes': b first, so that each lane is the one std::min and
// std::max give.
MERIDANE_LANES_INLINE WideLanes lanesMin (WideLanes a, WideLanes b) noexcept { return { _mm256_min_ps (b.v, a.v) }; }
MERIDANE_LANES_INLINE WideLanes lanesMax (WideLanes a, WideLanes b) noexcept { return { _mm256_max_ps (b.v, a.v) }; }
MERIDANE_LANES_INLINE WideLanes lanesAbs (WideLanes a) noexcept { return { _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a.v) }; }
MERIDANE_LANES_INLINE bool anyLane (WideMask mask) noexcept { return mask.any(); }

MERIDANE_LANES_INLINE WideLanes lanesHeldInRange (WideLanes x, float lo, float hi) noexcept
{
    return select (x > WideLanes (lo), select (x < WideLanes (hi), x, WideLanes (hi)), WideLanes (lo));
}

MERIDANE_LANES_INLINE void truncateToInts (WideLanes a, int32_t* out) noexcept
{
    _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out), _mm256_cvttps_epi32 (a.v));
}

MERIDANE_LANES_INLINE WideLanes lanesTruncated (WideLanes a) noexcept { return { _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (a.v)) }; }

MERIDANE_LANES_INLINE WideLanes lanesPowerOfTwo (WideLanes k) noexcept
{
    const __m256i e = _mm256_add_epi32 (_mm256_cvttps_epi32 (k.v), _mm256_set1_epi32 (127));
    return { _mm256_castsi256_ps (_mm256_slli_epi32 (e, 23)) };
}

// For each lane i the two floats at table + offsets[i]: first holds every
// lane's first float, second every lane's next one.
MERIDANE_LANES_INLINE __m128 wideLanesTwoPairs (const float* first, const float* second) noexcept
{
    return _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (first)), reinterpret_cast<const __m64*> (second));
}

MERIDANE_LANES_INLINE void loadPairs (const float* table, const int32_t* offsets, WideLanes& first, WideLanes& second) noexcept
{
    const __m256 low = _mm256_insertf128_ps (_mm256_castps128_ps256 (wideLanesTwoPairs (table + offsets[0], table + offsets[1])),
                                             wideLanesTwoPairs (table + offsets[4], table + offsets[5]), 1);
    const __m256 high = _mm256_insertf128_ps (_mm256_castps128_ps256 (wideLanesTwoPairs (table + offsets[2], table + offsets[3])),
                                              wideLanesTwoPairs (table + offsets[6], table + offsets[7]), 1);
    first = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
    second = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
}

// The four floats at rows[i] + offsets[i] for each of the eight lanes,
// turned: a holds every lane's first value, b the second, and so on.
MERIDANE_LANES_INLINE __m256 wideLanesPair (const float* low, const float* high) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (low)), _mm_loadu_ps (high), 1);
}

// Four rows, each two lanes' four values, turned into four values of eight
// lanes.
MERIDANE_LANES_INLINE void wideLanesTurned (__m256 r0, __m256 r1, __m256 r2, __m256 r3, WideLanes& a, WideLanes& b, WideLanes& c, WideLanes& d) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
    a = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    b = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    c = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    d = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
}

MERIDANE_LANES_INLINE void loadTransposed (const float* const* rows, const int32_t* offsets, WideLanes& a, WideLanes& b, WideLanes& c, WideLanes& d) noexcept
{
    wideLanesTurned (wideLanesPair (rows[0] + offsets[0], rows[4] + offsets[4]), wideLanesPair (rows[1] + offsets[1], rows[5] + offsets[5]),
                     wideLanesPair (rows[2] + offsets[2], rows[6] + offsets[6]), wideLanesPair (rows[3] + offsets[3], rows[7] + offsets[7]),
                     a, b, c, d);
}

// For each lane i the eight floats at base + offsets[i], turned: the first
// four into a..d and the last four into e..h, as two loadTransposed of the
// same places, four floats apart, would give them. (Offsets that are never
// negative may come as uint32_t, which the processor widens for nothing.)
template <typename Offset>
MERIDANE_LANES_INLINE void loadTransposedEight (const float* base, const Offset* offsets, WideLanes& a, WideLanes& b, WideLanes& c, WideLanes& d,
                                                WideLanes& e, WideLanes& f, WideLanes& g, WideLanes& h) noexcept
{
    const float* r0 = base + offsets[0];
    const float* r1 = base + offsets[1];
    const float* r2 = base + offsets[2];
    const float* r3 = base + offsets[3];
    const float* r4 = base + offsets[4];
    const float* r5 = base + offsets[5];
    const float* r6 = base + offsets[6];
    const float* r7 = base + offsets[7];
    wideLanesTurned (wideLanesPair (r0, r4), wideLanesPair (r1, r5), wideLanesPair (r2, r6), wideLanesPair (r3, r7), a, b, c, d);
    wideLanesTurned (wideLanesPair (r0 + 4, r4 + 4), wideLanesPair (r1 + 4, r5 + 4), wideLanesPair (r2 + 4, r6 + 4), wideLanesPair (r3 + 4, r7 + 4),
                     e, f, g, h);
}
