#pragma once

#include <cmath>
#include <limits>

// The values a measured quantity can take. A feed value outside them (a Kp
// of 1e30, a wind of 1e38 m/s, a double too large for a float) is no
// measurement and counts as missing, as a non-finite one does.
struct PhysicalRange
{
    float low = -std::numeric_limits<float>::max();
    float high = std::numeric_limits<float>::max();

    constexpr bool holds (float value) const noexcept { return value >= low && value <= high; }

    // The value itself when it lies in the range, else NaN.
    float valueOrMissing (float value) const noexcept
    {
        return holds (value) ? value : std::numeric_limits<float>::quiet_NaN();
    }
};
