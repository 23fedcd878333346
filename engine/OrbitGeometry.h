#pragma once

#include "engine/OrbitSettings.h"
#include "world/SkyModRecord.h"

// How the orbit wave's bodies move, shared by the oscillator and the orbit
// view: the distance law, the positions on the Kepler table, the clocks that
// tie orbit time to the played note and the choice of the brightest body.
// All pure; safe on any thread.

// The distance law for n values at once, its exponent split into the whole
// part (0..3) and the fraction: x^whole, moved towards x^(whole + 1) by the
// fraction. (The oscillator splits the law once per control period and
// weighs all its bodies side by side.)
inline void interpolateCurve4 (const float* x, int n, int whole, float fraction, float* out) noexcept
{
    switch (whole)
    {
        case 0:
            for (int i = 0; i < n; ++i)
                out[i] = 1.0f + (x[i] - 1.0f) * fraction;
            break;
        case 1:
            for (int i = 0; i < n; ++i)
                out[i] = x[i] + (x[i] * x[i] - x[i]) * fraction;
            break;
        case 2:
            for (int i = 0; i < n; ++i)
            {
                const float p = x[i] * x[i];
                out[i] = p + (p * x[i] - p) * fraction;
            }
            break;
        default:
            for (int i = 0; i < n; ++i)
            {
                const float p = x[i] * x[i] * x[i];
                out[i] = p + (p * x[i] - p) * fraction;
            }
            break;
    }
}

// The distance law x^law, piecewise linear in the exponent (law held to
// 0..4; law 2 with x = 1 / distance is the inverse square).
inline float interpolateCurve4 (float x, float law) noexcept
{
    const float l = law >= 0.0f ? (law <= 4.0f ? law : 4.0f) : 0.0f;
    const int k = l < 3.0f ? (int) l : 3;
    float out;
    interpolateCurve4 (&x, 1, k, l - (float) k, &out);
    return out;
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
