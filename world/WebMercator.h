#pragma once

#include <algorithm>
#include <cmath>

// The Web-Mercator ordinate of a latitude in degrees: ln tan(pi/4 + phi/2),
// with the latitude held to [-85, 85] first so that the poles (which lie at
// infinity) map onto the edge of a world frame instead. The rain frames and
// the world map share it.
inline double mercatorY (double latitudeDeg)
{
    constexpr double pi = 3.141592653589793;
    const double phi = std::clamp (latitudeDeg, -85.0, 85.0) * (pi / 180.0);
    return std::log (std::tan (pi / 4.0 + phi / 2.0));
}
