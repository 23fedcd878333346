#include "engine/RandomDrawsWide.h"

// Everything above the target switch below is compiled for the baseline
// processor, as in every other file; only the loop after it uses AVX2.
#include "engine/WideTarget.h"

#include <array>
#include <cstddef>

namespace
{
constexpr uint64_t multiplier = 0x5deece66dULL, increment = 11, mask = 0xffffffffffffULL;

// Step k + 1 of the generator from any state s is factor[k] s + offset[k];
// eight steps on, factor[7] and offset[7].
struct Steps
{
    std::array<uint64_t, 8> factor {}, offset {};
};

constexpr Steps stepsAhead() noexcept
{
    Steps steps;
    uint64_t a = multiplier, c = increment;
    for (int k = 0; k < 8; ++k)
    {
        steps.factor[(std::size_t) k] = a;
        steps.offset[(std::size_t) k] = c;
        a = (a * multiplier) & mask;
        c = (c * multiplier + increment) & mask;
    }
    return steps;
}

constexpr Steps ahead = stepsAhead();
} // namespace

#if MERIDANE_WIDE_TARGET

bool RandomDrawsWide::available() noexcept
{
    return wideTargetAvailable();
}

MERIDANE_WIDE_TARGET_BEGIN

 #include <immintrin.h>

namespace
{
// (factor s + offset) mod 2^48 in each 64-bit lane, s and factor below 2^48:
// the product's part above 2^64 drops out, so it takes the low halves'
// product and the two cross products (the high halves are below 2^16).
inline __m256i stepped (__m256i s, __m256i factor, __m256i offset) noexcept
{
    const __m256i low = _mm256_mul_epu32 (s, factor);
    const __m256i cross = _mm256_add_epi64 (_mm256_mul_epu32 (s, _mm256_srli_epi64 (factor, 32)), _mm256_mul_epu32 (_mm256_srli_epi64 (s, 32), factor));
    const __m256i sum = _mm256_add_epi64 (_mm256_add_epi64 (low, _mm256_slli_epi64 (cross, 32)), offset);
    return _mm256_and_si256 (sum, _mm256_set1_epi64x ((long long) mask));
}

inline __m256i lanesOf (const uint64_t* values) noexcept
{
    return _mm256_setr_epi64x ((long long) values[0], (long long) values[1], (long long) values[2], (long long) values[3]);
}
} // namespace

void RandomDrawsWide::addBipolarPairs (uint64_t& seed, float* left, float* right, int count, float gain) noexcept
{
    if (count <= 0)
        return;

    // Draws 1..4 and 5..8 from the seed.
    const __m256i start = _mm256_set1_epi64x ((long long) seed);
    __m256i first = stepped (start, lanesOf (ahead.factor.data()), lanesOf (ahead.offset.data()));
    __m256i second = stepped (start, lanesOf (ahead.factor.data() + 4), lanesOf (ahead.offset.data() + 4));
    const __m256i eightFactor = _mm256_set1_epi64x ((long long) ahead.factor[7]);
    const __m256i eightOffset = _mm256_set1_epi64x ((long long) ahead.offset[7]);

    const __m256i evenWords = _mm256_setr_epi32 (0, 2, 4, 6, 0, 2, 4, 6);
    const __m256i leftThenRight = _mm256_setr_epi32 (0, 2, 4, 6, 1, 3, 5, 7);
    const __m256 gainLanes = _mm256_set1_ps (gain);
    __m256i last = second;

    for (int i = 0; i < count; i += 4)
    {
        // Each draw's top 32 of its 48 bits, as floats: the halves convert
        // exactly and their sum rounds once, as the whole number's
        // conversion does; then over 2^32, and a draw that rounded up to 1
        // is the float below it.
        const __m256i words = _mm256_permute2x128_si256 (_mm256_permutevar8x32_epi32 (_mm256_srli_epi64 (first, 16), evenWords),
                                                         _mm256_permutevar8x32_epi32 (_mm256_srli_epi64 (second, 16), evenWords), 0x20);
        const __m256 high = _mm256_cvtepi32_ps (_mm256_srli_epi32 (words, 16));
        const __m256 low = _mm256_cvtepi32_ps (_mm256_and_si256 (words, _mm256_set1_epi32 (0xffff)));
        __m256 u = _mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (high, _mm256_set1_ps (65536.0f)), low), _mm256_set1_ps (1.0f / 4294967296.0f));
        u = _mm256_blendv_ps (u, _mm256_set1_ps (1.0f - 1.1920929e-7f), _mm256_cmp_ps (u, _mm256_set1_ps (1.0f), _CMP_EQ_OQ));
        const __m256 value = _mm256_mul_ps (_mm256_sub_ps (_mm256_mul_ps (_mm256_set1_ps (2.0f), u), _mm256_set1_ps (1.0f)), gainLanes);

        // Odd draws to the left, even ones to the right.
        const __m256 sides = _mm256_permutevar8x32_ps (value, leftThenRight);
        _mm_storeu_ps (left + i, _mm_add_ps (_mm_loadu_ps (left + i), _mm256_castps256_ps128 (sides)));
        _mm_storeu_ps (right + i, _mm_add_ps (_mm_loadu_ps (right + i), _mm256_extractf128_ps (sides, 1)));

        last = second;
        first = stepped (first, eightFactor, eightOffset);
        second = stepped (second, eightFactor, eightOffset);
    }

    alignas (32) uint64_t states[4];
    _mm256_store_si256 (reinterpret_cast<__m256i*> (states), last);
    seed = states[3];
}

MERIDANE_WIDE_TARGET_END

#else

bool RandomDrawsWide::available() noexcept { return false; }
void RandomDrawsWide::addBipolarPairs (uint64_t&, float*, float*, int, float) noexcept {}

#endif
