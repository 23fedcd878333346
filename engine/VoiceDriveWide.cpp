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
// Four floats of each channel's row side by side.
MERIDANE_LANES_INLINE WideLanes bothAt (const float* left, const float* right) noexcept
{
    return { wideLanesPair (left, right) };
}

MERIDANE_LANES_INLINE void storeBoth (WideLanes v, float* left, float* right) noexcept
{
    _mm_storeu_ps (left, _mm256_castps256_ps128 (v.v));
    _mm_storeu_ps (right, _mm256_extractf128_ps (v.v, 1));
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
    // Each vector holds four samples of the left channel, then the same four
    // of the right: where run's four lanes hold samples i..i+3 of a channel,
    // here lanes 0..3 hold them for the left and lanes 4..7 for the right.
    constexpr int quarter = 4;
    constexpr int most = 64;
    constexpr int padded = most + 2 * quarter;

    while (length > 0)
    {
        const int n = length < most ? length : most;

        // Each channel's driven inputs after its previous one (input i at
        // 1 + i, so that the one before it is at i); the places past the end
        // repeat the last input, as in run.
        alignas (32) float driven[2][padded], powers[2][padded];
        float* const samples[2] { left, right };
        const float previous[2] { previousLeft, previousRight };
        for (int c = 0; c < 2; ++c)
        {
            float* d = driven[c];
            d[0] = previous[c];
            for (int i = 0; i < n; ++i)
                d[1 + i] = gain * samples[c][i];
            for (int i = n + 1; i < n + 1 + quarter; ++i)
                d[i] = d[n];
        }

        // e^-2|x| of every input, each also the next one's e^-2|p|, where
        // any sample of either channel needs them (a channel that needs none
        // comes out the same with them: each of its lanes takes a way that
        // does not read them, or one in which they cannot change a float).
        bool exponentials = false;
        for (int i = 0; i < n; i += quarter)
            exponentials = exponentials
                           || anyLane (VoiceDrive::needsExponentials (bothAt (driven[0] + 1 + i, driven[1] + 1 + i), bothAt (driven[0] + i, driven[1] + i)));
        if (exponentials)
        {
            // The one the run before worked out is the one the lanes give
            // (exponentialOf works it out with their arithmetic).
            for (int c = 0; c < 2; ++c)
                powers[c][0] = previousPowers[c] >= 0.0f ? previousPowers[c] : VoiceDrive::exponentialOf (previous[c]);
            for (int i = 0; i < n; i += quarter)
                storeBoth (VoiceDrive::expOfNegative (WideLanes (-2.0f) * lanesAbs (bothAt (driven[0] + 1 + i, driven[1] + 1 + i))),
                           powers[0] + 1 + i, powers[1] + 1 + i);
        }
        else
        {
            // As far as the loop below reads.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n + 1 + quarter; ++i)
                    powers[c][i] = 0.0f;
        }

        for (int i = 0; i < n; i += quarter)
        {
            const WideLanes y = VoiceDrive::meanTanh (bothAt (driven[0] + 1 + i, driven[1] + 1 + i), bothAt (driven[0] + i, driven[1] + i),
                                                      bothAt (powers[0] + 1 + i, powers[1] + 1 + i), bothAt (powers[0] + i, powers[1] + i))
                                * comp;
            if (n - i >= quarter)
            {
                storeBoth (y, left + i, right + i);
            }
            else
            {
                alignas (32) float out[2 * quarter];
                y.store (out);
                for (int j = 0; j < n - i; ++j)
                {
                    left[i + j] = out[j];
                    right[i + j] = out[quarter + j];
                }
            }
        }

        previousLeft = driven[0][n];
        previousRight = driven[1][n];
        for (int c = 0; c < 2; ++c)
            previousPowers[c] = exponentials ? powers[c][n] : -1.0f;
        left += n;
        right += n;
        length -= n;
    }
}

MERIDANE_WIDE_TARGET_END

#else

bool VoiceDriveWide::available() noexcept { return false; }
void VoiceDriveWide::runPair (float*, float*, int, float, float, float&, float&) noexcept {}
void VoiceDriveWide::runPair (float*, float*, int, float, float, float&, float&, float*) noexcept {}

#endif
