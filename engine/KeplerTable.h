#pragma once

// Positions on Kepler ellipses, precomputed once per process: for 18
// eccentricities (0, 0.05 .. 0.85) and 1025 mean anomalies over one orbit
// (the last repeating the first), the position on an ellipse of unit
// semi-major axis with the focus at the origin and the perihelion on the x
// axis, as an x plane and a y plane; then, per eccentricity, the decay rate
// per harmonic of the orbit's Fourier series (how fast its sharp detail
// falls off).
namespace KeplerTable
{
    constexpr int rows = 18;
    constexpr int columns = 1025;
    constexpr float rowStep = 0.05f;                 // eccentricity per row
    constexpr int xPlane = 0;
    constexpr int yPlane = rows * columns;
    constexpr int thresholds = 2 * rows * columns;
    constexpr int size = thresholds + rows;          // 36,918 floats
}

// The process's table: built by the first call (from any thread; the
// building is done once), read-only afterwards, never freed before exit.
const float* getKeplerTable();

// The largest table eccentricity whose harmonics above x times the orbital
// frequency stay at least 70 dB down, 0..0.85 (x: the band limit over the
// body's orbital frequency). Rises with x.
float lookupEccentricity (const float* table, float x) noexcept;
