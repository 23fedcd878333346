#pragma once

// Mean orbital elements of one body at one day number. Angles in degrees; the
// semi-major axis in astronomical units (Earth radii for the Moon).
struct OrbitalElements
{
    double ascendingNodeDeg = 0.0;
    double inclinationDeg = 0.0;
    double perihelionArgDeg = 0.0;
    double semiMajorAxis = 0.0;
    double eccentricity = 0.0;
    double meanAnomalyDeg = 0.0;
};
