/*
 * Turns a UTC time in milliseconds into a day number, and a day number into geocentric ecliptic
 * longitudes and latitudes. Linear formulas give a body's orbital elements, Kepler's equation
 * turns the mean anomaly into a place on the ellipse, and a rotation by node, perihelion and
 * inclination brings that into ecliptic coordinates. The Sun has to be computed first: its
 * rectangular position moves the planets from a Sun-centred to an Earth-centred frame, and its
 * mean anomaly and perihelion feed the corrections to the Moon's longitude. Nothing is kept
 * between calls.
 */
#include "world/PlanetPositions.h"

#include "world/AstroState.h"
#include "world/CivilDate.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr std::int64_t msPerDay = 86400000;

    // Rounding down rather than towards zero brings negative angles up into range: -30 gives
    // floor(-0.083) = -1, so 330.
    double reduce360 (double x) noexcept { return x - std::floor (x / 360.0) * 360.0; }

    struct BodyPosition
    {
        double longitude;
        double latitude;
    };

    BodyPosition moonPosition (double d, const SunPosition& sun) noexcept
    {
        const auto el = moonElements (d);
        const auto p = orbitPosition (el);
        // The orbit is already centred on the Earth, so its direction is the uncorrected longitude
        // and needs no shift by the Sun's position.
        const double lambda0 = wrapDegrees360 (atan2Deg (p.y, p.x));

        const double Ms = sun.meanAnomaly;
        const double Mm = el.meanAnomalyDeg;
        const double Ls = wrapDegrees360 (Ms + sun.perihelionArg);
        const double Lm = wrapDegrees360 (el.ascendingNodeDeg + el.perihelionArgDeg + Mm);
        // Mean elongation of the Moon from the Sun, the difference of the two mean longitudes; the
        // terms below are built from it and the two mean anomalies.
        const double D = wrapDegrees360 (Lm - Ls);

        // The largest periodic terms of the lunar longitude: evection,
        // variation, annual equation and their neighbours.
        const double lon = lambda0
                         + 0.658 * sinDeg (2.0 * D)
                         - 1.274 * sinDeg (Mm - 2.0 * D)
                         - 0.186 * sinDeg (Ms)
                         - 0.059 * sinDeg (2.0 * Mm - 2.0 * D)
                         - 0.057 * sinDeg (Mm - 2.0 * D + Ms)
                         + 0.053 * sinDeg (Mm + 2.0 * D)
                         + 0.046 * sinDeg (2.0 * D - Ms)
                         + 0.041 * sinDeg (Mm - Ms)
                         - 0.035 * sinDeg (D)
                         - 0.031 * sinDeg (Mm + Ms);

        // The periodic terms correct the longitude alone; the latitude comes straight from the
        // uncorrected orbit. Only angles are taken from the vector, so the Moon's axis need not
        // share a unit with the planets' axes.
        return { wrapDegrees360 (lon), atan2Deg (p.z, std::sqrt (p.x * p.x + p.y * p.y)) };
    }

    BodyPosition planetPosition (int planet, double d, const SunPosition& sun) noexcept
    {
        const auto p = orbitPosition (planetElements (planet, d));
        // Sun-to-planet plus Earth-to-Sun gives Earth-to-planet. The Sun lies in the ecliptic
        // plane, so z needs no shift.
        const double gx = p.x + sun.x;
        const double gy = p.y + sun.y;
        return { wrapDegrees360 (atan2Deg (gy, gx)), atan2Deg (p.z, std::sqrt (gx * gx + gy * gy)) };
    }

    OrbitalElements makeElements (double node, double incl, double peri, double axis, double ecc, double mean) noexcept
    {
        return { reduce360 (node), incl, reduce360 (peri), axis, ecc, reduce360 (mean) };
    }
}

double dayNumber (std::int64_t utcMs) noexcept
{
    // The day and the time into it from the remainder, so that the first
    // moments of the range need no product that leaves it.
    std::int64_t days = utcMs / msPerDay;
    std::int64_t rest = utcMs % msPerDay;
    // Division truncates towards zero, so times before 1970 leave a negative remainder. For -1 ms,
    // day 0 and rest -1 become day -1 and rest 86399999.
    if (rest < 0)
    {
        --days;
        rest += msPerDay;
    }

    std::int64_t y, m, D;
    civilFromDays (days, y, m, D);

    // The integer divisions must truncate one by one, in this order. For 2000-01-01: 734000 - 3500
    // + 30 + 1 - 730530 = 1.
    const std::int64_t whole = 367 * y - 7 * (y + (m + 9) / 12) / 4 + 275 * m / 9 + D - 730530;
    return (double) whole + (double) rest / 3600000.0 / 24.0;
}

OrbitalElements sunElements (double d) noexcept
{
    OrbitalElements el;
    // The Sun's apparent path defines the ecliptic, so node and inclination are zero, and an axis
    // of 1 makes its distance the unit for the planets' axes.
    el.ascendingNodeDeg = 0.0;
    el.inclinationDeg = 0.0;
    el.perihelionArgDeg = 282.9404 + 4.70935e-5 * d; // left unreduced
    el.semiMajorAxis = 1.0;
    el.eccentricity = 0.016709 - 1.151e-9 * d;
    el.meanAnomalyDeg = reduce360 (356.047 + 0.9856002585 * d);
    return el;
}

OrbitalElements moonElements (double d) noexcept
{
    return makeElements (125.1228 - 0.0529538083 * d,
                         5.1454,
                         318.0634 + 0.1643573223 * d,
                         60.2666,
                         0.0549,
                         115.3654 + 13.0649929509 * d);
}

OrbitalElements planetElements (int planet, double d) noexcept
{
    // The cast turns negative numbers into large ones, which land in the default case with the
    // other out-of-range values.
    switch ((unsigned) planet)
    {
        case 0: // Mercury
            return makeElements (48.3313 + 3.24587e-5 * d, 7.0047 + 5e-8 * d, 29.1241 + 1.01444e-5 * d,
                                 0.387098, 0.205635 + 5.59e-10 * d, 168.6562 + 4.0923344368 * d);
        case 1: // Venus
            return makeElements (76.6799 + 2.4659e-5 * d, 3.3946 + 2.75e-8 * d, 54.891 + 1.38374e-5 * d,
                                 0.72333, 0.006773 - 1.302e-9 * d, 48.0052 + 1.6021302244 * d);
        case 2: // Mars
            return makeElements (49.5574 + 2.11081e-5 * d, 1.8497 - 1.78e-8 * d, 286.5016 + 2.92961e-5 * d,
                                 1.523688, 0.093405 + 2.516e-9 * d, 18.6021 + 0.5240207766 * d);
        case 3: // Jupiter
            return makeElements (100.4542 + 2.76854e-5 * d, 1.303 - 1.557e-7 * d, 273.8777 + 1.64505e-5 * d,
                                 5.20256, 0.048498 + 4.469e-9 * d, 19.895 + 0.0830853001 * d);
        case 4: // Saturn
            return makeElements (113.6634 + 2.3898e-5 * d, 2.4886 - 1.081e-7 * d, 339.3939 + 2.97661e-5 * d,
                                 9.55475, 0.055546 - 9.499e-9 * d, 316.967 + 0.0334442282 * d);
        case 5: // Uranus
            return makeElements (74.0005 + 1.3978e-5 * d, 0.7733 + 1.9e-8 * d, 96.6612 + 3.0565e-5 * d,
                                 19.18171 - 1.55e-8 * d, 0.047318 + 7.45e-9 * d, 142.5905 + 0.011725806 * d);
        default: // Neptune
            return makeElements (131.7806 + 3.0173e-5 * d, 1.77 - 2.55e-7 * d, 272.8461 - 6.027e-6 * d,
                                 30.05826 + 3.313e-8 * d, 0.008606 + 2.15e-9 * d, 260.2471 + 0.005995147 * d);
    }
}

double solveKepler (double M, double e) noexcept
{
    // With the eccentricity scaled to degrees, Kepler's equation E - e sin E = M holds with all
    // its angles in degrees.
    const double eDeg = e * radiansToDegrees;
    double E = M + eDeg * sinDeg (M) * (1.0 + e * cosDeg (M));

    for (int i = 0; i < 10; ++i)
    {
        // One Newton step. The slope uses the plain eccentricity because the degree factors
        // cancel, and it stays above zero while e is below 1. For M = 90 and e = 0.1 the first
        // guess 95.7296 is corrected by 0.0283 to 95.7013.
        const double delta = (E - eDeg * sinDeg (E) - M) / (1.0 - e * cosDeg (E));
        E -= delta;
        if (std::abs (delta) < 1e-4)
            break;
    }
    return E;
}

RectangularPosition orbitPosition (const OrbitalElements& el) noexcept
{
    const double a = el.semiMajorAxis;
    const double e = el.eccentricity;
    const double E = solveKepler (el.meanAnomalyDeg, e);
    // Coordinates in the orbit's own plane, x towards perihelion. Subtracting e moves the origin
    // from the ellipse's centre to the focus; e must not exceed 1 or the square root below gives
    // NaN.
    const double xv = a * (cosDeg (E) - e);
    const double yv = a * std::sqrt (1.0 - e * e) * sinDeg (E);
    const double r = std::sqrt (xv * xv + yv * yv);
    // Angle from the ascending node along the orbit, as the rotation below expects.
    const double u = atan2Deg (yv, xv) + el.perihelionArgDeg;

    const double cosN = cosDeg (el.ascendingNodeDeg), sinN = sinDeg (el.ascendingNodeDeg);
    const double cosU = cosDeg (u), sinU = sinDeg (u);
    const double cosI = cosDeg (el.inclinationDeg), sinI = sinDeg (el.inclinationDeg);

    return { r * (cosN * cosU - sinN * sinU * cosI),
             r * (sinN * cosU + cosN * sinU * cosI),
             r * sinU * sinI };
}

SunPosition sunPosition (double d) noexcept
{
    const auto el = sunElements (d);
    const double e = el.eccentricity;
    const double E = solveKepler (el.meanAnomalyDeg, e);
    const double xv = cosDeg (E) - e;
    const double yv = std::sqrt (1.0 - e * e) * sinDeg (E);
    SunPosition s;
    s.distance = std::sqrt (xv * xv + yv * yv);
    // With no inclination, true anomaly plus perihelion argument is already the ecliptic
    // longitude, so the full rotation is not needed.
    s.longitude = wrapDegrees360 (atan2Deg (yv, xv) + el.perihelionArgDeg);
    s.x = s.distance * cosDeg (s.longitude);
    s.y = s.distance * sinDeg (s.longitude);
    s.meanAnomaly = el.meanAnomalyDeg;
    s.perihelionArg = el.perihelionArgDeg;
    return s;
}

void computePlanetPositions (double d, AstroState& out) noexcept
{
    const auto sun = sunPosition (d);
    out.eclLongDeg[0] = sun.longitude;
    out.eclLatDeg[0] = 0.0;

    const auto moon = moonPosition (d, sun);
    out.eclLongDeg[1] = moon.longitude;
    out.eclLatDeg[1] = moon.latitude;
    // The wrap keeps the elongation positive: Moon at 10 and Sun at 350 differ by -340, which
    // becomes 20.
    out.moonPhase = turnFraction (wrapDegrees360 (moon.longitude - sun.longitude));

    for (int k = 0; k < 7; ++k)
    {
        // Planet k goes to slot k + 2, after Sun and Moon; k = 6 reaches Neptune through the
        // default case of planetElements.
        const auto p = planetPosition (k, d, sun);
        out.eclLongDeg[k + 2] = p.longitude;
        out.eclLatDeg[k + 2] = p.latitude;
    }
}

double bodyLongitudeForDay (int body, double d) noexcept
{
    // Clamping first keeps body - 2 within 0..6 for the planet call below.
    body = std::clamp (body, 0, 8);
    const auto sun = sunPosition (d);
    if (body == 0)
        return sun.longitude;
    if (body == 1)
        return moonPosition (d, sun).longitude;
    return planetPosition (body - 2, d, sun).longitude;
}
