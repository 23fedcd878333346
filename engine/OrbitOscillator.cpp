#include "engine/OrbitOscillator.h"

#include "engine/KeplerTable.h"
#include "engine/OrbitBody.h"
#include "engine/OrbitGeometry.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float pi = 3.14159265358979323846f;
    constexpr float twoPi = 2.0f * pi;

    // x limited to lo..hi; a value that is not a number gives lo.
    float limited (float x, float lo, float hi) noexcept
    {
        return x >= lo ? (x <= hi ? x : hi) : lo;
    }

    // The fractional part of a phase from the sky (0 for one that is not a
    // number).
    double fractionOf (float x) noexcept
    {
        const double d = std::isfinite (x) ? (double) x : 0.0;
        return d - std::floor (d);
    }

    // A phase moved by a step and wrapped into [0, 1) however large the step.
    void advance (double& phase, double step) noexcept
    {
        phase += step;
        if (phase >= 1.0)
            phase -= std::floor (phase);
    }

    // A position on the Kepler table between two eccentricity rows, turned
    // by a perihelion. The column and its fraction stay inside the row
    // whatever the phase.
    inline void readEllipse (const float* table, double phase, int row, float rowFraction, float turnCos, float turnSin,
                             float& x, float& y) noexcept
    {
        using namespace KeplerTable;
        const double t = phase * (columns - 1);
        const double held = t >= 0.0 ? (t <= (double) (columns - 1) ? t : (double) (columns - 1)) : 0.0;
        const int j = std::min ((int) held, columns - 2);
        const float u = limited ((float) (held - j), 0.0f, 1.0f);

        const float* xa = table + xPlane + row * columns + j;
        const float* ya = table + yPlane + row * columns + j;
        const float* xb = xa + columns;
        const float* yb = ya + columns;

        const float xNear = xa[0] + (xa[1] - xa[0]) * u, xFar = xb[0] + (xb[1] - xb[0]) * u;
        const float yNear = ya[0] + (ya[1] - ya[0]) * u, yFar = yb[0] + (yb[1] - yb[0]) * u;
        const float px = xNear + (xFar - xNear) * rowFraction;
        const float py = yNear + (yFar - yNear) * rowFraction;

        x = px * turnCos - py * turnSin;
        y = py * turnCos + px * turnSin;
    }

    // One state-variable high-pass section (states: s[0] band, s[1] low).
    float highPass (float in, float* s, float g, float damping, float normaliser) noexcept
    {
        const float hp = (in - (g + damping) * s[0] - s[1]) * normaliser;
        const float bp = s[0] + g * hp;
        s[0] = bp + g * hp;
        s[1] += 2.0f * g * bp;
        return hp;
    }
}

void OrbitOscillator::prepare (double newSampleRate) noexcept
{
    sampleRate = (float) newSampleRate;
    bandLimitHz = 0.45f * sampleRate;
    table = getKeplerTable();

    for (int b = 0; b < numBodies; ++b)
    {
        perihelionCos[b] = std::cos (orbitPerihelionRadians[b]);
        perihelionSin[b] = std::sin (orbitPerihelionRadians[b]);
        statsSoftening[b] = statsLaw[b] = -1.0f;   // the first update takes the statistics
    }

    reset();
}

void OrbitOscillator::reset() noexcept
{
    for (int b = 0; b < numBodies; ++b)
        outputGain[b] = smoothedX[b] = smoothedY[b] = 0.0f;
    for (auto& channel : highPassState)
        for (auto& section : channel)
            section[0] = section[1] = 0.0f;
    initialised = false;
    settleHighPass = false;
    cornerHz = -1.0f;
}

void OrbitOscillator::controlUpdate (float noteHz, const OrbitSettings& s, const SkyModRecord& sky,
                                     const OrbitPartialTable& partials) noexcept
{
    const float frame = limited (s.frame, 0.0f, 1.0f);
    const float hz = limited (noteHz, 0.0f, 1.0e9f);

    // A new note takes its starting positions, the frame's angle and the
    // brightest body from the sky.
    if (! initialised)
    {
        initialised = true;
        settleHighPass = true;
        pickedBody = pickReferenceBody (s, sky);

        const double earth = fractionOf (sky.orbitPhase[0]);
        const float rotation = std::isfinite (sky.frameRotation) ? sky.frameRotation : 0.0f;
        const float angle = rotation - frame * (twoPi * (float) earth + earthPerihelionRadians);
        const float c = std::cos (angle), sn = std::sin (angle);

        for (int b = 0; b < numBodies; ++b)
        {
            bodyPhase[b] = fractionOf (sky.orbitPhase[b]);
            earthPhase[b] = earth;
            rotorCos[b] = c;
            rotorSin[b] = sn;
            outputGain[b] = -1.0f;
        }
    }

    // Folding starts every clock from the shared one.
    if (s.fold && ! previousFold)
    {
        for (int b = 1; b < numBodies; ++b)
        {
            earthPhase[b] = earthPhase[0];
            rotorCos[b] = rotorCos[0];
            rotorSin[b] = rotorSin[0];
        }
    }
    previousFold = s.fold;

    float rates[numBodies + 1];
    relativeClockRates (rates, hz, s, pickedBody);
    std::copy (rates, rates + numBodies, clockRate);
    referenceBody = (int32_t) rates[numBodies];

    const float corner = limited (0.35f * hz, 12.0f, 40.0f);
    if (std::abs (corner - cornerHz) > 0.01f)
    {
        cornerHz = corner;
        g = std::tan (pi * corner / sampleRate);
        normaliser1 = 1.0f / ((g + damping1) * g + 1.0f);
        normaliser2 = 1.0f / ((g + damping2) * g + 1.0f);
    }

    const float ecc = limited (s.eccentricity, 0.0f, 3.0f);
    const float skyAmount = limited (s.sky, 0.0f, 1.0f);
    const float soften = limited (s.soften, 0.0f, 1.0f);
    width = limited (s.width, 0.0f, 1.0f);
    law = s.law;
    const float heldLaw = limited (law, 0.0f, 4.0f);
    lawWhole = std::min ((int32_t) heldLaw, 3);
    lawFraction = heldLaw - (float) lawWhole;

    // The Earth's eccentricity, held down by the fastest clock.
    float largest = 0.0f;
    for (float r : clockRate)
        largest = std::max (largest, r);
    const float earthEcc = std::min (lookupEccentricity (table, bandLimitHz / std::max (1.0f, largest)),
                                     ecc * orbitBodies[0].eccentricity);
    const float earthPosition = limited (earthEcc / KeplerTable::rowStep, 0.0f, 16.999f);
    earthRow = (int32_t) earthPosition;
    earthFraction = earthPosition - (float) earthRow;
    const float earthTableEcc = KeplerTable::rowStep * earthPosition;

    float target[numBodies];
    float levelSum = 0.0f, brightSum = 0.0f;

    for (int b = 0; b < numBodies; ++b)
    {
        const auto& body = orbitBodies[b];
        const float f = body.orbitsPerYear, a = body.semiMajorAxis, r = clockRate[b];

        // Steps, and the frame's turn per sample. A body whose clock moves
        // half an orbit or more per sample is past the band limit: it falls
        // silent, while its phases still run (wrapped whatever the step).
        const double rawBodyStep = (double) f * r / sampleRate, rawEarthStep = (double) r / sampleRate;
        const bool inBand = rawEarthStep < 0.5;
        bodyStep[b] = std::isfinite (rawBodyStep) ? rawBodyStep : 0.0;
        earthStep[b] = std::isfinite (rawEarthStep) ? rawEarthStep : 0.0;

        if (b == 0 || s.fold)
        {
            const float turn = -twoPi * frame * r / sampleRate;
            rotorStepCos[b] = std::isfinite (turn) ? std::cos (turn) : 1.0f;
            rotorStepSin[b] = std::isfinite (turn) ? std::sin (turn) : 0.0f;
        }
        else
        {
            rotorStepCos[b] = rotorStepCos[0];   // one clock for all
            rotorStepSin[b] = rotorStepSin[0];
        }
        const float length = rotorCos[b] * rotorCos[b] + rotorSin[b] * rotorSin[b];
        if (length > 1.0e-12f && std::isfinite (length))
        {
            const float n = 1.0f / std::sqrt (length);
            rotorCos[b] *= n;
            rotorSin[b] *= n;
        }
        else
        {
            rotorCos[b] = 1.0f;
            rotorSin[b] = 0.0f;
        }

        // Eccentricity, held down so that the orbit's harmonics stay in band.
        if (b >= 1)
        {
            const float limit = lookupEccentricity (table, bandLimitHz / std::max (f * r, 1.0f));
            const float position = limited (std::min (limit, ecc * body.eccentricity) / KeplerTable::rowStep, 0.0f, 16.999f);
            eccRow[b] = (int32_t) position;
            eccFraction[b] = position - (float) eccRow[b];
        }
        else
        {
            eccRow[0] = earthRow;
            eccFraction[0] = earthFraction;
        }
        const float tableEcc = KeplerTable::rowStep * ((float) eccRow[b] + eccFraction[b]);

        // Softening: the set amount, and more where the planet comes so close
        // to the Earth that its sharp passes would reach past the band.
        const float scale = 1.0f / std::max (1.0f, a);
        distanceScale[b] = scale;
        float z2 = 0.0f;
        if (b >= 2)
        {
            const float set = std::abs (a - 1.0f) * 3.0f * soften * soften;
            const float room = std::max (bandLimitHz - std::abs (1.0f - frame) * r, 0.0f) / std::max (std::abs (f - 1.0f) * r, 1.0f) - 1.0f;
            const float J = std::exp (-8.06f / std::max (room, 0.25f));
            const float L = a < 1.0f ? std::min ((1.0f + tableEcc) * a / (1.0f - earthTableEcc), 0.98f)
                                     : std::max ((1.0f - tableEcc) * a / (1.0f + earthTableEcc), 1.02f);
            const float rho = L < 1.0f ? L : 1.0f / L;
            z2 = set * set;
            if (rho > J)
                z2 += std::max ((1.0f / J + J) * L - 1.0f - L * L, 0.0f);
        }
        softening[b] = z2 * scale * scale;

        // Below the horizon the sky smooths a body's sharp detail away.
        const float elevation = limited (sky.elevation[b], 0.0f, 1.0f);
        const float h = 1.0f - (1.0f - elevation) * skyAmount;
        const float apparent = std::max (std::abs ((b == 0 ? 1.0f : f) - frame) * r, 20.0f);
        smoothingCoef[b] = h > 0.995f ? 1.0f
                                      : 1.0f - std::exp (-twoPi * std::min (std::exp2 (6.4f * h + 0.6f) * apparent, bandLimitHz) / sampleRate);

        const float brightness = limited (sky.brightnessGain[b], 0.0f, 1.0e6f);
        const float E = 1.0f + skyAmount * ((0.25f + 0.75f * elevation) * brightness - 1.0f);

        const float F = b >= 2 ? std::abs (1.0f - frame) * r : 0.0f;
        const float fade = limited ((bandLimitHz - std::max (F, apparent)) / (0.15f * bandLimitHz), 0.0f, 1.0f);

        // The gain that brings the body's in-band energy to 1 (of no account
        // for a body set silent).
        const float level = limited (s.levels[b], 0.0f, 1.0f);
        float G = 0.0f;
        if (inBand && level > 0.0f && b < 2)
        {
            G = partialsNormGain (partials, b, r, cornerHz, bandLimitHz);
        }
        else if (inBand && level > 0.0f)
        {
            if (std::abs (softening[b] - statsSoftening[b]) > 0.02f * std::abs (statsSoftening[b]) + 1.0e-9f
                || ! (law == statsLaw[b]))
            {
                takeStatistics (b);
            }
            const float meanHz = std::abs (1.0f - frame) * r;
            const float H = partialBandEnergy (partials, b, r, cornerHz, bandLimitHz) * acPower[b]
                            + (cornerHz < meanHz && meanHz < bandLimitHz ? dcPower[b] : 0.0f);
            G = H > (acPower[b] + dcPower[b]) * 1.0e-4f && H > 1.0e-14f ? 1.0f / std::sqrt (H) : 0.0f;
        }

        target[b] = level * E * G * fade;
        if (G > 0.0f)
        {
            levelSum += level * level;
            brightSum += level * level * E * E;
        }
    }

    // One overall scale keeps the mix at the same loudness whatever the sky
    // does to the single bodies; gains ease towards their targets.
    const float v = 0.62f * std::min (std::sqrt (levelSum), 1.0f) / std::sqrt (std::max (brightSum, 1.0e-6f));
    for (int b = 0; b < numBodies; ++b)
    {
        const float next = target[b] * v;
        outputGain[b] = outputGain[b] < 0.0f ? next : outputGain[b] + (next - outputGain[b]) * 0.25f;
        if (next == 0.0f && outputGain[b] < 1.0e-6f)
            outputGain[b] = 0.0f;
    }
}

void OrbitOscillator::takeStatistics (int b) noexcept
{
    constexpr int points = 48;
    const double a = orbitBodies[b].semiMajorAxis, scale = distanceScale[b];
    const double step = 2.0 * 3.14159265358979323846 / points;
    const double stepCos = std::cos (step), stepSin = std::sin (step);

    double c = 1.0, sn = 0.0, meanX = 0.0, meanY = 0.0, power = 0.0;
    for (int q = 0; q < points; ++q)
    {
        const double x = (a * c - 1.0) * scale, y = a * sn * scale;
        const double w = interpolateCurve4 ((float) (1.0 / std::sqrt (softening[b] + x * x + y * y + 1.0e-12)), law);
        meanX += w * x;
        meanY += w * y;
        power += w * w * (x * x + y * y);

        const double nc = c * stepCos - sn * stepSin;
        sn = sn * stepCos + c * stepSin;
        c = nc;
    }
    meanX /= points;
    meanY /= points;

    const double dc = meanX * meanX + meanY * meanY;
    dcPower[b] = (float) dc;
    acPower[b] = (float) std::max (power / points - dc, 0.0);
    statsSoftening[b] = softening[b];
    statsLaw[b] = law;
}

void OrbitOscillator::sampleBody (double phase, int row, float rowFraction, int body, float& x, float& y) const noexcept
{
    readEllipse (table, phase, row, rowFraction, perihelionCos[body], perihelionSin[body], x, y);
}

void OrbitOscillator::render (float& left, float& right) noexcept
{
    const bool fold = previousFold;
    const int clocks = fold ? numBodies : 1;

    for (int k = 0; k < clocks; ++k)
    {
        advance (earthPhase[k], earthStep[k]);
        const float c = rotorCos[k] * rotorStepCos[k] - rotorSin[k] * rotorStepSin[k];
        const float sn = rotorSin[k] * rotorStepCos[k] + rotorCos[k] * rotorStepSin[k];
        rotorCos[k] = c;
        rotorSin[k] = sn;
    }

    // Where the bodies that sound stand relative to the Earth (a body that
    // is silent and settled is left out, its phase running on).
    float x[numBodies], y[numBodies], on[numBodies];
    float ex = 0.0f, ey = 0.0f;
    bool haveEarth = false;

    for (int b = 0; b < numBodies; ++b)
    {
        advance (bodyPhase[b], bodyStep[b]);
        x[b] = y[b] = on[b] = 0.0f;

        if (outputGain[b] < 1.0e-6f && std::abs (smoothedX[b]) + std::abs (smoothedY[b]) < 1.0e-9f)
            continue;

        on[b] = 1.0f;
        if (b == 1)
        {
            // The Moon circles the Earth.
            readEllipse (table, bodyPhase[1], eccRow[1], eccFraction[1], perihelionCos[1], perihelionSin[1], x[1], y[1]);
            continue;
        }

        if (fold || ! haveEarth)
        {
            readEllipse (table, earthPhase[fold ? b : 0], earthRow, earthFraction, perihelionCos[0], perihelionSin[0], ex, ey);
            haveEarth = true;
        }

        if (b == 0)
        {
            x[0] = -ex;   // the Sun seen from the Earth
            y[0] = -ey;
        }
        else
        {
            float bx, by;
            readEllipse (table, bodyPhase[b], eccRow[b], eccFraction[b], perihelionCos[b], perihelionSin[b], bx, by);
            const float a = orbitBodies[b].semiMajorAxis;
            x[b] = a * bx - ex;
            y[b] = a * by - ey;
        }
    }

    // Then all nine side by side (the silent ones weigh nothing): the
    // distance law, the frame's turn, the gain and the smoothing.
    float inverse[numBodies], weight[numBodies];
    for (int b = 0; b < numBodies; ++b)
    {
        x[b] *= distanceScale[b];
        y[b] *= distanceScale[b];
        inverse[b] = 1.0f / std::sqrt (x[b] * x[b] + y[b] * y[b] + softening[b] + 1.0e-12f);
    }
    interpolateCurve4 (inverse, numBodies, lawWhole, lawFraction, weight);

    float sumX = 0.0f, sumY = 0.0f;
    for (int b = 0; b < numBodies; ++b)
    {
        const int clock = fold ? b : 0;
        const float gain = weight[b] * outputGain[b];
        const float tx = (x[b] * rotorCos[clock] - y[b] * rotorSin[clock]) * gain;
        const float ty = (y[b] * rotorCos[clock] + x[b] * rotorSin[clock]) * gain;
        const float coef = smoothingCoef[b] * on[b];
        smoothedX[b] += coef * (tx - smoothedX[b]);
        smoothedY[b] += coef * (ty - smoothedY[b]);
        sumX += smoothedX[b] * on[b];
        sumY += smoothedY[b] * on[b];
    }

    const float inL = sumX + width * sumY;
    const float inR = sumX - width * sumY;

    if (settleHighPass)
    {
        settleHighPass = false;
        const float in[2] { inL, inR };
        for (int c = 0; c < 2; ++c)
        {
            highPassState[c][0][0] = 0.0f;
            highPassState[c][0][1] = in[c];
            highPassState[c][1][0] = highPassState[c][1][1] = 0.0f;
        }
    }

    left = highPass (highPass (inL, highPassState[0][0], g, damping1, normaliser1), highPassState[0][1], g, damping2, normaliser2);
    right = highPass (highPass (inR, highPassState[1][0], g, damping1, normaliser1), highPassState[1][1], g, damping2, normaliser2);
}
