#include "engine/OrbitPartialTable.h"

#include "engine/OrbitBody.h"
#include "engine/OrbitGeometry.h"
#include "engine/VoiceBank.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int points = 256;

    float limited (float x, float lo, float hi) noexcept
    {
        return x >= lo ? (x <= hi ? x : hi) : lo;
    }

    // A path of 256 points in the plane, x and y apart.
    struct Path
    {
        double x[points], y[points];
    };

    // The points' angles around the circle, cos and sin of 2 pi q / 256, by
    // rotation from the four exact quarter points.
    struct UnitCircle
    {
        double c[points], s[points];

        UnitCircle() noexcept
        {
            const double stepC = std::cos (2.0 * pi / points), stepS = std::sin (2.0 * pi / points);
            for (int q = 0; q < points; ++q)
            {
                if (q % (points / 4) == 0)
                {
                    const int quarter = q / (points / 4);
                    c[q] = quarter == 0 ? 1.0 : (quarter == 2 ? -1.0 : 0.0);
                    s[q] = quarter == 1 ? 1.0 : (quarter == 3 ? -1.0 : 0.0);
                }
                else
                {
                    c[q] = c[q - 1] * stepC - s[q - 1] * stepS;
                    s[q] = s[q - 1] * stepC + c[q - 1] * stepS;
                }
            }
        }
    };

    // The discrete Fourier transform of a path in place (forward,
    // e^(-2 pi i n q / 256)), radix 2, in plain arithmetic.
    void transform (Path& a, const UnitCircle& circle) noexcept
    {
        for (int i = 1, j = 0; i < points; ++i)
        {
            int bit = points >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
            {
                std::swap (a.x[i], a.x[j]);
                std::swap (a.y[i], a.y[j]);
            }
        }

        for (int length = 2; length <= points; length <<= 1)
        {
            const int half = length / 2, stride = points / length;
            for (int start = 0; start < points; start += length)
            {
                for (int k = 0; k < half; ++k)
                {
                    const double wc = circle.c[k * stride], ws = -circle.s[k * stride];
                    const int e = start + k, o = e + half;
                    const double ox = a.x[o] * wc - a.y[o] * ws, oy = a.x[o] * ws + a.y[o] * wc;
                    a.x[o] = a.x[e] - ox;
                    a.y[o] = a.y[e] - oy;
                    a.x[e] += ox;
                    a.y[e] += oy;
                }
            }
        }
    }

    // The partials' signed frequencies in a frame (they alone depend on it):
    // the Sun's and the Moon's one partial, each planet's harmonics of its
    // synodic motion shifted by the frame's turn.
    void setRatios (OrbitPartialTable& out, float frame) noexcept
    {
        const float f = limited (frame, 0.0f, 1.0f);
        constexpr int top = OrbitPartialTable::harmonicOffset + 1;
        out.ratio[0][top] = 1.0f - f;
        out.ratio[1][top] = orbitBodies[1].orbitsPerYear - f;
        for (int b = 2; b < numOrbitBodies; ++b)
            for (int k = 0; k < OrbitPartialTable::numPartials; ++k)
                out.ratio[b][k] = (orbitBodies[b].orbitsPerYear - 1.0f) * (float) (k - OrbitPartialTable::harmonicOffset) + (1.0f - f);
    }

    // Energy of a body's partials inside the open band, and in all, with or
    // without harmonic 0.
    void bandSums (const OrbitPartialTable& table, int body, float clockRate, float lowHz, float highHz,
                   bool withHarmonicZero, float& inside, float& total) noexcept
    {
        const int b = std::clamp (body, 0, OrbitPartialTable::numBodies - 1);
        inside = total = 0.0f;
        for (int k = 0; k < OrbitPartialTable::numPartials; ++k)
        {
            if (! withHarmonicZero && k == OrbitPartialTable::harmonicOffset)
                continue;
            const float power = table.amplitude[b][k] * table.amplitude[b][k];
            const float hz = std::abs (table.ratio[b][k]) * clockRate;
            total += power;
            if (hz > lowHz && hz < highHz)
                inside += power;
        }
    }
}

void setupOrbitPartials (OrbitPartialTable& out, float law, float soften, float frame) noexcept
{
    const UnitCircle circle;

    const float s = limited (soften, 0.0f, 1.0f);
    const double s3 = 3.0 * s * s;

    out = OrbitPartialTable {};
    setRatios (out, frame);
    constexpr int top = OrbitPartialTable::harmonicOffset + 1;
    out.amplitude[0][top] = 1.0f;
    out.amplitude[1][top] = 1.0f;

    Path path;

    for (int b = 2; b < numOrbitBodies; ++b)
    {
        const double a = orbitBodies[b].semiMajorAxis;
        const double l = 1.0 / std::max (1.0, a);
        const double m = std::pow (std::abs (a - 1.0) * s3 * l, 2.0);

        // The planet seen from the Earth, both on circles, in the frame that
        // turns with their synodic motion.
        for (int q = 0; q < points; ++q)
        {
            const double x = (a * circle.c[q] - 1.0) * l;
            const double y = a * circle.s[q] * l;
            const double w = interpolateCurve4 ((float) (1.0 / std::sqrt (x * x + y * y + m)), law);
            path.x[q] = w * x;
            path.y[q] = w * y;
        }

        transform (path, circle);

        for (int k = 0; k < OrbitPartialTable::numPartials; ++k)
        {
            const int n = (k - OrbitPartialTable::harmonicOffset + points) % points;
            out.amplitude[b][k] = (float) (std::sqrt (path.x[n] * path.x[n] + path.y[n] * path.y[n]) / points);
        }
    }
}

float partialsNormGain (const OrbitPartialTable& table, int body, float clockRate, float lowHz, float highHz) noexcept
{
    float inside, total;
    bandSums (table, body, clockRate, lowHz, highHz, true, inside, total);
    return inside > std::max (1.0e-12f, total) * 1.0e-4f && inside > 1.0e-12f ? 1.0f / std::sqrt (inside) : 0.0f;
}

float partialBandEnergy (const OrbitPartialTable& table, int body, float clockRate, float lowHz, float highHz) noexcept
{
    float inside, total;
    bandSums (table, body, clockRate, lowHz, highHz, false, inside, total);
    return total > 1.0e-20f ? inside / total : 0.0f;
}

bool orbitPartialsBuiltFor (const VoiceBank& bank, const VoiceSettings& next) noexcept
{
    return next.orbitLaw == bank.orbitPartialsLaw && next.orbitSoften == bank.orbitPartialsSoften && next.orbitFrame == bank.orbitPartialsFrame;
}

void updateOrbitPartialsIfChanged (VoiceBank& bank, const VoiceSettings& next, const VoiceBank* const* others, int count)
{
    // The table is made of law, soften and frame alone, so a table another
    // bank holds for the same three is the one this bank would build.
    if (! orbitPartialsBuiltFor (bank, next))
        for (int i = 0; i < count; ++i)
            if (others[i] != &bank && orbitPartialsBuiltFor (*others[i], next))
            {
                bank.orbitPartials = others[i]->orbitPartials;
                bank.orbitPartialsLaw = next.orbitLaw;
                bank.orbitPartialsSoften = next.orbitSoften;
                bank.orbitPartialsFrame = next.orbitFrame;
                break;
            }

    updateOrbitPartialsIfChanged (bank, next);
}

void updateOrbitPartialsIfChanged (VoiceBank& bank, const VoiceSettings& next)
{
    bank.settings = next;

    const bool sameShape = next.orbitLaw == bank.orbitPartialsLaw && next.orbitSoften == bank.orbitPartialsSoften;
    if (! (sameShape && next.orbitFrame == bank.orbitPartialsFrame))
    {
        bank.orbitPartialsLaw = next.orbitLaw;
        bank.orbitPartialsSoften = next.orbitSoften;
        bank.orbitPartialsFrame = next.orbitFrame;
        ++bank.orbitPartialsBuilds;

        // A new frame alone moves the partials without changing their sizes
        // (the knob most often turned costs no transform).
        if (sameShape)
            setRatios (bank.orbitPartials, next.orbitFrame);
        else
            setupOrbitPartials (bank.orbitPartials, next.orbitLaw, next.orbitSoften, next.orbitFrame);
    }

    bank.settings.orbitTable = &bank.orbitPartials;
}
