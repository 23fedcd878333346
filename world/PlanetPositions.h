#pragma once

#include "world/DegreeMath.h"
#include "world/OrbitalElements.h"
#include "world/RectangularPosition.h"
#include "world/SunPosition.h"

#include <cstdint>

struct AstroState;

// Geocentric positions of the Sun, the Moon and the planets Mercury..Neptune
// from mean orbital elements that change linearly with the day number. Body
// order everywhere: 0 Sun, 1 Moon, 2 Mercury, 3 Venus, 4 Mars, 5 Jupiter,
// 6 Saturn, 7 Uranus, 8 Neptune. Longitudes and latitudes are ecliptic, of the
// equinox of date, in degrees. Every function is pure, thread-safe and
// allocates nothing.

// Days since 2000 January 0.0 UT, time of day as a fraction: 2000-01-01 00:00
// UT is 1.0. The count uses a leap day in every fourth year with no century
// rule, so it matches the calendar from 1900-03-01 to 2100-02-28 and drifts by
// a day per skipped century leap day outside that span; the whole model uses
// it unchanged.
double dayNumber (std::int64_t utcMs) noexcept;

OrbitalElements sunElements (double d) noexcept;
OrbitalElements moonElements (double d) noexcept;

// planet 0..5 is Mercury..Uranus; any other value gives Neptune.
OrbitalElements planetElements (int planet, double d) noexcept;

// Eccentric anomaly in degrees (not reduced) for a mean anomaly in degrees.
double solveKepler (double meanAnomalyDeg, double eccentricity) noexcept;

// The body's position on its orbit, rotated into ecliptic coordinates about
// the centre its elements refer to (the Sun for planets, the Earth for the Moon).
RectangularPosition orbitPosition (const OrbitalElements& elements) noexcept;

// The Sun's geocentric position from its row of elements.
SunPosition sunPosition (double d) noexcept;

// Fills eclLongDeg, eclLatDeg and moonPhase of out for day number d; reads
// nothing of out and touches nothing else.
void computePlanetPositions (double d, AstroState& out) noexcept;

// The natural longitude of one body (index clamped to 0..8) at day number d:
// exactly the value computePlanetPositions gives it, computing only the Sun
// and that body.
double bodyLongitudeForDay (int body, double d) noexcept;
