/*
 * Pins the geomagnetic model at known places, at its input limits and over a grid of the globe,
 * then checks the conversion from milliseconds to field years. Latitude, longitude and year go
 * into computeMagneticField, and the tests read back intensity, declination and inclination. No
 * test depends on another.
 */
#include "world/GeomagneticField.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (GeomagneticField, KnownPlaces)
{
    struct Case { double lat, lon, year, intensity, declination, inclination; };
    const Case cases[] {
        { 51.4779, 0.0, 2024.0, 47.9, 1.4, 60.7 },   // Greenwich
        { 0.0, 0.0, 2020.0, 25.0, -7.9, -12.0 },     // Gulf of Guinea, weak field of the South Atlantic side
    };
    for (const auto& c : cases)
    {
        const auto f = computeMagneticField (c.lat, c.lon, c.year);
        // The table is given to one decimal, so 0.05 is half a unit of its last digit.
        EXPECT_NEAR (f.intensityMicroTesla, c.intensity, 0.05) << c.lat << "," << c.lon;
        EXPECT_NEAR (f.declinationDeg, c.declination, 0.05) << c.lat << "," << c.lon;
        EXPECT_NEAR (f.inclinationDeg, c.inclination, 0.05) << c.lat << "," << c.lon;
    }
}

TEST (GeomagneticField, ClampsLatitudeAndYear)
{
    struct Pair { double lat1, lat2, year1, year2; };
    const Pair pairs[] {
        { 90.0, 89.9, 2024.0, 2024.0 },
        { -90.0, -89.9, 2024.0, 2024.0 },
        { 40.0, 40.0, 2150.0, 2120.0 },
        { -33.0, -33.0, 1800.0, 1920.0 },
    };
    for (const auto& p : pairs)
    {
        const auto a = computeMagneticField (p.lat1, 17.0, p.year1);
        const auto b = computeMagneticField (p.lat2, 17.0, p.year2);
        // Exact equality, since clamped inputs must run the same calculation: latitude 90 has to
        // give just what 89.9 gives, and 2150 what 2120 gives.
        EXPECT_EQ (a.intensityMicroTesla, b.intensityMicroTesla);
        EXPECT_EQ (a.declinationDeg, b.declinationDeg);
        EXPECT_EQ (a.inclinationDeg, b.inclinationDeg);
    }
}

TEST (GeomagneticField, PlausibleOverTheWholeGlobe)
{
    // Both steps are exact in binary, so the loops land on the poles and on both sides of the 180
    // degree meridian: 73 by 73 points.
    for (double lat = -90.0; lat <= 90.0; lat += 2.5)
    {
        for (double lon = -180.0; lon <= 180.0; lon += 5.0)
        {
            const auto f = computeMagneticField (lat, lon, 2024.0);
            EXPECT_GT (f.intensityMicroTesla, 21.5f) << lat << "," << lon;
            EXPECT_LT (f.intensityMicroTesla, 68.0f) << lat << "," << lon;
            // Declination is half open: 180 may occur, -180 may not.
            EXPECT_GT (f.declinationDeg, -180.0f);
            EXPECT_LE (f.declinationDeg, 180.0f);
            EXPECT_GE (f.inclinationDeg, -90.0f);
            EXPECT_LE (f.inclinationDeg, 90.0f);
        }
    }
    // Field lines point down in the north and up in the south.
    EXPECT_GT (computeMagneticField (60.0, 10.0, 2024.0).inclinationDeg, 45.0f);
    EXPECT_LT (computeMagneticField (-60.0, 10.0, 2024.0).inclinationDeg, -45.0f);
}

TEST (GeomagneticField, YearsBefore2020RunTheSecularVariationBackwards)
{
    // Declination at Greenwich has been turning east by about 0.2 degrees a
    // year; run backwards it was west of north before 2017.
    EXPECT_LT (computeMagneticField (51.4779, 0.0, 2010.0).declinationDeg, 0.0f);
    EXPECT_GT (computeMagneticField (51.4779, 0.0, 2020.0).declinationDeg, 0.0f);
    // 1900 is held at the early limit, so it equals 1920 exactly.
    EXPECT_EQ (computeMagneticField (51.4779, 0.0, 1900.0).declinationDeg,
               computeMagneticField (51.4779, 0.0, 1920.0).declinationDeg);
}

TEST (GeomagneticField, YearOfAMoment)
{
    EXPECT_DOUBLE_EQ (fieldYearOf (0), 1970.0);
    // A field year is 365.25 days, so 2024.0 falls at noon on 1 January 2024, not at midnight.
    EXPECT_DOUBLE_EQ (fieldYearOf (31557600000LL * 54), 2024.0);
    EXPECT_DOUBLE_EQ (fieldYearOf (-31557600000LL), 1969.0);
}
