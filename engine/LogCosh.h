#pragma once

#include <cmath>

// ln cosh x, the antiderivative of tanh, in double. The anti-aliased drives
// (synth voice, drum bus) divide the difference of two of these by the
// difference of their inputs, which may be as small as 1e-4: in float, the
// rounding of a value near ln 2 (|x| + log1p (exp (-2|x|)) - ln 2 cancels for
// small x) became noise at -36 dB under a quiet sine. Near 0 the series,
// which is also the cheapest; beyond 20 exactly |x| - ln 2.
inline double logCosh (double x) noexcept
{
    constexpr double ln2 = 0.69314718055994530942;
    const double a = std::abs (x);

    if (a < 0.25)
    {
        const double u = a * a;
        return u * (1.0 / 2.0 + u * (-1.0 / 12.0 + u * (1.0 / 45.0 + u * (-17.0 / 2520.0 + u * (31.0 / 14175.0 + u * (-691.0 / 467775.0))))));
    }

    if (a < 20.0)
        return a - ln2 + std::log (1.0 + std::exp (-2.0 * a));

    return a - ln2;
}
