/*
 * Sums a small spherical-harmonic series at one place and year into north, east and down
 * components, then turns these into strength and two angles. fieldYearOf makes the decimal year
 * that the sum takes from a UTC time in milliseconds. Neither function keeps state between calls.
 */
#include "world/GeomagneticField.h"

#include "world/DegreeMath.h"

#include <algorithm>
#include <cmath>

MagneticField computeMagneticField (double latitudeDeg, double longitudeDeg, double decimalYear) noexcept
{
    // Years from 2020: 2025.0 gives t = 5, so g10 becomes -29376.3.
    const double t = std::clamp (decimalYear - 2020.0, -100.0, 100.0);

    // Gauss coefficients in nanotesla: value at 2020.0 plus the yearly rate.
    const double g10 = -29404.8 + 5.7 * t;
    const double g11 = -1450.9 + 7.4 * t;
    const double h11 = 4652.5 - 25.9 * t;
    const double g20 = -2499.6 - 11.0 * t;
    const double g21 = 2982.0 - 7.0 * t;
    const double h21 = -2991.6 - 30.2 * t;
    const double g22 = 1677.0 - 2.1 * t;
    const double h22 = -734.6 - 22.4 * t;

    // Keeps sin(theta) at about 0.0017 or more, since east divides by it and it vanishes at the
    // poles.
    const double lat = std::clamp (latitudeDeg, -89.9, 89.9);
    const double theta = 90.0 - lat;
    const double phi = longitudeDeg;
    const double c = cosDeg (theta);
    const double s = sinDeg (theta);
    const double sqrt3 = std::sqrt (3.0);

    // Schmidt semi-normalised associated Legendre functions and their
    // derivatives with respect to colatitude.
    const double p10 = c, p11 = s;
    const double p20 = (3.0 * c * c - 1.0) / 2.0;
    const double p21 = sqrt3 * s * c;
    const double p22 = sqrt3 / 2.0 * s * s;
    const double dp10 = -s, dp11 = c;
    const double dp20 = -3.0 * c * s;
    const double dp21 = sqrt3 * (c * c - s * s);
    const double dp22 = sqrt3 * s * c;

    const double cos1 = cosDeg (phi), sin1 = sinDeg (phi);
    const double cos2 = cosDeg (2.0 * phi), sin2 = sinDeg (2.0 * phi);

    const double a11 = g11 * cos1 + h11 * sin1;
    const double a21 = g21 * cos1 + h21 * sin1;
    const double a22 = g22 * cos2 + h22 * sin2;
    // The b sums are the a sums' longitude derivatives, negated and without the factor of the
    // order, which east puts back as 2.0 for b22.
    const double b11 = g11 * sin1 - h11 * cos1;
    const double b21 = g21 * sin1 - h21 * cos1;
    const double b22 = g22 * sin2 - h22 * cos2;

    const double north = g10 * dp10 + a11 * dp11 + g20 * dp20 + a21 * dp21 + a22 * dp22;
    const double east = (b11 * p11 + b21 * p21 + 2.0 * b22 * p22) / std::max (s, 1e-6);
    // The factors 2 and 3 are degree plus one, from the radial derivative.
    const double down = -(2.0 * (g10 * p10 + a11 * p11) + 3.0 * (g20 * p20 + a21 * p21 + a22 * p22));

    MagneticField f;
    f.intensityMicroTesla = (float) (std::sqrt (north * north + east * east + down * down) * 0.001);
    f.declinationDeg = (float) atan2Deg (east, north);
    f.inclinationDeg = (float) atan2Deg (down, std::sqrt (north * north + east * east));
    return f;
}

double fieldYearOf (std::int64_t utcMs) noexcept
{
    // The start of 2020, 1577836800000 ms, gives about 2019.9986.
    return 1970.0 + (double) utcMs / 31557600000.0;
}
