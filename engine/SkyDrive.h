#pragma once

#include "engine/FxSettings.h"
#include "engine/VoiceSettings.h"
#include "world/SkyFeatures.h"

// Replaces, for every feed group whose bit is clear in the sky feed mask, its
// signals by their neutral values.
void applyFeedMask (float (&signals)[numSkySignals], int feedMask) noexcept;

// Pushes synth and effect settings by the sky, scaled by "Sky Amount"; a set
// bit of the lock mask keeps a group of targets away from the sky. Stand-in
// until the sky drive is built: it changes nothing.
void applySkyDrive (const float (&signals)[numSkySignals], float influence, int lockMask, VoiceSettings&, FxSettings&) noexcept;
