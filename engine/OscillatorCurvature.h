#pragma once

#include "engine/FloatLanes.h"

// The arithmetic of the voice oscillators' saw and pulse, once for a single
// oscillator (T = float) and for four of them in lanes (T = FloatLanes).
//
// A saw sample is the second difference of the integrated saw polynomial
// Q(p) = x^3 - x, x = 2p - 1, through the phases of the last three samples,
// scaled back to unit height (differentiated parabolic waves of third
// order). While the phase moves in equal steps of the increment it is the
// plain q0 - 2 q1 + q2; right after a change of frequency the steps are
// unequal and the curvature is taken over the steps the phase really made,
// scaled to the current increment. Both are 2 h^2 times the second divided
// difference of Q through the three phases, h being the step (plain) or the
// increment (otherwise).
//
// That divided difference is worked out without the cancellation that makes
// q0 - 2 q1 + q2 useless in float: with the three phases unwrapped so that
// the newest lies in [0, 1) (p1 = p0 - s0, p2 = p1 - s1, either may be
// below 0 after a wrap), Q is the cubic 8p^3 - 12p^2 + 4p plus 24 p^2 where
// p < 0 (the polynomial of the cycle before, Q(p + 1)). The cubic's divided
// difference is 8 (p0 + p1 + p2) - 12; the correction's, with a = min (p1, 0)
// and b = min (p2, 0), is -24 (a^2 s1 + (a - b)(a + b) s0) / (s0 s1 (s0 + s1)),
// nonzero only where a wrap lies between the three samples. Every term is of
// the size of the result, so float keeps it to its own precision.
//
// The steps themselves are exact in float: the phase moves by float
// additions, so the difference of two successive phases (taken across the
// wrap as p0 - (p1 - 1)) is a float without rounding.
struct OscillatorCurvature
{
    template <typename T>
    struct Steps
    {
        T p1, p2;       // the two phases before, unwrapped against the newest
        T s0, s1;       // the step into the newest phase and the one before
        T scale;        // 2 h^2 times the saw's scale
    };

    // The steps to the newest phase from the one before and the step before
    // that; tolerance is the largest difference from the increment at which
    // equal steps still count as the plain case (0.1 % of it, rounded down).
    template <typename T>
    MERIDANE_LANES_INLINE static Steps<T> stepsTo (T phase, T previous, T stepBefore, T increment, T tolerance, T gain) noexcept
    {
        const auto wrapped = phase <= previous;
        const T p1 = select (wrapped, previous - 1.0f, previous);
        const T s0 = phase - p1;
        const T p2 = p1 - stepBefore;
        const auto plain = (s0 == stepBefore) & (lanesAbs (s0 - increment) <= tolerance);
        const T h = select (plain, s0, increment);
        return { p1, p2, s0, stepBefore, gain * (h * h) };
    }

    // The saw: the divided difference through phase, p1 and p2, scaled.
    template <typename T>
    MERIDANE_LANES_INLINE static T saw (T phase, const Steps<T>& s) noexcept
    {
        T curvature = 8.0f * ((phase + s.p1) + s.p2) - 12.0f;

        const auto acrossWrap = s.p2 < T (0.0f);
        if (anyLane (acrossWrap))
        {
            const T a = lanesMin (s.p1, T (0.0f)), b = lanesMin (s.p2, T (0.0f));
            const T numerator = a * a * s.s1 + (a - b) * (a + b) * s.s0;
            curvature = curvature - 24.0f * numerator / (s.s0 * s.s1 * (s.s0 + s.s1));
        }

        return s.scale * curvature;
    }

    // The pulse: the saw less the saw shifted by the width w, offset by
    // -(2w - 1). edgeHigh + edgeLow is 1 - w exactly (the phase at which the
    // shifted saw wraps), offset is 2w - 1.
    template <typename T>
    MERIDANE_LANES_INLINE static T pulse (T phase, const Steps<T>& s, T width, T edgeHigh, T edgeLow, T offset) noexcept
    {
        // The shifted phase, unwrapped like the others: just past its wrap it
        // is worked out from the edge itself, to the precision of the step.
        const T pastEdge = (phase - edgeHigh) - edgeLow;
        const auto shiftedWrapped = pastEdge >= T (0.0f);
        const T q0 = select (shiftedWrapped, pastEdge, phase + width);
        const T q1 = q0 - s.s0;
        const T q2 = q1 - s.s1;

        // The cubic parts differ by 8 x the sums of the phases: 24 (k - w),
        // k = 1 where the shifted phase has wrapped.
        T curvature = 24.0f * (onlyWhere (shiftedWrapped, T (1.0f)) - width);

        const auto acrossWrap = (s.p2 < T (0.0f)) | (q2 < T (0.0f));
        if (anyLane (acrossWrap))
        {
            const T a = lanesMin (s.p1, T (0.0f)), b = lanesMin (s.p2, T (0.0f));
            const T c = lanesMin (q1, T (0.0f)), d = lanesMin (q2, T (0.0f));
            const T numerator = (a * a - c * c) * s.s1 + ((a - b) * (a + b) - (c - d) * (c + d)) * s.s0;
            curvature = curvature - 24.0f * numerator / (s.s0 * s.s1 * (s.s0 + s.s1));
        }

        return s.scale * curvature - offset;
    }

    // The phase moved on by the increment, back into [0, 1).
    template <typename T>
    MERIDANE_LANES_INLINE static T advanced (T phase, T increment) noexcept
    {
        const T next = phase + increment;
        return select (next >= T (1.0f), next - 1.0f, next);
    }

    // sin (2 pi p) for a phase in cycles, as std::sin of the float 2 pi x p
    // gives it (within a few units of the last place).
    template <typename T>
    MERIDANE_LANES_INLINE static T sine (T phase) noexcept
    {
        constexpr float twoPi = 6.28318530718f;
        const T x = twoPi * phase;

        // The nearest quarter turn, and what is left over (pi / 2 in three
        // parts, so that the remainder is exact to far below a float's step).
        const T quarter = lanesTruncated (x * 0.636619772f + 0.5f);
        const T r = ((x - quarter * 1.5703125f) - quarter * 4.83751297e-4f) - quarter * 7.54978995e-8f;
        const T r2 = r * r;

        const T s = r + r * r2 * (-1.66666667e-1f + r2 * (8.33333333e-3f + r2 * (-1.98412698e-4f + r2 * 2.75573192e-6f)));
        const T c = 1.0f + r2 * (-0.5f + r2 * (4.16666667e-2f + r2 * (-1.38888889e-3f + r2 * 2.48015873e-5f)));

        // Quarter turns 0, 1, 2, 3: sin, cos, -sin, -cos.
        const T half = lanesTruncated (quarter * 0.5f);
        const T odd = quarter - 2.0f * half;
        const T turn = half - 2.0f * lanesTruncated (half * 0.5f);
        const T value = select (odd > T (0.5f), c, s);
        return select (turn > T (0.5f), T (0.0f) - value, value);
    }

    // sin (pi x) for x in [0, 0.5] (to within a few units of a float's last
    // place): what the saw's scale needs of its frequency, x = f / fs.
    template <typename T>
    MERIDANE_LANES_INLINE static T sineOfPiTimes (T x) noexcept
    {
        const T r = 3.14159265f * x;
        const T r2 = r * r;
        return r + r * r2 * (-1.66666667e-1f + r2 * (8.33333333e-3f + r2 * (-1.98412698e-4f + r2 * (2.75573192e-6f + r2 * -2.50521084e-8f))));
    }

    // The saw's scale pi^2 / (24 sin^2 (pi f / fs)) twice over, for the
    // increment f / fs.
    template <typename T>
    MERIDANE_LANES_INLINE static T gainOf (T increment) noexcept
    {
        const T s = sineOfPiTimes (increment);
        return T (0.822467033f) / (s * s);
    }

};
