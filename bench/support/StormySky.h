#pragma once

#include <cstdint>

#include "world/AstroState.h"
#include "world/SkyDerivations.h"

// The sky the wheel's benchmarks draw: a stormy night over the far north, so
// that every part of the animated layer shows (aurora, a full wind of
// particles, corona and flare ring), clouds, and Mars bent out of its place.
// A number of days on moves the chart alone.
inline AstroState stormySky (int daysOn = 0)
{
    AstroState sky;
    sky.skyTimeUtcMs = 1067407200000LL + (std::int64_t) daysOn * 86400000LL; // 2003-10-29 06:00 UTC
    sky.latitude = 69.65;
    sky.longitude = 18.96;
    sky.bodyOffsetDeg[4] = 40.0;
    computeSky (sky);
    sky.solarWindSpeed = 1500.0f;
    sky.solarWindDensity = 30.0f;
    sky.bz = -25.0f;
    sky.kp = 9.0f;
    sky.sunspotNumber = 150.0f;
    sky.xrayFluxLong = 1e-3f;
    sky.cloudCover = 40.0f;
    return sky;
}
