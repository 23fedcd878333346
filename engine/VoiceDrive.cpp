#include "engine/VoiceDrive.h"

#include <algorithm>

void VoiceDrive::run (float* samples, int length, float gain, float comp, float& previousInput) noexcept
{
    constexpr int lanes = FloatLanes::size;
    constexpr int most = 64;

    while (length > 0)
    {
        const int n = std::min (length, most);

        // The driven inputs, each with the one before it; the lanes past the
        // end repeat the last pair, harmlessly.
        alignas (16) float x[most + lanes], p[most + lanes], ex[most + lanes], ep[most + lanes];
        p[0] = previousInput;
        for (int i = 0; i < n; ++i)
        {
            x[i] = gain * samples[i];
            p[i + 1] = x[i];
        }
        for (int i = n; i < n + lanes; ++i)
            x[i] = x[n - 1];
        for (int i = n + 1; i < n + lanes; ++i)
            p[i] = x[n - 1];

        // e^-2|x| of every input, each also the next one's e^-2|p|, where
        // any sample needs them.
        bool exponentials = false;
        for (int i = 0; i < n; i += lanes)
            exponentials = exponentials || anyLane (needsExponentials (FloatLanes::load (x + i), FloatLanes::load (p + i)));
        if (exponentials)
        {
            ep[0] = expOfNegative (-2.0f * std::abs (previousInput));
            for (int i = 0; i < n; i += lanes)
                expOfNegative (FloatLanes (-2.0f) * lanesAbs (FloatLanes::load (x + i))).store (ex + i);
            for (int i = 0; i < n + lanes - 1; ++i)
                ep[i + 1] = ex[i];
        }
        else
        {
            std::fill (ex, ex + n + lanes, 0.0f);
            std::fill (ep, ep + n + lanes, 0.0f);
        }

        for (int i = 0; i < n; i += lanes)
        {
            const FloatLanes y = meanTanh (FloatLanes::load (x + i), FloatLanes::load (p + i),
                                           FloatLanes::load (ex + i), FloatLanes::load (ep + i)) * comp;
            alignas (16) float out[lanes];
            y.store (out);
            std::copy (out, out + std::min (lanes, n - i), samples + i);
        }

        previousInput = x[n - 1];
        samples += n;
        length -= n;
    }
}
