#pragma once

#include "engine/VoiceSettings.h"

#include <cstdint>

// The orbit wave's controls, as the oscillator and the orbit view read them:
// the tonic body (0..8, or 9 for the brightest), the frame (0 fixed to the
// stars, 1 turning with the year), the distance law's exponent (0..4), the
// softening (0..1), the eccentricity scale (0..3), octave folding, how much
// the live sky acts (0..1), the stereo width (0..1) and the nine body levels
// in body order (Sun first).
struct OrbitSettings
{
    int32_t tonic = 0;
    float frame = 1.0f;
    float law = 2.0f;
    float soften = 0.25f;
    float eccentricity = 1.0f;
    bool fold = false;
    float sky = 1.0f;
    float width = 1.0f;
    float levels[9] { 1, 1, 1, 1, 1, 1, 1, 1, 1 };
};

// The orbit fields of a block's voice settings.
inline OrbitSettings orbitSettingsOf (const VoiceSettings& s) noexcept
{
    OrbitSettings o;
    o.tonic = s.orbitTonic;
    o.frame = s.orbitFrame;
    o.law = s.orbitLaw;
    o.soften = s.orbitSoften;
    o.eccentricity = s.orbitEccentricity;
    o.fold = s.orbitFold;
    o.sky = s.orbitSky;
    o.width = s.orbitWidth;
    for (int i = 0; i < 9; ++i)
        o.levels[i] = s.orbitLevels[i];
    return o;
}
