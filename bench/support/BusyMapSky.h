#pragma once

#include <cmath>
#include <cstdint>

#include <juce_gui_basics/juce_gui_basics.h>

#include "world/QuakeList.h"
#include "world/RainMap.h"

// What the map strip's benchmarks draw over a busy sky: rain frames like the
// service's (scattered bands of colour on a clear ground) and a day's quakes.
namespace busymapsky
{
inline juce::Image rainFrame()
{
    juce::Image frame (juce::Image::ARGB, 512, 512, true, juce::SoftwareImageType());
    juce::Random random (7);

    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
        {
            const float band = std::sin ((float) x * 0.05f + (float) y * 0.013f) * std::cos ((float) y * 0.041f);

            if (band > 0.55f)
                frame.setPixelAt (x, y, juce::Colour::fromHSV (0.55f - 0.5f * band, 0.9f, 0.9f, 0.6f + 0.4f * random.nextFloat()));
        }

    return frame;
}

inline RainMap rainOfThreeFrames()
{
    RainMap rain;
    rain.valid = true;
    rain.frames = { rainFrame(), rainFrame(), rainFrame() };
    rain.frameTimesMs = { 0, 1, 2 };
    return rain;
}

// Sixty quakes over the world, their times spread over the day before now;
// or, for pictures that must not change with the time they are drawn at,
// each at the same offset from now (a day ahead shows them unfaded, two
// days back at their faintest).
inline QuakeList quakesOfADay (std::int64_t now, bool spread = true, std::int64_t offsetMs = 0)
{
    juce::Random random (3);
    QuakeList quakes;
    quakes.valid = true;

    for (int i = 0; i < 60; ++i)
    {
        const double latitude = random.nextDouble() * 140.0 - 70.0, longitude = random.nextDouble() * 360.0 - 180.0;
        const float magnitude = 2.5f + 5.0f * random.nextFloat();
        quakes.quakes.push_back ({ latitude, longitude, magnitude, spread ? now - random.nextInt (86400000) : now + offsetMs });
    }

    return quakes;
}
} // namespace busymapsky
