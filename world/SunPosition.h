#pragma once

// The Sun as seen from the centre of the Earth at one day number.
struct SunPosition
{
    double longitude = 0.0;      // ecliptic longitude, degrees [0, 360)
    double distance = 0.0;       // astronomical units
    double x = 0.0, y = 0.0;     // geocentric rectangular ecliptic position, AU
    double meanAnomaly = 0.0;    // degrees, reduced to [0, 360)
    double perihelionArg = 0.0;  // argument of perihelion, degrees, unreduced
};
