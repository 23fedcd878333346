#include "engine/OrbitPartialTable.h"

#include "engine/OrbitBody.h"
#include "engine/OrbitGeometry.h"
#include "engine/VoiceBank.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int points = 256;

    float limited (float x, float lo, float hi) noexcept
    {
        return x >= lo ? (x <= hi ? x : hi) : lo;
    }

    // The points' angles around the circle, e^(2 pi i q / 256), by rotation
    // from the four exact quarter points.
    struct UnitCircle
    {
        std::complex<double> root[points];

        UnitCircle() noexcept
        {
            const std::complex<double> step (std::cos (2.0 * pi / points), std::sin (2.0 * pi / points));
            const std::complex<double> quarters[4] { { 1.0, 0.0 }, { 0.0, 1.0 }, { -1.0, 0.0 }, { 0.0, -1.0 } };
            for (int q = 0; q < points; ++q)
                root[q] = q % (points / 4) == 0 ? quarters[q / (points / 4)] : root[q - 1] * step;
        }
    };

    // In place, forward (e^(-2 pi i n q / 256)), radix 2.
    void transform (std::complex<double>* a, const UnitCircle& circle) noexcept
    {
        for (int i = 1, j = 0; i < points; ++i)
        {
            int bit = points >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (a[i], a[j]);
        }

        for (int length = 2; length <= points; length <<= 1)
        {
            const int stride = points / length;
            for (int start = 0; start < points; start += length)
            {
                for (int k = 0; k < length / 2; ++k)
                {
                    const auto w = std::conj (circle.root[k * stride]);
                    const auto even = a[start + k], odd = a[start + k + length / 2] * w;
                    a[start + k] = even + odd;
                    a[start + k + length / 2] = even - odd;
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

    std::complex<double> path[points];

    for (int b = 2; b < numOrbitBodies; ++b)
    {
        const double a = orbitBodies[b].semiMajorAxis;
        const double l = 1.0 / std::max (1.0, a);
        const double m = std::pow (std::abs (a - 1.0) * s3 * l, 2.0);

        // The planet seen from the Earth, both on circles, in the frame that
        // turns with their synodic motion.
        for (int q = 0; q < points; ++q)
        {
            const double x = (a * circle.root[q].real() - 1.0) * l;
            const double y = a * circle.root[q].imag() * l;
            const double w = interpolateCurve4 ((float) (1.0 / std::sqrt (x * x + y * y + m)), law);
            path[q] = { w * x, w * y };
        }

        transform (path, circle);

        for (int k = 0; k < OrbitPartialTable::numPartials; ++k)
        {
            const int n = k - OrbitPartialTable::harmonicOffset;
            out.amplitude[b][k] = (float) (std::abs (path[(n + points) % points]) / points);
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

void updateOrbitPartialsIfChanged (VoiceBank& bank, const VoiceSettings& next)
{
    bank.settings = next;

    const bool sameShape = next.orbitLaw == bank.orbitPartialsLaw && next.orbitSoften == bank.orbitPartialsSoften;
    if (! (sameShape && next.orbitFrame == bank.orbitPartialsFrame))
    {
        bank.orbitPartialsLaw = next.orbitLaw;
        bank.orbitPartialsSoften = next.orbitSoften;
        bank.orbitPartialsFrame = next.orbitFrame;

        // A new frame alone moves the partials without changing their sizes
        // (the knob most often turned costs no transform).
        if (sameShape)
            setRatios (bank.orbitPartials, next.orbitFrame);
        else
            setupOrbitPartials (bank.orbitPartials, next.orbitLaw, next.orbitSoften, next.orbitFrame);
    }

    bank.settings.orbitTable = &bank.orbitPartials;
}
