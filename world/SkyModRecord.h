#pragma once

// What the sky hands the orbit oscillator and the per-voice sky modulation:
// 28 floats, bodies in the order Sun, Moon, Mercury, Venus, Mars, Jupiter,
// Saturn, Uranus, Neptune. The processor publishes it through two slots and
// an index flip; the audio thread copies the active slot into each block's
// voice settings. The defaults are the values before the first sky.
struct SkyModRecord
{
    float orbitPhase[9] { 0, 0, 0, 0, 0, 0, 0, 0, 0 };         // fraction of a turn, 0 <= x < 1, offsets included
    float brightnessGain[9] { 1, 1, 1, 1, 1, 1, 1, 1, 1 };     // 0.25..4 times the body's brightness weight
    float elevation[9] { 1, 1, 1, 1, 1, 1, 1, 1, 1 };          // 0 below -6 degrees altitude, 1 above 24
    float frameRotation = 0.0f;                                 // the ascendant in radians, negated
};

static_assert (sizeof (SkyModRecord) == 28 * sizeof (float), "SkyModRecord is 28 plain floats");
