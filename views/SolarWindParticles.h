#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "views/SpaceWeatherDrives.h"
#include "views/WheelGeometry.h"

// The solar wind over the sky wheel: faint dots that leave the Sun's place
// on the body circle, up to four a tick while fewer fly than the wind's
// density asks for (20 to 140), each in a random direction at the wind's
// speed, jittered by the K index, turning slowly about the centre, fading
// over a life of 1.5 to 3.5 s and gone past 20 px outside the wheel. The
// list is reserved once and never grows past its room. It keeps only the
// particles and its random numbers, and draws into the Graphics given.
class SolarWindParticles
{
public:
    struct WindParticle
    {
        float x = 0.0f, y = 0.0f;   // pixels
        float vx = 0.0f, vy = 0.0f; // pixels per tick
        float age = 0.0f, life = 0.0f; // seconds
    };

    static constexpr int room = 160;

    SolarWindParticles();

    // One tick of the wind over a wheel of the geometry: new particles from
    // the spawn point (none where it is not a point), then every one aged and
    // moved, and those gone removed (order kept).
    void move (const WheelGeometry&, juce::Point<float> spawn, const SpaceWeatherDrives&);

    // Each particle a dot of diameter 1.6 in the colour, faded with its age;
    // only those within the clip are drawn, each within its own few pixels.
    void draw (juce::Graphics&, juce::Colour) const;

    // Seeds the random numbers the wind is drawn with.
    void seed (juce::int64 seed) { random.setSeed (seed); }

    const std::vector<WindParticle>& get() const noexcept { return particles; }

private:
    std::vector<WindParticle> particles;
    juce::Random random;
};
