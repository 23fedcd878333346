/*
 * Turns a body and a time into a position in the plane, and a note into the speed at which each
 * body's orbit time runs. relativeBodyPosition reads the Earth's ellipse and, except for the Sun,
 * the body's own, takes their difference where both circle the Sun, then weighs by distance and
 * turns with the frame. relativeClockRates needs pickReferenceBody's choice beforehand when the
 * tonic is 9. Nothing is kept between calls.
 */
#include "engine/OrbitGeometry.h"

#include "engine/KeplerTable.h"
#include "engine/OrbitBody.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Both comparisons fail for a value that is not a number, which therefore gives lo; the row
    // index below relies on this.
    float limited (float x, float lo, float hi) noexcept
    {
        return x >= lo ? (x <= hi ? x : hi) : lo;
    }

    int bodyIndex (int body) noexcept
    {
        return std::clamp (body, 0, numOrbitBodies - 1);
    }
}

void interpolateOrbitPosition (int body, double phase, float eccentricity, double& x, double& y) noexcept
{
    using namespace KeplerTable;
    const float* table = getKeplerTable();
    const int b = bodyIndex (body);

    // Staying under 17 keeps row at 16 or less, because the interpolation also reads row + 1.
    const float rowPosition = limited (eccentricity / rowStep, 0.0f, 16.999f);
    const int row = (int) rowPosition;
    const double rowFraction = rowPosition - (float) row;

    const double wrapped = std::isfinite (phase) ? phase - std::floor (phase) : 0.0;
    const double t = wrapped * (columns - 1);
    // A tiny negative phase can wrap to exactly 1.0; column then stops one short of the end and u
    // becomes 1, which reads the last column.
    const int column = std::min ((int) t, columns - 2);
    const double u = std::clamp (t - column, 0.0, 1.0);

    const auto bilinear = [&] (int plane)
    {
        const float* a = table + plane + row * columns + column;
        const float* c = a + columns;
        const double near = a[0] + (a[1] - a[0]) * u;
        const double far = c[0] + (c[1] - c[0]) * u;
        return near + (far - near) * rowFraction;
    };

    const double px = bilinear (xPlane), py = bilinear (yPlane);
    const double angle = orbitBodies[b].perihelionLongitudeDeg * (pi / 180.0);
    const double c = std::cos (angle), s = std::sin (angle);
    x = px * c - py * s;
    y = py * c + px * s;
}

void relativeBodyPosition (int body, double orbitYears, const OrbitSettings& settings, const float* phases,
                           double& x, double& y) noexcept
{
    const int b = bodyIndex (body);
    const float g = limited (settings.eccentricity, 0.0f, 3.0f);
    const double frame = limited (settings.frame, 0.0f, 1.0f);

    double ex, ey;
    interpolateOrbitPosition (0, orbitYears + phases[0], std::min (g * orbitBodies[0].eccentricity, 0.85f), ex, ey);

    double px, py, z = 0.0;
    if (b == 0)
    {
        px = -ex;
        py = -ey;
    }
    else
    {
        const auto& row = orbitBodies[b];
        double bx, by;
        interpolateOrbitPosition (b, row.orbitsPerYear * orbitYears + phases[b],
                                  std::min (g * row.eccentricity, 0.85f), bx, by);
        if (b == 1)
        {
            px = bx;
            py = by;
        }
        else
        {
            const double a = row.semiMajorAxis;
            // Orbits wider than the Earth's shrink to about unit size, so Jupiter is divided by
            // 5.20256; inner ones keep their scale.
            const double scale = 1.0 / std::max (1.0, a);
            const double soften = limited (settings.soften, 0.0f, 1.0f);
            px = (a * bx - ex) * scale;
            py = (a * by - ey) * scale;
            // An offset out of the plane: it lengthens the distance below but never moves x or y.
            // Mars at full soften gets 0.523688 * 3 / 1.523688, about 1.03.
            z = std::abs (a - 1.0) * 3.0 * soften * soften * scale;
        }
    }

    // The small constant keeps the inverse finite at zero distance. As m multiplies the position
    // itself, law 1 without softening leaves only the direction.
    const double m = interpolateCurve4 ((float) (1.0 / std::sqrt (px * px + py * py + z * z + 1.0e-12)), settings.law);
    const double theta = -frame * (earthPerihelionRadiansPrecise + 2.0 * pi * (orbitYears + phases[0]));
    const double c = std::cos (theta), s = std::sin (theta);
    x = (c * px - s * py) * m;
    y = (c * py + s * px) * m;
}

void relativeClockRates (float* out10, float noteHz, const OrbitSettings& settings, int pickedBody) noexcept
{
    const int reference = settings.tonic == 9 ? bodyIndex (pickedBody) : bodyIndex (settings.tonic);
    out10[9] = (float) reference;

    const float frame = limited (settings.frame, 0.0f, 1.0f);
    // The floor bounds the clock: Uranus in a still frame moves 0.011897 orbits a year, counts as
    // 0.05, and base becomes 20 times the note.
    const float c = reference == 0 ? 1.0f : std::max (std::abs (orbitBodies[reference].orbitsPerYear - frame), 0.05f);
    const float base = noteHz / c;

    for (int b = 0; b < numOrbitBodies; ++b)
    {
        out10[b] = base;
        if (! settings.fold)
            continue;

        const float q = std::abs ((b == 0 ? 1.0f : orbitBodies[b].orbitsPerYear) - frame);
        // A body nearly at rest in the frame keeps base, since the logarithm would grow without
        // bound. With the Sun as tonic and frame 0, the Moon's ratio 1 / 13.36875 rounds to 2^-4,
        // so it sounds at about 0.836 of the note.
        if (q > 0.02f)
            out10[b] = base * std::exp2 (std::round (std::log2 (c / q)));
    }
}

int pickReferenceBody (const OrbitSettings& settings, const SkyModRecord& sky) noexcept
{
    const float frame = limited (settings.frame, 0.0f, 1.0f);
    const auto score = [&] (int b)
    {
        return settings.levels[b] * sky.brightnessGain[b] * (0.75f * sky.elevation[b] + 0.25f);
    };

    // The Sun stands still in a frame that turns with the year.
    float best = score (0);
    // A Sun score that is not a number is also replaced by -1, so that even a moving body with
    // level 0 can win.
    if (! (best > -1.0f) || std::abs (1.0f - frame) <= 0.05f)
        best = -1.0f;

    int picked = 0;
    for (int b = 1; b < numOrbitBodies; ++b)
    {
        const float s = score (b);
        if (s > best && std::abs (orbitBodies[b].orbitsPerYear - frame) > 0.05f)
        {
            best = s;
            picked = b;
        }
    }
    return picked;
}
