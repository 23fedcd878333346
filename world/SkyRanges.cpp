#include "world/SkyRanges.h"

#include "world/AstroEngine.h"
#include "world/AstroState.h"

#include <algorithm>
#include <cmath>

namespace
{
// x brought into [0, 360), however large: the remainder of a double division
// is exact, where x - floor (x / 360) * 360 loses the degrees of a huge x. A
// value already there stays to the last bit.
double wrapped360 (double x) noexcept
{
    if (x >= 0.0 && x < 360.0)
        return x;

    const double r = std::fmod (x, 360.0);
    const double w = r < 0.0 ? r + 360.0 : r;
    return w >= 360.0 ? 0.0 : w;
}

// x brought into (-180, 180]; a value already in [-180, 180] stays to the
// last bit (the map's western edge is -180).
double wrapped180 (double x) noexcept
{
    if (x >= -180.0 && x <= 180.0)
        return x;

    const double w = wrapped360 (x);
    return w > 180.0 ? w - 360.0 : w;
}

double finiteOr (double x, double fallback) noexcept
{
    return std::isfinite (x) ? x : fallback;
}

// The record's defaults, made once.
const AstroState& defaultSky()
{
    static const AstroState defaults;
    return defaults;
}

float heldUnit (float x, float fallback) noexcept
{
    return std::isfinite (x) ? std::clamp (x, 0.0f, 1.0f) : fallback;
}
} // namespace

double SkyRanges::heldLatitude (double degrees)
{
    return std::isfinite (degrees) ? std::clamp (degrees, -90.0, 90.0) : defaultSky().latitude;
}

double SkyRanges::heldLongitude (double degrees)
{
    return std::isfinite (degrees) ? wrapped180 (degrees) : defaultSky().longitude;
}

std::int64_t SkyRanges::heldMoment (std::int64_t utcMs) noexcept
{
    return std::clamp (utcMs, earliestMomentMs, latestMomentMs);
}

void SkyRanges::holdSky (AstroState& sky)
{
    const auto& defaults = defaultSky();

    sky.latitude = heldLatitude (sky.latitude);
    sky.longitude = heldLongitude (sky.longitude);
    if (const auto held = heldMoment (sky.skyTimeUtcMs); held != sky.skyTimeUtcMs)
    {
        juce::Logger::writeToLog ("Sky: the moment " + juce::String (sky.skyTimeUtcMs) + " ms lies outside the years -8000 to 8000 "
                                  "the sky is worked out for, and is held to " + AstroEngine::formatMoment (held) + " UTC");
        sky.skyTimeUtcMs = held;
    }

    for (int b = 0; b < AstroState::numBodies; ++b)
    {
        sky.bodyOffsetDeg[b] = wrapped180 (finiteOr (sky.bodyOffsetDeg[b], 0.0));
        sky.naturalLongDeg[b] = wrapped360 (finiteOr (sky.naturalLongDeg[b], 0.0));
        sky.eclLatDeg[b] = std::clamp (finiteOr (sky.eclLatDeg[b], 0.0), -90.0, 90.0);
    }

    sky.seismicity = heldUnit (sky.seismicity, defaults.seismicity);
    sky.rainHere = heldUnit (sky.rainHere, defaults.rainHere);
    sky.quakeRumble = heldUnit (sky.quakeRumble, defaults.quakeRumble);
    sky.quakeRumbleBright = heldUnit (sky.quakeRumbleBright, defaults.quakeRumbleBright);
}
