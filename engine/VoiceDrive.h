#pragma once

#include "engine/FloatLanes.h"

// A synth voice's saturating drive: tanh with first-order antiderivative
// anti-aliasing. Each output is the mean of tanh between the last driven
// input p and this one x, (F (x) - F (p)) / (x - p) with F = ln cosh, or
// tanh ((x + p) / 2) where the two lie within 1e-4 of each other.
//
// The difference of the antiderivatives is taken in a form that keeps a
// float's precision instead of cancelling (the difference of two values near
// ln 2 became noise at -36 dB under a quiet sine in float): where both
// inputs are below 0.25 the series of ln cosh divided by x - p term by term,
// (x + p) (1/2 - (x^2 + p^2) / 12 + ...); elsewhere, with h and l the larger
// and smaller of |x| and |p|, F (h) - F (l) = (h - l) + log1p (g expm1
// (-2 (h - l))) where g = e^-2l / (1 + e^-2l), which holds for any inputs
// and loses nothing to rounding (g expm1 (-2 (h - l)) is (e^-2h - e^-2l) /
// (1 + e^-2l), from expm1's series where h and l are close). Where both
// are 17 or more the logarithm is below a float's reach of h - l and is
// left out.
//
// Once for a single value (T = float) and for four samples at a time
// (T = FloatLanes). Audio thread only.
struct VoiceDrive
{
    // The mean of tanh between p and x, as above.
    template <typename T>
    static T meanTanh (T x, T p) noexcept;

    // The same, given e^-2|x| and e^-2|p|.
    template <typename T>
    static T meanTanh (T x, T p, T ex, T ep) noexcept;

    // Drives a run of samples in place: each becomes the mean of tanh
    // between the previous driven input and gain x the sample, times comp;
    // previousInput is the channel's last driven input, carried on.
    static void run (float* samples, int length, float gain, float comp, float& previousInput) noexcept;

    // e^-2|x| of one input, as run works it out.
    static float exponentialOf (float x) noexcept;

    // run's loop for a lane type L. (Eight lanes at once were tried: with
    // more samples to a vector, more vectors hold inputs that take two of
    // the ways, and the whole came out slower.)
    template <typename L>
    static void runLanes (float* samples, int length, float gain, float comp, float& previousInput) noexcept;

    // exp (y) and expm1 (y) for y <= 0, to within a few units of a float's
    // last place.
    template <typename T> static T expOfNegative (T y) noexcept;
    template <typename T> static T expm1OfNegative (T y) noexcept;

    // Whether meanTanh needs e^-2|x| and e^-2|p| for these inputs: not where
    // they lie close, not where both are small, and not where both are 17 or
    // more, where e^-34 cannot change the difference of the magnitudes in
    // float.
    template <typename T>
    static auto needsExponentials (T x, T p) noexcept
    {
        const T ax = lanesAbs (x), ap = lanesAbs (p);
        return (! (lanesAbs (x - p) <= T (1.0e-4f))) & (! ((ax < T (0.25f)) & (ap < T (0.25f)))) & (lanesMin (ax, ap) < T (saturated));
    }

    static constexpr float saturated = 17.0f;
};


template <typename T>
MERIDANE_LANES_INLINE T VoiceDrive::expOfNegative (T y) noexcept
{
    // e^y = 2^k e^r, k the nearest whole number to y / ln 2, |r| <= ln 2 / 2
    // (ln 2 in two parts, so that r is exact to far below a float's step).
    y = lanesMax (y, T (-87.0f));
    const T k = T (0.0f) - lanesTruncated ((T (0.0f) - y) * 1.44269504f + 0.5f);
    const T r = (y - k * 0.693359375f) - k * -2.12194440e-4f;
    const T p = 1.0f + r * (1.0f + r * (0.5f + r * (1.66666667e-1f + r * (4.16666667e-2f + r * (8.33333333e-3f + r * (1.38888889e-3f + r * 1.98412698e-4f))))));
    return p * lanesPowerOfTwo (k);
}

template <typename T>
MERIDANE_LANES_INLINE T VoiceDrive::expm1OfNegative (T y) noexcept
{
    // Near 0 its own series (e^y - 1 would cancel), further out e^y - 1.
    const T series = y * (1.0f + y * (0.5f + y * (1.66666667e-1f + y * (4.16666667e-2f + y * (8.33333333e-3f + y * (1.38888889e-3f + y * (1.98412698e-4f + y * 2.48015873e-5f)))))));
    const auto near = y > T (-0.34657359f);
    if (! anyLane (! near))
        return series;
    return select (near, series, expOfNegative (y) - 1.0f);
}

template <typename T>
MERIDANE_LANES_INLINE T VoiceDrive::meanTanh (T x, T p, T ex, T ep) noexcept
{
    const T d = x - p;
    const T ax = lanesAbs (x), ap = lanesAbs (p);
    const auto near = lanesAbs (d) <= T (1.0e-4f);
    const auto small = (ax < T (0.25f)) & (ap < T (0.25f));
    T result (0.0f);

    if (anyLane (near))
    {
        // tanh of the midpoint: its series up to z^9 below 0.25, beyond that
        // -expm1 (-2|z|) / (2 + expm1 (-2|z|)) with z's sign.
        const T z = (x + p) * 0.5f;
        const T az = lanesAbs (z);
        const auto low = az < T (0.25f);
        const T z2 = z * z;
        T value = z * (1.0f + z2 * (-3.33333333e-1f + z2 * (1.33333333e-1f + z2 * (-5.39682540e-2f + z2 * 2.18694885e-2f))));
        if (anyLane (near & (! low)))
        {
            const T m = expm1OfNegative (T (-2.0f) * az);
            const T magnitude = (T (0.0f) - m) / (m + 2.0f);
            value = select (low, value, select (z < T (0.0f), T (0.0f) - magnitude, magnitude));
        }
        result = value;
    }

    if (anyLane (small & (! near)))
    {
        // The series of ln cosh over x - p: (x + p) times the sum of c_k
        // h_k (x^2, p^2), h_k the complete symmetric polynomials (h_1 = 1,
        // h_k+1 = x^2 h_k + p^2k).
        const T xx = x * x, pp = p * p;
        T h (1.0f), pk = pp;
        T sum (0.5f);
        constexpr float c[] { -1.0f / 12.0f, 1.0f / 45.0f, -17.0f / 2520.0f, 31.0f / 14175.0f, -691.0f / 467775.0f };
        for (float ck : c)
        {
            h = xx * h + pk;
            pk = pk * pp;
            sum = sum + ck * h;
        }
        result = select (small & (! near), (x + p) * sum, result);
    }

    const auto general = (! small) & (! near);
    if (anyLane (general))
    {
        // With h, l the larger and smaller magnitude and e_h, e_l their
        // e^-2|.|: g expm1 (-2 (h - l)) = (e_h - e_l) / (1 + e_l), taken
        // from expm1's series where the two are close.
        const auto xHigh = ap <= ax;
        const T gap = lanesAbs (ax - ap);
        if (! anyLane (general & (lanesMin (ax, ap) < T (saturated))))
            return select (general, select (xHigh, gap, T (0.0f) - gap) / select (near, T (1.0f), d), result);

        const T eHigh = select (xHigh, ex, ep), eLow = select (xHigh, ep, ex);
        const T twoGap = T (-2.0f) * gap;
        const auto close = twoGap > T (-0.34657359f);
        // log1p (A / B) = 2 atanh (A / (A + 2B)), one division for both.
        T a = eHigh - eLow;
        if (anyLane (general & close))
        {
            const T series = twoGap * (1.0f + twoGap * (0.5f + twoGap * (1.66666667e-1f + twoGap * (4.16666667e-2f + twoGap * (8.33333333e-3f + twoGap * (1.38888889e-3f + twoGap * (1.98412698e-4f + twoGap * 2.48015873e-5f)))))));
            a = select (close, eLow * series, a);
        }
        const T t = a / (a + 2.0f * (eLow + 1.0f));
        const T t2 = t * t;
        const T difference = gap + 2.0f * t * (1.0f + t2 * (3.33333333e-1f + t2 * (2.0e-1f + t2 * (1.42857143e-1f + t2 * (1.11111111e-1f + t2 * (9.09090909e-2f + t2 * 7.69230769e-2f))))));
        result = select (general, select (xHigh, difference, T (0.0f) - difference) / select (near, T (1.0f), d), result);
    }

    return result;
}

template <typename T>
MERIDANE_LANES_INLINE T VoiceDrive::meanTanh (T x, T p) noexcept
{
    return meanTanh (x, p, expOfNegative (T (-2.0f) * lanesAbs (x)), expOfNegative (T (-2.0f) * lanesAbs (p)));
}

template <typename L>
MERIDANE_LANES_INLINE void VoiceDrive::runLanes (float* samples, int length, float gain, float comp, float& previousInput) noexcept
{
    constexpr int lanes = L::size;
    constexpr int most = 64;
    constexpr auto rowLength = static_cast<std::size_t> (most + lanes);

    while (length > 0)
    {
        const int n = length < most ? length : most;

        // The driven inputs, each with the one before it; the lanes past the
        // end repeat the last pair, harmlessly.
        alignas (32) float x[rowLength], p[rowLength], ex[rowLength], ep[rowLength];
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
            exponentials = exponentials || anyLane (needsExponentials (L::load (x + i), L::load (p + i)));
        if (exponentials)
        {
            ep[0] = expOfNegative (-2.0f * lanesAbs (previousInput));
            for (int i = 0; i < n; i += lanes)
                expOfNegative (L (-2.0f) * lanesAbs (L::load (x + i))).store (ex + i);
            for (int i = 0; i < n + lanes - 1; ++i)
                ep[i + 1] = ex[i];
        }
        else
        {
            for (int i = 0; i < n + lanes; ++i)
                ex[i] = ep[i] = 0.0f;
        }

        for (int i = 0; i < n; i += lanes)
        {
            const L y = meanTanh (L::load (x + i), L::load (p + i), L::load (ex + i), L::load (ep + i)) * comp;
            alignas (32) float out[static_cast<std::size_t> (lanes)];
            y.store (out);
            const int count = n - i < lanes ? n - i : lanes;
            for (int j = 0; j < count; ++j)
                samples[i + j] = out[j];
        }

        previousInput = x[n - 1];
        samples += n;
        length -= n;
    }
}
