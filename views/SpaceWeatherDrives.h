#pragma once

#include <array>

#include "world/AstroState.h"

// What the sky wheel's animated layer takes from the space weather, each
// 0..1 (0 where the feed value is missing): the solar wind's speed (the
// corona, the wind rings, the particles' speed), its density (how many
// particles), the K index (the aurora, the particles' jitter), the X-ray
// flux (the flare ring) and the sunspot number (the sun's activity). Plain
// values worked out from a sky; nothing is kept.
struct SpaceWeatherDrives
{
    float wind = 0.0f;      // solar-wind speed
    float density = 0.0f;   // solar-wind density
    float kp = 0.0f;        // planetary K index
    float flare = 0.0f;     // X-ray flux
    float sunspots = 0.0f;  // sunspot number

    static SpaceWeatherDrives of (const AstroState&);

    // How far the particles' colour leans to the warm ink: the field's
    // southward turn (Bz below 0), 0..1.
    static float tintOf (const AstroState&);

    // The drives and the tint of a sky: what the animated layer draws from
    // the sky besides the clock.
    static std::array<float, 6> animationInputs (const AstroState&);

    // A value held to 0..1; a missing (not finite) value counts as none.
    static float unit (float v);
};
