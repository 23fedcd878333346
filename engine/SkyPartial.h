#pragma once

#include <array>
#include <cstdint>

struct AstroState;

// One sine partial of the "Sky" wave: a whole number of cycles per table
// period, a level (0..1 once normalised), a starting phase in radians and a
// stereo position from -1 (left) to +1 (right).
struct SkyPartial
{
    int32_t harmonic = 1;
    float level = 0.0f;
    float phase = 0.0f;
    float pan = 0.0f;
};

// One partial per body, in the body order Sun, Moon, Mercury, Venus, Mars,
// Jupiter, Saturn, Uranus, Neptune.
constexpr int numSkyPartials = 9;
using SkyPartials = std::array<SkyPartial, numSkyPartials>;

// The harmonic a body plays in the sky wave; a body below 0 counts as 0 and
// above 8 as 8.
int bodyHarmonic (int body) noexcept;

// The nine partials of a sky: each body's height above the horizon, its
// aspects and its house make it louder; a higher harmonic makes it quieter,
// less so when the Sun has many spots. Longitude sets the starting phase (half
// a turn further while retrograde) and, against the ascendant, the stereo
// position. The loudest partial comes out at level 1. Pure, allocation-free,
// any thread; numbers that are not finite (a damaged stored sky) count as
// neutral values, so the result is always finite.
SkyPartials skyToPartials (const AstroState& state) noexcept;
