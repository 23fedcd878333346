#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include <juce_gui_basics/juce_gui_basics.h>

#include "views/SkyWheel.h"
#include "world/AstroState.h"

// Skies, partials and waveforms the wheel's tests hand in, and painting at a
// chosen display scale.
namespace wheelfixtures
{

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Milliseconds since 1970 of a UTC civil time (proleptic Gregorian).
inline std::int64_t utcMs (int year, int month, int day, int hour = 0, int minute = 0)
{
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + doe - 719468;
    return ((days * 24 + hour) * 60 + minute) * 60000;
}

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

// Paints the wheel (and its children) as the screen would at a display
// scale: an image of scale times the component's size under that transform.
inline juce::Image paintAtScale (juce::Component& component, int scale)
{
    juce::Image image (juce::Image::ARGB, component.getWidth() * scale, component.getHeight() * scale, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    component.paintEntireComponent (g, false);
    return image;
}

} // namespace wheelfixtures
