#pragma once

#include "engine/FxSettings.h"
#include "engine/VoiceSettings.h"
#include "world/SkyFeatures.h"

#include <juce_core/juce_core.h>

// Replaces, for every feed group whose bit is clear in the sky feed mask, its
// signals by their neutral values.
void applyFeedMask (float (&signals)[numSkySignals], int feedMask) noexcept;

// Pushes synth and effect settings by the sky, scaled by "Sky Amount" (up to
// 2; nothing moves at 0 or below); a set bit of the lock mask (SkyLockGroup)
// keeps a group of targets away from the sky. The groups act in a fixed
// order: cutoff, envelope, drift, resonance, detune, blend, pulse width,
// delay, reverb. The drum push has its lock bit too, but acts on the drums.
void applySkyDrive (const float (&signals)[numSkySignals], float influence, int lockMask, VoiceSettings&, FxSettings&) noexcept;

// What the sky drive does to the four settings the views print, before the
// locks: cutoff shift in octaves, added resonance, added detune in cents and
// the drift factor (without the magnetic field's share).
struct SkyDriveReading
{
    float cutoffOctaves = 0.0f;
    float resonance = 0.0f;
    float detuneCents = 0.0f;
    float driftFactor = 1.0f;
};

SkyDriveReading computeSkyDrive (const float (&signals)[numSkySignals], float influence) noexcept;

// The one-line read-out of computeSkyDrive, e.g.
// "sky drive:  cutoff +0.6 oct   reso +1.2   det +9c   drift x1.4".
juce::String skyDriveReadout (const float (&signals)[numSkySignals], float influence);
