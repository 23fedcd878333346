#include "SkyFixtures.h"

#include "world/AstroState.h"
#include "world/GeomagneticField.h"
#include "world/PlanetPositions.h"
#include "world/SkyDerivations.h"
#include "world/SkyModRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A change detector, not a reference: golden_values.csv holds exact values of
// the model's own functions, recorded from its output once the model agreed
// with the independent ephemerides. It says that a value moved, never that a
// value is right; the checks of correctness are the reference tests against
// PyEphem and swetest (ephemeris_reference.csv, ascendant_reference.csv, from
// tools/make_ephemeris_reference.py). Those allow for the method's error and
// so cannot see a mistyped small coefficient; this table can: every element
// rate, every lunar term and every magnitude and field coefficient moves at
// least one of these values by far more than the tolerance. When a deliberate
// change to the model moves a value, pass the reference tests first, then
// record the new value from this test's failure.

namespace
{
using NamedValues = std::vector<std::pair<std::string, double>>;

void addElements (NamedValues& out, const std::string& name, const OrbitalElements& el)
{
    out.push_back ({ name + ".node", el.ascendingNodeDeg });
    out.push_back ({ name + ".inclination", el.inclinationDeg });
    out.push_back ({ name + ".perihelion", el.perihelionArgDeg });
    out.push_back ({ name + ".axis", el.semiMajorAxis });
    out.push_back ({ name + ".eccentricity", el.eccentricity });
    out.push_back ({ name + ".meanAnomaly", el.meanAnomalyDeg });
}

NamedValues collectValues()
{
    NamedValues out;
    const char* const names[9] { "sun", "moon", "mercury", "venus", "mars", "jupiter", "saturn", "uranus", "neptune" };

    // Far from the epoch so that every rate shows.
    const double d = 36524.25;
    addElements (out, "el.sun", sunElements (d));
    addElements (out, "el.moon", moonElements (d));
    for (int k = 0; k < 7; ++k)
        addElements (out, std::string ("el.") + names[k + 2], planetElements (k, d));

    out.push_back ({ "kepler.a", solveKepler (123.4, 0.2) });
    out.push_back ({ "kepler.b", solveKepler (-10.0, 0.0549) });
    out.push_back ({ "dayNumber", dayNumber (utcMs (1987, 6, 15, 21, 30, 15, 250)) });

    const std::int64_t moments[] { utcMs (1911, 11, 11, 11), utcMs (1987, 6, 15, 21, 30), utcMs (2077, 2, 3, 4, 5) };
    for (int m = 0; m < 3; ++m)
    {
        AstroState s;
        computePlanetPositions (dayNumber (moments[m]), s);
        const std::string prefix = "pos" + std::to_string (m) + ".";
        for (int b = 0; b < 9; ++b)
        {
            out.push_back ({ prefix + names[b] + ".lon", s.eclLongDeg[b] });
            out.push_back ({ prefix + names[b] + ".lat", s.eclLatDeg[b] });
        }
        out.push_back ({ prefix + "moonPhase", s.moonPhase });
    }

    AstroState sky;
    sky.skyTimeUtcMs = utcMs (1987, 6, 15, 21, 30);
    sky.latitude = -33.9249;
    sky.longitude = 18.4241;
    sky.bodyOffsetDeg[3] = 12.5;
    computeSky (sky);
    out.push_back ({ "sky.ascendant", sky.ascendantDeg });
    for (int b = 0; b < 9; ++b)
    {
        out.push_back ({ std::string ("sky.altitude.") + names[b], sky.altitudeDeg[b] });
        out.push_back ({ std::string ("sky.house.") + names[b], sky.house[b] });
        out.push_back ({ std::string ("sky.retrograde.") + names[b], sky.retrograde[b] ? 1.0 : 0.0 });
    }
    out.push_back ({ "sky.moonPhase", sky.moonPhase });
    out.push_back ({ "sky.tide", sky.tide });
    out.push_back ({ "sky.fieldIntensity", sky.fieldIntensity });
    out.push_back ({ "sky.fieldDeclination", sky.fieldDeclination });
    out.push_back ({ "sky.harmony", sky.harmonyIndex });
    out.push_back ({ "sky.tension", sky.tensionIndex });
    out.push_back ({ "sky.aspectCount", sky.aspects.size() });

    SkyModRecord rec;
    double details[18];
    computeBodyBrightness (rec, sky, details);
    for (int b = 0; b < 9; ++b)
    {
        out.push_back ({ std::string ("mod.magnitude.") + names[b], details[b] });
        out.push_back ({ std::string ("mod.distance.") + names[b], details[9 + b] });
        out.push_back ({ std::string ("mod.gain.") + names[b], rec.brightnessGain[b] });
        out.push_back ({ std::string ("mod.phase.") + names[b], rec.orbitPhase[b] });
        out.push_back ({ std::string ("mod.elevation.") + names[b], rec.elevation[b] });
    }
    out.push_back ({ "mod.frameRotation", rec.frameRotation });

    // The time seeker's exact answers: a few steps (the Moon), the stepping
    // alone (Mercury in its loop), two scans (Saturn) and all six scans ending
    // more than a degree away (Mercury). Offsets from the start, in ms.
    struct Seek { int body; double target; std::int64_t start; };
    const Seek seeks[] { { 1, 10.0, utcMs (2024, 4, 8, 18, 17) }, { 2, 300.0, utcMs (2021, 2, 10) },
                         { 6, 0.0, utcMs (1987, 6, 15, 21, 30) }, { 2, 30.0, utcMs (2024, 1, 1) } };
    for (int n = 0; n < 4; ++n)
    {
        bool found = false;
        const auto t = findTimeOfLongitude (seeks[n].body, seeks[n].target, seeks[n].start, found);
        out.push_back ({ "seek" + std::to_string (n) + ".offsetMs", (double) (t - seeks[n].start) });
        out.push_back ({ "seek" + std::to_string (n) + ".found", found ? 1.0 : 0.0 });
    }

    double declination = 0.0, subsolar = 0.0;
    sunDeclinationAndHourAngle (utcMs (1987, 6, 15, 21, 30), declination, subsolar);
    out.push_back ({ "sun.declination", declination });
    out.push_back ({ "sun.subsolarLongitude", subsolar });

    struct Place { double lat, lon, year; };
    const Place places[] { { 64.1, -21.9, 2022.5 }, { -45.0, 170.0, 1990.0 }, { 19.4, -99.1, 2024.0 } };
    for (int p = 0; p < 3; ++p)
    {
        const auto f = computeMagneticField (places[p].lat, places[p].lon, places[p].year);
        const std::string prefix = "field" + std::to_string (p) + ".";
        out.push_back ({ prefix + "intensity", f.intensityMicroTesla });
        out.push_back ({ prefix + "declination", f.declinationDeg });
        out.push_back ({ prefix + "inclination", f.inclinationDeg });
    }
    return out;
}
}

TEST (GoldenValues, ModelReproducesItsRecordedValues)
{
    std::map<std::string, double> golden;
    {
        std::ifstream in (MERIDANE_SOURCE_DIR "/tests/sky/golden_values.csv");
        std::string line;
        std::getline (in, line);
        while (std::getline (in, line))
        {
            const auto comma = line.find (',');
            if (comma != std::string::npos)
                golden[line.substr (0, comma)] = std::stod (line.substr (comma + 1));
        }
    }

    const auto values = collectValues();
    EXPECT_EQ (golden.size(), values.size());
    for (const auto& [name, value] : values)
    {
        const auto it = golden.find (name);
        if (it == golden.end())
        {
            ADD_FAILURE() << "no recorded value for " << name << "," << std::setprecision (17) << value;
            continue;
        }
        // Room only for the last bits of a different maths library.
        EXPECT_NEAR (value, it->second, 1e-9 * std::max (1.0, std::abs (it->second))) << name;
    }
}
