/*
 * Turns a moment, an observer and per-body offsets into the values shown and heard. The state
 * carries the data: computeSky stores the natural longitudes, and finishSky derives everything
 * else from those, so it can be rerun alone after the observer or an offset changes. The time
 * seeker inverts bodyLongitudeAt by searching, since the model only runs from time to position.
 * computeBodyBrightness reads altitudes, ascendant and natural longitudes from the state, so
 * finishSky must have run before it.
 */
#include "world/SkyDerivations.h"

#include "world/AstroState.h"
#include "world/DegreeMath.h"
#include "world/GeomagneticField.h"
#include "world/PlanetPositions.h"
#include "world/SkyModRecord.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr int numBodies = AstroState::numBodies;

    // The tables below share one body index: 0 is the Sun, 1 the Moon, and 2 to 8 the planets,
    // which planetElements counts from 0. A change of order has to be made in each of them.
    constexpr double aspectWeight[numBodies]     { 1.0, 1.0, 0.7, 0.7, 0.7, 0.4, 0.4, 0.4, 0.4 };
    constexpr double meanDailyMotion[numBodies]  { 0.9856, 13.176, 4.092, 1.602, 0.524, 0.0831, 0.0334, 0.0117, 0.006 };
    // At its reference magnitude a body has a brightness gain of 1 before its weight is applied.
    constexpr double referenceMagnitude[numBodies] { -26.7, -10.0, 0.0, -4.2, 0.5, -2.2, 0.7, 5.7, 7.9 };
    constexpr double brightnessWeight[numBodies] { 1.0, 0.9, 0.5, 0.8, 0.6, 0.7, 0.6, 0.35, 0.3 };

    // Aspect types in the order they are tested: conjunction, sextile, square,
    // trine, opposition.
    constexpr double aspectAngle[5] { 0.0, 60.0, 90.0, 120.0, 180.0 };
    // The windows around the angles do not overlap (0..8, 56..64, 84..96, 114..126, 172..180), so
    // a separation matches at most one type. Wider orbs could make the test order matter.
    constexpr double aspectOrb[5]   { 8.0, 4.0, 6.0, 6.0, 8.0 };

    constexpr double moonAxisInAu = 4.2635e-5;      // one Earth radius in astronomical units
    // The longitude of the lunar perigee the orbit oscillator's Kepler table
    // starts from: the Moon's orbit phase counts from there.
    constexpr double moonPerigeeOfTable = 83.18620300292969;

    // Equal house 1..12 of a point that lies wrapped degrees past the
    // ascendant. A non-finite position (a corrupt offset) lands in house 1
    // rather than producing a number no reader can index with.
    int equalHouse (double wrapped) noexcept
    {
        if (! (wrapped >= 0.0 && wrapped < 360.0))
            return 1;
        return std::min (12, 1 + (int) std::floor (wrapped / 30.0));
    }
}

void computeSky (AstroState& state)
{
    const double d = dayNumber (state.skyTimeUtcMs);
    computePlanetPositions (d, state);

    // This copy has to come before finishSky, which overwrites eclLongDeg with the offset
    // positions.
    for (int b = 0; b < numBodies; ++b)
        state.naturalLongDeg[b] = state.eclLongDeg[b];

    // Retrograde: the body stands behind where it was twelve hours earlier.
    for (int b = 2; b < numBodies; ++b)
    {
        // Adding 180 before the wrap and removing it after gives a signed difference across the
        // 0/360 seam: 1 degree now and 359 earlier give -178, wrapped 182, result +2, so direct
        // motion. The loop starts at 2, so the flags of the Sun and Moon are not written here.
        const double x = state.naturalLongDeg[b] - bodyLongitudeForDay (b, d - 0.5) + 180.0;
        state.retrograde[b] = (x - std::floor (x / 360.0) * 360.0 - 180.0 < 0.0);
    }

    finishSky (d, state);
}

void finishSky (double d, AstroState& state)
{
    // Starting from the natural longitudes each time keeps offsets from adding up when this runs
    // repeatedly.
    for (int b = 0; b < numBodies; ++b)
        state.eclLongDeg[b] = wrapDegrees360 (state.bodyOffsetDeg[b] + state.naturalLongDeg[b]);

    // The phase uses the shown longitudes, so offsets on the Sun or the Moon move it too.
    state.moonPhase = turnFraction (wrapDegrees360 (state.eclLongDeg[1] - state.eclLongDeg[0]));

    // Local sidereal angle from the Sun's mean longitude, and the obliquity.
    const double Ms = wrapDegrees360 (356.047 + 0.9856002585 * d);
    const double L = wrapDegrees360 (282.9404 + 4.70935e-5 * d + Ms);
    // The fraction of d serves as the time of day. At fraction 0 the Greenwich angle is the Sun's
    // mean longitude plus 180; at 0.5 another 180 is added, which puts the mean Sun on the
    // Greenwich meridian.
    const double G = L + 180.0 + (d - std::floor (d)) * 24.0 * 15.0;
    const double S = wrapDegrees360 (G + state.longitude);
    const double eps = 23.4393 - 3.563e-7 * d;
    const double cosEps = cosDeg (eps), sinEps = sinDeg (eps);
    const double phi = state.latitude;
    const double cosPhi = cosDeg (phi), sinPhi = sinDeg (phi);

    // Each shown position is rotated from the ecliptic by the obliquity into declination and right
    // ascension; the hour angle H then gives the altitude. Offsets therefore change altitudes, and
    // through them the tide below.
    for (int b = 0; b < numBodies; ++b)
    {
        const double lambda = state.eclLongDeg[b];
        const double beta = state.eclLatDeg[b];
        const double cosBeta = cosDeg (beta), sinBeta = sinDeg (beta);
        const double sinLambda = sinDeg (lambda);
        const double x = cosBeta * cosDeg (lambda);
        const double y = cosEps * cosBeta * sinLambda - sinEps * sinBeta;
        const double delta = asinDeg (cosEps * sinBeta + sinEps * cosBeta * sinLambda);
        const double alpha = atan2Deg (y, x);
        const double H = S - alpha;
        state.altitudeDeg[b] = asinDeg (cosDeg (delta) * cosPhi * cosDeg (H) + sinDeg (delta) * sinPhi);
    }

    // Aspects between every pair, strongest first.
    state.aspects.clearQuick();
    state.aspects.ensureStorageAllocated (numBodies * (numBodies - 1) / 2); // one per pair at most

    double harmony = 0.0, tension = 0.0;

    for (int i = 0; i < numBodies - 1; ++i)
    {
        for (int j = i + 1; j < numBodies; ++j)
        {
            // The separation is folded to the shorter arc: longitudes 350 and 10 differ by 340,
            // which becomes 20.
            double sep = std::abs (wrapDegrees360 (state.eclLongDeg[i] - state.eclLongDeg[j]));
            if (sep > 180.0)
                sep = 360.0 - sep;

            for (int type = 0; type < 5; ++type)
            {
                const double miss = std::abs (sep - aspectAngle[type]);
                // Written as a negation so that a NaN separation fails every type and adds no
                // aspect.
                if (! (miss < aspectOrb[type]))
                    continue;

                // Strength falls linearly from exact to the edge of the orb, scaled by the
                // geometric mean of both weights. A separation of 123 between weights 1.0 and 0.7
                // misses the trine by 3 of 6 degrees: 0.5 * 0.837 = 0.42.
                const float strength = (float) ((1.0 - miss / aspectOrb[type]) * std::sqrt (aspectWeight[i] * aspectWeight[j]));
                state.aspects.add ({ i, j, type, strength });

                // Conjunctions are listed but count towards neither sum.
                if (type == 1 || type == 3)
                    harmony += strength;
                else if (type == 2 || type == 4)
                    tension += strength;
                break;
            }
        }
    }

    std::sort (state.aspects.begin(), state.aspects.end(),
               [] (const auto& x, const auto& y) { return x.s > y.s; });
    // The sums have no fixed upper limit, so tanh compresses them into 0..1; a harmony sum of 1
    // gives about 0.60.
    state.harmonyIndex = (float) std::tanh (0.7 * harmony);
    state.tensionIndex = (float) std::tanh (0.7 * tension);

    // The house loop below measures from this angle, so it has to be set first.
    state.ascendantDeg = wrapDegrees360 (atan2Deg (cosDeg (S), -(sinDeg (S) * cosEps + tanDeg (phi) * sinEps)));

    for (int b = 0; b < numBodies; ++b)
        state.house[b] = equalHouse (wrapDegrees360 (state.eclLongDeg[b] - state.ascendantDeg));

    // Tide: the lunar and the solar tidal potential at the observer, mapped
    // from their joint range onto 0..1.
    const double sS = sinDeg (state.altitudeDeg[0]);
    const double sM = sinDeg (state.altitudeDeg[1]);
    // With both bodies on the horizon the sum is -0.23 - 0.5 + 0.73 = 0; with both overhead or
    // underfoot it is 0.46 + 1 + 0.73 = 2.19, hence the divisor.
    const double tide = ((3.0 * sS * sS - 1.0) / 2.0 * 0.46 + (3.0 * sM * sM - 1.0) / 2.0 + 0.73) / 2.19;
    state.tide = (float) std::clamp (tide, 0.0, 1.0);

    const auto field = computeMagneticField (state.latitude, state.longitude, fieldYearOf (state.skyTimeUtcMs));
    state.fieldIntensity = field.intensityMicroTesla;
    state.fieldDeclination = field.declinationDeg;
}

double bodyLongitudeAt (int body, std::int64_t utcMs) noexcept
{
    return bodyLongitudeForDay (std::clamp (body, 0, numBodies - 1), dayNumber (utcMs));
}

namespace
{
// a + b, held at the ends of the range of moments instead of overflowing.
std::int64_t addHeldInRange (std::int64_t a, std::int64_t b) noexcept
{
    // The limit is compared after moving b to the other side, because testing a + b itself would
    // already overflow.
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b)
        return std::numeric_limits<std::int64_t>::max();
    if (b < 0 && a < std::numeric_limits<std::int64_t>::min() - b)
        return std::numeric_limits<std::int64_t>::min();
    return a + b;
}
} // namespace

std::int64_t findTimeOfLongitude (int body, double target, std::int64_t start, bool& found, int* evaluations) noexcept
{
    body = std::clamp (body, 0, numBodies - 1);

    int count = 0;
    // Both search stages take their positions through this lambda, so the count covers each
    // evaluation.
    const auto longitudeAt = [body, &count] (std::int64_t t) { ++count; return bodyLongitudeAt (body, t); };

    // A target that is no angle at all is never reached; stepping by it would
    // turn NaN into a time.
    if (! std::isfinite (target))
    {
        found = false;

        if (evaluations != nullptr)
            *evaluations = 0;

        return start;
    }

    std::int64_t best = start;
    double bestErr = 1e9;

    // Newton-like stepping with the body's mean motion, damped.
    std::int64_t t = start;
    // Each step covers 80 % of the way at mean speed, so for a steadily moving body the miss
    // shrinks to a fifth: 180, 36, 7.2, 1.44, 0.29, 0.06, 0.01. The best time is kept separately
    // because an uneven body can step away from the target again.
    for (int i = 0; i < 24; ++i)
    {
        const double miss = wrapDegrees180 (target - longitudeAt (t));
        const double e = std::abs (miss);
        if (e < bestErr)
        {
            bestErr = e;
            best = t;
        }
        if (e < 0.02)
            break;

        // A sky far outside the model's range has no longitude to step by.
        const double stepMs = miss / meanDailyMotion[body] * 0.8 * 86400000.0;
        if (! std::isfinite (stepMs))
            break;
        // For a miss of at most 180 degrees the slowest body steps 180 / 0.006 * 0.8 = 24000 days,
        // about 2.1e12 ms, which fits the cast.
        t = addHeldInRange (t, (std::int64_t) stepMs);
    }

    // Retrograde loops and the Moon's uneven speed can defeat the stepping:
    // scan ever narrower windows around the best time instead.
    if (bestErr > 0.1)
    {
        std::int64_t halfWidth = 43200000000LL; // 500 days
        for (int scan = 0; scan < 6 && bestErr > 0.02; ++scan)
        {
            // The first scan steps 12.5 days, the next ones 15 hours, 45 minutes and 2.25 minutes;
            // after that the floor of one minute holds.
            const std::int64_t step = std::max<std::int64_t> (halfWidth / 40, 60000);
            // The window stays fixed during a scan, although best may move while it runs.
            const std::int64_t centre = best;
            const std::int64_t last = addHeldInRange (centre, halfWidth);
            for (std::int64_t s = addHeldInRange (centre, -halfWidth);; s += step)
            {
                const double e = std::abs (wrapDegrees180 (target - longitudeAt (s)));
                if (e < bestErr)
                {
                    bestErr = e;
                    best = s;
                }
                // Testing the remaining distance before adding the step keeps s from passing last,
                // and so from overflowing at the end of the range.
                if (last - s < step)
                    break;
            }
            // Two steps either side of the new best time cover the gaps to its neighbouring
            // samples.
            halfWidth = 2 * step;
        }
    }

    // If no longitude was finite, bestErr still holds 1e9: found is false and the start time is
    // returned.
    found = bestErr < 1.0;

    if (evaluations != nullptr)
        *evaluations = count;

    return best;
}

void sunDeclinationAndHourAngle (std::int64_t utcMs, double& declinationDeg, double& subsolarLongitudeDeg) noexcept
{
    const double d = dayNumber (utcMs);
    const auto sun = sunPosition (d);
    const double lambda = sun.longitude;
    const double eps = 23.4393 - 3.563e-7 * d;

    const double alpha = atan2Deg (cosDeg (eps) * sinDeg (lambda), cosDeg (lambda));
    declinationDeg = asinDeg (sinDeg (eps) * sinDeg (lambda));

    const double G = wrapDegrees360 (wrapDegrees360 (sun.meanAnomaly + sun.perihelionArg) + 180.0 + (d - std::floor (d)) * 360.0);
    // The Sun is on the meridian where local sidereal angle equals its right ascension. With right
    // ascension 10 and Greenwich angle 30 this gives 340, folded to -20, which is 20 degrees west.
    double lon = wrapDegrees360 (wrapDegrees360 (alpha) - G);
    if (lon > 180.0)
        lon -= 360.0;
    subsolarLongitudeDeg = lon;
}

void computeBodyBrightness (SkyModRecord& out, const AstroState& state, double* details) noexcept
{
    const double d = dayNumber (state.skyTimeUtcMs);
    const auto sun = sunPosition (d);

    double magnitude[numBodies];
    double distance[numBodies];
    double baseAngle[numBodies];

    magnitude[0] = -26.7;
    distance[0] = sun.distance;
    baseAngle[0] = sun.meanAnomaly;

    {
        const auto el = moonElements (d);
        baseAngle[1] = wrapDegrees360 (el.ascendingNodeDeg + el.perihelionArgDeg + el.meanAnomalyDeg - moonPerigeeOfTable);
        const double E = solveKepler (el.meanAnomalyDeg, el.eccentricity);
        const double R = (1.0 - el.eccentricity * cosDeg (E)) * el.semiMajorAxis * moonAxisInAu;
        // The phase angle is taken as 180 minus the Moon's elongation: 180 at new moon, 0 at full
        // moon. Natural longitudes are used, so offsets do not alter the brightness.
        const double FV = 180.0 - std::abs (wrapDegrees360 (state.naturalLongDeg[1] - state.naturalLongDeg[0] + 180.0) - 180.0);
        magnitude[1] = 5.0 * std::log10 (R * sun.distance) + 0.23 + 0.026 * FV + 4e-9 * FV * FV * FV * FV;
        distance[1] = R;
    }

    for (int k = 0; k < 7; ++k)
    {
        const auto el = planetElements (k, d);
        const auto p = orbitPosition (el);
        const double r = std::sqrt (p.x * p.x + p.y * p.y + p.z * p.z);
        // Adding the Sun's geocentric position to the planet's heliocentric one gives the planet
        // as seen from Earth; the Sun has no z part here.
        const double gx = p.x + sun.x, gy = p.y + sun.y;
        const double R = std::sqrt (gx * gx + gy * gy + p.z * p.z);
        const double rs = sun.distance;
        // The law of cosines in the triangle of Sun, planet and Earth yields the angle at the
        // planet, which the magnitude formulas below take in degrees.
        const double FV = acosDeg ((r * r + R * R - rs * rs) / (2.0 * r * R));

        double m = 5.0 * std::log10 (r * R);
        switch (k)
        {
            case 0:  m += -0.36 + 0.027 * FV + 2.2e-13 * std::pow (FV, 6.0); break;
            case 1:  m += -4.34 + 0.013 * FV + 4.2e-7 * FV * FV * FV; break;
            case 2:  m += -1.51 + 0.016 * FV; break;
            case 3:  m += -9.25 + 0.014 * FV; break;
            case 4:  m += -9.0 + 0.044 * FV; break;
            case 5:  m += -7.15 + 0.001 * FV; break;
            default: m += -6.9 + 0.001 * FV; break;
        }
        magnitude[k + 2] = m;
        distance[k + 2] = R;
        baseAngle[k + 2] = el.meanAnomalyDeg;
    }

    for (int b = 0; b < numBodies; ++b)
    {
        out.orbitPhase[b] = turnFraction (wrapDegrees360 (state.bodyOffsetDeg[b] + baseAngle[b]));
        // Five magnitudes brighter than the reference means ten times the gain, so the clamp takes
        // hold about 3 magnitudes either way. The weight comes after it and scales both limits.
        const float gain = (float) std::pow (10.0, -0.2 * (magnitude[b] - referenceMagnitude[b]));
        out.brightnessGain[b] = std::clamp (gain, 0.25f, 4.0f) * (float) brightnessWeight[b];
        // Fades in from 6 degrees below the horizon to full at 24 above; a body on the horizon
        // gets 0.2.
        out.elevation[b] = (float) std::clamp ((state.altitudeDeg[b] + 6.0) / 30.0, 0.0, 1.0);

        if (details != nullptr)
        {
            details[b] = magnitude[b];
            details[numBodies + b] = distance[b];
        }
    }

    out.frameRotation = (float) (-state.ascendantDeg * degreesToRadians);
}
