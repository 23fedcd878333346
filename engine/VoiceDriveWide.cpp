#include "engine/VoiceDriveWide.h"

// Everything above the target switch below is compiled for the baseline
// processor, as in every other file; only the loop after it uses AVX2.
#include "engine/FloatLanes.h"
#include "engine/WideTarget.h"

#if MERIDANE_WIDE_TARGET

bool VoiceDriveWide::available() noexcept
{
    return wideTargetAvailable();
}

MERIDANE_WIDE_TARGET_BEGIN

 #include "engine/WideLanes.h"
 #include "engine/VoiceDrive.h"

namespace
{
MERIDANE_LANES_INLINE void storeBoth (WideLanes v, float* left, float* right) noexcept
{
    _mm_storeu_ps (left, _mm256_castps256_ps128 (v.v));
    _mm_storeu_ps (right, _mm256_extractf128_ps (v.v, 1));
}

// Each half's four samples moved on by one: the last of before's half, then
// the first three of now's.
MERIDANE_LANES_INLINE WideLanes movedOn (WideLanes now, WideLanes before) noexcept
{
    return { _mm256_castsi256_ps (_mm256_alignr_epi8 (_mm256_castps_si256 (now.v), _mm256_castps_si256 (before.v), 12)) };
}
} // namespace

void VoiceDriveWide::runPair (float* left, float* right, int length, float gain, float comp, float& previousLeft, float& previousRight) noexcept
{
    float unknown[2] { -1.0f, -1.0f };
    runPair (left, right, length, gain, comp, previousLeft, previousRight, unknown);
}

void VoiceDriveWide::runPair (float* left, float* right, int length, float gain, float comp, float& previousLeft, float& previousRight,
                              float* previousPowers) noexcept
{
    runPair (left, right, left, right, length, gain, comp, previousLeft, previousRight, previousPowers);
}

void VoiceDriveWide::runPair (const float* left, const float* right, float* outLeft, float* outRight, int length, float gain, float comp,
                              float& previousLeft, float& previousRight, float* previousPowers) noexcept
{
    // Each vector holds four samples of the left channel, then the same four
    // of the right: where run's four lanes hold samples i..i+3 of a channel,
    // here lanes 0..3 hold them for the left and lanes 4..7 for the right.
    // The driven inputs and their exponentials stay in registers: each
    // vector of previous values is the vector before it moved on by one
    // sample in each half.
    constexpr int quarter = 4;
    constexpr int most = 64;
    constexpr int quarters = most / quarter;

    while (length > 0)
    {
        const int n = length < most ? length : most;
        const int count = (n + quarter - 1) / quarter;

        // Each channel's driven inputs, four at a time; the places past the
        // end repeat the last input, as in run.
        WideLanes inputs[quarters];
        bool exponentials = false;
        WideLanes before { _mm256_setr_ps (0.0f, 0.0f, 0.0f, previousLeft, 0.0f, 0.0f, 0.0f, previousRight) };
        for (int q = 0; q < count; ++q)
        {
            const int i = q * quarter;
            WideLanes x;
            if (n - i >= quarter)
            {
                x = WideLanes (gain) * WideLanes { wideLanesPair (left + i, right + i) };
            }
            else
            {
                alignas (16) float lastL[quarter], lastR[quarter];
                for (int j = 0; j < quarter; ++j)
                {
                    lastL[j] = left[i + (j < n - i ? j : n - i - 1)];
                    lastR[j] = right[i + (j < n - i ? j : n - i - 1)];
                }
                x = WideLanes (gain) * WideLanes { wideLanesPair (lastL, lastR) };
            }
            inputs[q] = x;
            // e^-2|x| of every input, each also the next one's e^-2|p|, where
            // any sample of either channel needs them (a channel that needs
            // none comes out the same with them: each of its lanes takes a
            // way that does not read them, or one in which they cannot change
            // a float).
            exponentials = exponentials || anyLane (VoiceDrive::needsExponentials (x, movedOn (x, before)));
            before = x;
        }

        // The one the run before worked out is the one the lanes give
        // (exponentialOf works it out with their arithmetic).
        WideLanes powersBefore (0.0f);
        if (exponentials)
            powersBefore = _mm256_setr_ps (0.0f, 0.0f, 0.0f, previousPowers[0] >= 0.0f ? previousPowers[0] : VoiceDrive::exponentialOf (previousLeft),
                                           0.0f, 0.0f, 0.0f, previousPowers[1] >= 0.0f ? previousPowers[1] : VoiceDrive::exponentialOf (previousRight));

        before = { _mm256_setr_ps (0.0f, 0.0f, 0.0f, previousLeft, 0.0f, 0.0f, 0.0f, previousRight) };
        for (int q = 0; q < count; ++q)
        {
            const int i = q * quarter;
            const WideLanes x = inputs[q];
            const WideLanes powers = exponentials ? VoiceDrive::expOfNegative (WideLanes (-2.0f) * lanesAbs (x)) : WideLanes (0.0f);
            const WideLanes y = VoiceDrive::meanTanh (x, movedOn (x, before), powers, movedOn (powers, powersBefore)) * comp;
            before = x;
            powersBefore = powers;
            if (n - i >= quarter)
            {
                storeBoth (y, outLeft + i, outRight + i);
            }
            else
            {
                alignas (32) float out[2 * quarter];
                y.store (out);
                for (int j = 0; j < n - i; ++j)
                {
                    outLeft[i + j] = out[j];
                    outRight[i + j] = out[quarter + j];
                }
            }
        }

        alignas (32) float last[2 * quarter];
        before.store (last);
        previousLeft = last[quarter - 1];
        previousRight = last[2 * quarter - 1];
        powersBefore.store (last);
        previousPowers[0] = exponentials ? last[quarter - 1] : -1.0f;
        previousPowers[1] = exponentials ? last[2 * quarter - 1] : -1.0f;
        left += n;
        right += n;
        outLeft += n;
        outRight += n;
        length -= n;
    }
}

MERIDANE_WIDE_TARGET_END

#else

bool VoiceDriveWide::available() noexcept { return false; }
void VoiceDriveWide::runPair (float*, float*, int, float, float, float&, float&) noexcept {}
void VoiceDriveWide::runPair (float*, float*, int, float, float, float&, float&, float*) noexcept {}
void VoiceDriveWide::runPair (const float*, const float*, float*, float*, int, float, float, float&, float&, float*) noexcept {}

#endif
