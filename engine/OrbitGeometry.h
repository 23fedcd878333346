#pragma once

#include "engine/OrbitSettings.h"
#include "world/SkyModRecord.h"

// How the orbit wave's bodies move, shared by the oscillator and the orbit
// view: the distance law, the positions on the Kepler table, the clocks that
// tie orbit time to the played note and the choice of the brightest body.
// All pure; safe on any thread.

// The distance law x^law, piecewise linear in the exponent (law held to
// 0..4; law 2 with x = 1 / distance is the inverse square).
inline float interpolateCurve4 (float x, float law) noexcept
{
    const float l = law >= 0.0f ? (law <= 4.0f ? law : 4.0f) : 0.0f;
    const int k = l < 3.0f ? (int) l : 3;
    const float x2 = x * x;
    const float p[5] { 1.0f, x, x2, x2 * x, x2 * x2 };
    return p[k] + (p[k + 1] - p[k]) * (l - (float) k);
}

// A body's position on its ellipse (unit semi-major axis, focus at the
// origin) at a phase in orbits, turned by its perihelion longitude; the
// eccentricity is held to 0..0.85.
void interpolateOrbitPosition (int body, double phase, float eccentricity, double& x, double& y) noexcept;

// A body's position relative to the Earth as the orbit view draws it,
// orbitYears after the sky's moment (phases: the nine starting phases in
// orbits): the eccentricities scaled by the settings, the distance law and
// the softening applied, turned by frame times the Earth's orbital angle.
// No band limit, no brightness, no ascendant; arbitrary units.
void relativeBodyPosition (int body, double orbitYears, const OrbitSettings& settings, const float* phases,
                           double& x, double& y) noexcept;

// The nine clock rates (orbit years per second of sound) for a note: the
// tonic body (the picked one for "Brightest") completes one apparent orbit
// per cycle of the note; with fold each body's clock moves by the power of
// two that brings it nearest the tonic's octave. out10[9] is the tonic body
// used.
void relativeClockRates (float* out10, float noteHz, const OrbitSettings& settings, int pickedBody) noexcept;

// The body "Brightest" plays: the highest level x brightness x (0.75
// elevation + 0.25) among the bodies that move in the frame (apparent rate
// above 0.05 orbits per year); ties keep the earlier body, 0 when none beats
// the Sun.
int pickReferenceBody (const OrbitSettings& settings, const SkyModRecord& sky) noexcept;
