/*
 * Scales raw sky readings to 0..1 by fixed ranges, each passing through unit, so a missing one
 * gives 0.
 */
#include "views/SpaceWeatherDrives.h"

#include <cmath>

#include <juce_core/juce_core.h>

float SpaceWeatherDrives::unit (float v)
{
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

SpaceWeatherDrives SpaceWeatherDrives::of (const AstroState& s)
{
    SpaceWeatherDrives dr;
    dr.wind = unit ((s.solarWindSpeed - 250.0f) / 550.0f);
    dr.density = unit (s.solarWindDensity / 20.0f);
    dr.kp = unit (s.kp / 9.0f);
    dr.sunspots = unit (s.sunspotNumber / 250.0f);

    // The floor keeps log10 finite; 1e-9 gives -0.25, which unit holds to 0.
    const float flux = std::isfinite (s.xrayFluxLong) ? juce::jmax (s.xrayFluxLong, 1.0e-9f) : 1.0e-9f;
    // A flux of 1e-6 gives (-6 + 8) * 0.25 = 0.5.
    dr.flare = unit ((std::log10 (flux) + 8.0f) * 0.25f);
    return dr;
}

float SpaceWeatherDrives::tintOf (const AstroState& s)
{
    return unit (-s.bz / 20.0f);
}

std::array<float, 6> SpaceWeatherDrives::animationInputs (const AstroState& s)
{
    const auto dr = of (s);
    return { dr.wind, dr.density, dr.kp, dr.flare, dr.sunspots, tintOf (s) };
}
