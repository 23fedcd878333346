#pragma once

#include <algorithm>
#include <cmath>

// Degree-based angle helpers shared by the astronomy code. Every angle of the
// sky model is a double in degrees; these convert with fixed constants so that
// results are identical on every platform and compiler.

constexpr double degreesToRadians = 0.017453292519943295;
constexpr double radiansToDegrees = 57.29577951308232;

// x reduced to [0, 360). A tiny negative x would round up to exactly 360 in
// x - floor(x/360)*360; that value is the same direction as 0 and is returned
// as 0 so the result never leaves the half-open range (house numbers, phases
// and wheel positions index with it).
inline double wrapDegrees360 (double x) noexcept
{
    const double r = x - std::floor (x / 360.0) * 360.0;
    return r >= 360.0 ? 0.0 : r;
}

// x reduced to (-180, 180].
inline double wrapDegrees180 (double x) noexcept
{
    const double r = wrapDegrees360 (x);
    return r > 180.0 ? r - 360.0 : r;
}

inline double sinDeg (double x) noexcept  { return std::sin (x * degreesToRadians); }
inline double cosDeg (double x) noexcept  { return std::cos (x * degreesToRadians); }
inline double tanDeg (double x) noexcept  { return std::tan (x * degreesToRadians); }
inline double atan2Deg (double y, double x) noexcept { return std::atan2 (y, x) * radiansToDegrees; }

// Arcsine and arccosine in degrees; the argument is clamped to [-1, 1] first so
// that rounding just past the limits never yields NaN.
inline double asinDeg (double x) noexcept { return std::asin (std::clamp (x, -1.0, 1.0)) * radiansToDegrees; }
inline double acosDeg (double x) noexcept { return std::acos (std::clamp (x, -1.0, 1.0)) * radiansToDegrees; }

// A fraction of a turn, rounded to float, kept below 1. A double just under 1
// rounds to 1.0f; that is the same point of the cycle as 0.
inline float turnFraction (double degrees0To360) noexcept
{
    const float f = (float) (degrees0To360 / 360.0);
    return f >= 1.0f ? 0.0f : f;
}
