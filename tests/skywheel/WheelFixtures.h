#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/sky/SkyFixtures.h"
#include "views/SkyWheel.h"
#include "world/AstroState.h"

// Skies, partials and waveforms the wheel's tests hand in.
namespace wheelfixtures
{

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// The nine bodies 32 degrees apart from 320 degrees on, all above the
// horizon, no aspects and no space weather: every body stands clear of the
// others and of the time label (which covers the bottom of the body circle
// on a small wheel).
inline AstroState spreadSky()
{
    AstroState sky;
    sky.skyTimeUtcMs = utcMs (2024, 3, 20, 14, 5);

    for (int i = 0; i < AstroState::numBodies; ++i)
    {
        sky.eclLongDeg[i] = std::fmod (320.0 + 32.0 * i, 360.0);
        sky.naturalLongDeg[i] = sky.eclLongDeg[i];
        sky.altitudeDeg[i] = 20.0;
        sky.house[i] = 1 + i;
    }

    sky.ascendantDeg = 250.0;
    return sky;
}

inline SkyPartials fullPartials()
{
    SkyPartials partials {};

    for (auto& p : partials)
        p.level = 1.0f;

    return partials;
}

inline SkyWheel::Waveform silentWaveform()
{
    SkyWheel::Waveform w {};
    return w;
}

} // namespace wheelfixtures
