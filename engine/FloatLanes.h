#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define MERIDANE_FLOAT_LANES_SSE2 1
#else
 #define MERIDANE_FLOAT_LANES_SSE2 0
#endif

// Inlines a function of lane arithmetic into its caller even where the
// compiler's own measure would not (the lanes then stay in registers).
#if defined(__GNUC__)
 #define MERIDANE_LANES_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
 #define MERIDANE_LANES_INLINE __forceinline
#else
 #define MERIDANE_LANES_INLINE inline
#endif

// Four floats computed together: the sound objects run their oscillators,
// partials and drives four at a time in these lanes. Each operation is the
// plain IEEE float operation in every lane, so a lane gives exactly what the
// same scalar code gives. On x86 they are the SSE2 registers; elsewhere four
// plain floats, which the compiler may vectorise itself.
//
// LaneMask holds a comparison's result per lane; select picks per lane.
struct LaneMask;

struct FloatLanes
{
    static constexpr int size = 4;

    FloatLanes() noexcept = default;
    explicit FloatLanes (float x) noexcept : FloatLanes (broadcast (x)) {}

#if MERIDANE_FLOAT_LANES_SSE2
    __m128 v;

    FloatLanes (__m128 x) noexcept : v (x) {}

    static FloatLanes load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    static FloatLanes broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    static FloatLanes of (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend FloatLanes operator+ (FloatLanes a, FloatLanes b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend FloatLanes operator- (FloatLanes a, FloatLanes b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend FloatLanes operator* (FloatLanes a, FloatLanes b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend FloatLanes operator/ (FloatLanes a, FloatLanes b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
#else
    float v[4];

    static FloatLanes load (const float* p) noexcept { FloatLanes r; std::memcpy (r.v, p, sizeof (r.v)); return r; }
    static FloatLanes broadcast (float x) noexcept { return of (x, x, x, x); }
    static FloatLanes of (float a, float b, float c, float d) noexcept
    {
        FloatLanes r;
        r.v[0] = a; r.v[1] = b; r.v[2] = c; r.v[3] = d;
        return r;
    }
    void store (float* p) const noexcept { std::memcpy (p, v, sizeof (v)); }

    template <typename Op>
    static FloatLanes each (FloatLanes a, FloatLanes b, Op op) noexcept
    {
        FloatLanes r;
        for (int i = 0; i < size; ++i)
            r.v[i] = op (a.v[i], b.v[i]);
        return r;
    }

    friend FloatLanes operator+ (FloatLanes a, FloatLanes b) noexcept { return each (a, b, [] (float x, float y) { return x + y; }); }
    friend FloatLanes operator- (FloatLanes a, FloatLanes b) noexcept { return each (a, b, [] (float x, float y) { return x - y; }); }
    friend FloatLanes operator* (FloatLanes a, FloatLanes b) noexcept { return each (a, b, [] (float x, float y) { return x * y; }); }
    friend FloatLanes operator/ (FloatLanes a, FloatLanes b) noexcept { return each (a, b, [] (float x, float y) { return x / y; }); }
#endif

    friend FloatLanes operator+ (FloatLanes a, float b) noexcept { return a + broadcast (b); }
    friend FloatLanes operator- (FloatLanes a, float b) noexcept { return a - broadcast (b); }
    friend FloatLanes operator* (FloatLanes a, float b) noexcept { return a * broadcast (b); }
    friend FloatLanes operator+ (float a, FloatLanes b) noexcept { return broadcast (a) + b; }
    friend FloatLanes operator- (float a, FloatLanes b) noexcept { return broadcast (a) - b; }
    friend FloatLanes operator* (float a, FloatLanes b) noexcept { return broadcast (a) * b; }

    FloatLanes& operator+= (FloatLanes b) noexcept { return *this = *this + b; }
    FloatLanes& operator-= (FloatLanes b) noexcept { return *this = *this - b; }
    FloatLanes& operator*= (FloatLanes b) noexcept { return *this = *this * b; }

    float operator[] (int i) const noexcept
    {
        float lanes[size];
        store (lanes);
        return lanes[i];
    }

    // The sum of the four lanes.
    float sum() const noexcept
    {
        float lanes[size];
        store (lanes);
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }
};

struct LaneMask
{
#if MERIDANE_FLOAT_LANES_SSE2
    __m128 m;

    friend LaneMask operator& (LaneMask a, LaneMask b) noexcept { return { _mm_and_ps (a.m, b.m) }; }
    friend LaneMask operator| (LaneMask a, LaneMask b) noexcept { return { _mm_or_ps (a.m, b.m) }; }
    friend LaneMask operator! (LaneMask a) noexcept { return { _mm_xor_ps (a.m, _mm_castsi128_ps (_mm_set1_epi32 (-1))) }; }
    bool any() const noexcept { return _mm_movemask_ps (m) != 0; }
    bool all() const noexcept { return _mm_movemask_ps (m) == 0xF; }
#else
    bool m[4];

    friend LaneMask operator& (LaneMask a, LaneMask b) noexcept { return { { a.m[0] && b.m[0], a.m[1] && b.m[1], a.m[2] && b.m[2], a.m[3] && b.m[3] } }; }
    friend LaneMask operator| (LaneMask a, LaneMask b) noexcept { return { { a.m[0] || b.m[0], a.m[1] || b.m[1], a.m[2] || b.m[2], a.m[3] || b.m[3] } }; }
    friend LaneMask operator! (LaneMask a) noexcept { return { { ! a.m[0], ! a.m[1], ! a.m[2], ! a.m[3] } }; }
    bool any() const noexcept { return m[0] || m[1] || m[2] || m[3]; }
    bool all() const noexcept { return m[0] && m[1] && m[2] && m[3]; }
#endif
};

#if MERIDANE_FLOAT_LANES_SSE2
inline LaneMask operator< (FloatLanes a, FloatLanes b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
inline LaneMask operator<= (FloatLanes a, FloatLanes b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
inline LaneMask operator> (FloatLanes a, FloatLanes b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
inline LaneMask operator>= (FloatLanes a, FloatLanes b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }
inline LaneMask operator== (FloatLanes a, FloatLanes b) noexcept { return { _mm_cmpeq_ps (a.v, b.v) }; }

// Per lane: a where the mask is set, else b.
inline FloatLanes select (LaneMask mask, FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_or_ps (_mm_and_ps (mask.m, a.v), _mm_andnot_ps (mask.m, b.v)) };
}

// Per lane: a where the mask is set, else 0.
inline FloatLanes onlyWhere (LaneMask mask, FloatLanes a) noexcept { return { _mm_and_ps (mask.m, a.v) }; }

// The smaller and larger of two lanes as std::min (a, b) and std::max (a, b)
// give them: b when b < a (or b > a), else a. The processor's min and max
// give their second operand unless the first is smaller (larger), so b
// goes first: the same lane for lane, not a number and signed zeros too.
inline FloatLanes lanesMin (FloatLanes a, FloatLanes b) noexcept { return { _mm_min_ps (b.v, a.v) }; }
inline FloatLanes lanesMax (FloatLanes a, FloatLanes b) noexcept { return { _mm_max_ps (b.v, a.v) }; }

inline FloatLanes lanesAbs (FloatLanes a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }

// The lanes truncated towards zero, as (int) x gives them (for values that
// fit an int).
inline void truncateToInts (FloatLanes a, int32_t* out) noexcept
{
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (out), _mm_cvttps_epi32 (a.v));
}

inline FloatLanes lanesTruncated (FloatLanes a) noexcept { return { _mm_cvtepi32_ps (_mm_cvttps_epi32 (a.v)) }; }

// 2^k for whole numbers k in -126..127 held in the lanes.
inline FloatLanes lanesPowerOfTwo (FloatLanes k) noexcept
{
    const __m128i e = _mm_add_epi32 (_mm_cvttps_epi32 (k.v), _mm_set1_epi32 (127));
    return { _mm_castsi128_ps (_mm_slli_epi32 (e, 23)) };
}

// Four lanes x four values: out[j] holds value j of every lane, in[i] the
// four values of lane i.
inline void transpose (const FloatLanes in[4], FloatLanes out[4]) noexcept
{
    __m128 a = in[0].v, b = in[1].v, c = in[2].v, d = in[3].v;
    _MM_TRANSPOSE4_PS (a, b, c, d);
    out[0] = { a };
    out[1] = { b };
    out[2] = { c };
    out[3] = { d };
}

// For each lane i the two floats at table + offsets[i]: first holds every
// lane's first float, second every lane's next one.
inline void loadPairs (const float* table, const int32_t* offsets, FloatLanes& first, FloatLanes& second) noexcept
{
    const __m128 low = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (table + offsets[0])),
                                     reinterpret_cast<const __m64*> (table + offsets[1]));
    const __m128 high = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (table + offsets[2])),
                                      reinterpret_cast<const __m64*> (table + offsets[3]));
    first = _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
    second = _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
}

// The four floats at rows[i] + offsets[i] for each lane i, turned: a holds
// every lane's first value, b the second, and so on.
inline void loadTransposed (const float* const* rows, const int32_t* offsets, FloatLanes& a, FloatLanes& b, FloatLanes& c, FloatLanes& d) noexcept
{
    __m128 r0 = _mm_loadu_ps (rows[0] + offsets[0]), r1 = _mm_loadu_ps (rows[1] + offsets[1]);
    __m128 r2 = _mm_loadu_ps (rows[2] + offsets[2]), r3 = _mm_loadu_ps (rows[3] + offsets[3]);
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
    a = r0;
    b = r1;
    c = r2;
    d = r3;
}
#else
template <typename Op>
inline LaneMask compareLanes (FloatLanes a, FloatLanes b, Op op) noexcept
{
    return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
}

inline LaneMask operator< (FloatLanes a, FloatLanes b) noexcept { return compareLanes (a, b, [] (float x, float y) { return x < y; }); }
inline LaneMask operator<= (FloatLanes a, FloatLanes b) noexcept { return compareLanes (a, b, [] (float x, float y) { return x <= y; }); }
inline LaneMask operator> (FloatLanes a, FloatLanes b) noexcept { return compareLanes (a, b, [] (float x, float y) { return x > y; }); }
inline LaneMask operator>= (FloatLanes a, FloatLanes b) noexcept { return compareLanes (a, b, [] (float x, float y) { return x >= y; }); }
inline LaneMask operator== (FloatLanes a, FloatLanes b) noexcept { return compareLanes (a, b, [] (float x, float y) { return x == y; }); }

inline FloatLanes select (LaneMask mask, FloatLanes a, FloatLanes b) noexcept
{
    FloatLanes r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = mask.m[i] ? a.v[i] : b.v[i];
    return r;
}

inline FloatLanes onlyWhere (LaneMask mask, FloatLanes a) noexcept { return select (mask, a, FloatLanes::broadcast (0.0f)); }
inline FloatLanes lanesMin (FloatLanes a, FloatLanes b) noexcept { return select (b < a, b, a); }
inline FloatLanes lanesMax (FloatLanes a, FloatLanes b) noexcept { return select (a < b, b, a); }

inline FloatLanes lanesAbs (FloatLanes a) noexcept
{
    for (auto& x : a.v)
        x = std::abs (x);
    return a;
}

inline void truncateToInts (FloatLanes a, int32_t* out) noexcept
{
    for (int i = 0; i < 4; ++i)
        out[i] = (int32_t) a.v[i];
}

inline FloatLanes lanesTruncated (FloatLanes a) noexcept
{
    for (auto& x : a.v)
        x = (float) (int32_t) x;
    return a;
}

inline FloatLanes lanesPowerOfTwo (FloatLanes k) noexcept
{
    for (auto& x : k.v)
    {
        const uint32_t bits = (uint32_t) ((int32_t) x + 127) << 23;
        std::memcpy (&x, &bits, sizeof (x));
    }
    return k;
}

inline void transpose (const FloatLanes in[4], FloatLanes out[4]) noexcept
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[j].v[i] = in[i].v[j];
}

inline void loadPairs (const float* table, const int32_t* offsets, FloatLanes& first, FloatLanes& second) noexcept
{
    first = FloatLanes::of (table[offsets[0]], table[offsets[1]], table[offsets[2]], table[offsets[3]]);
    second = FloatLanes::of (table[offsets[0] + 1], table[offsets[1] + 1], table[offsets[2] + 1], table[offsets[3] + 1]);
}

inline void loadTransposed (const float* const* rows, const int32_t* offsets, FloatLanes& a, FloatLanes& b, FloatLanes& c, FloatLanes& d) noexcept
{
    FloatLanes in[4], out[4];
    for (int i = 0; i < 4; ++i)
        in[i] = FloatLanes::load (rows[i] + offsets[i]);
    transpose (in, out);
    a = out[0];
    b = out[1];
    c = out[2];
    d = out[3];
}
#endif

inline LaneMask operator< (FloatLanes a, float b) noexcept { return a < FloatLanes::broadcast (b); }
inline LaneMask operator<= (FloatLanes a, float b) noexcept { return a <= FloatLanes::broadcast (b); }
inline LaneMask operator> (FloatLanes a, float b) noexcept { return a > FloatLanes::broadcast (b); }
inline LaneMask operator>= (FloatLanes a, float b) noexcept { return a >= FloatLanes::broadcast (b); }

// The same operations on plain floats, so that one piece of arithmetic can be
// written once for a single value and for four lanes.
inline float select (bool mask, float a, float b) noexcept { return mask ? a : b; }
inline float onlyWhere (bool mask, float a) noexcept { return mask ? a : 0.0f; }
inline float lanesMin (float a, float b) noexcept { return b < a ? b : a; }
inline float lanesMax (float a, float b) noexcept { return a < b ? b : a; }
inline float lanesAbs (float a) noexcept { return std::abs (a); }
inline float lanesTruncated (float a) noexcept { return (float) (int) a; }
// 2^k for whole numbers k in -126..127 (held to that range), built from its
// bits as the lanes build it: a call into the maths library for one factor
// cost more than the rest of a drive's exponential.
inline float lanesPowerOfTwo (float k) noexcept
{
    const int e = std::clamp ((int) k, -126, 127) + 127;
    const uint32_t bits = (uint32_t) e << 23;
    float result;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
}
inline bool anyLane (bool mask) noexcept { return mask; }
inline bool anyLane (LaneMask mask) noexcept { return mask.any(); }

// heldInRange in lanes: x held to lo..hi, a value that is no number coming
// out as lo.
template <typename T>
inline T lanesHeldInRange (T x, float lo, float hi) noexcept
{
    return select (x > T (lo), select (x < T (hi), x, T (hi)), T (lo));
}
