#pragma once

#include "engine/BlockModOffsets.h"
#include "engine/DrumParams.h"
#include "engine/FxSettings.h"
#include "engine/VoiceSettings.h"
#include "world/SkyFeatures.h"

class CorvaneProcessor;

// The per-block settings records as the render path builds them from the
// cached parameter values, the masks and the sky. Everything here runs on the
// audio thread and allocates nothing.
namespace BlockSettings
{
// The voice record from the parameters alone: choices truncated, whole-number
// values rounded half away from zero, the sky modulation record copied, every
// block-step field at its default.
void buildVoiceSettings (const CorvaneProcessor&, VoiceSettings& out) noexcept;

// The effect record from the parameters: the delay and reverb fields, the
// reverb mode and the sky values at their defaults.
void buildFxSettings (const CorvaneProcessor&, FxSettings& out) noexcept;

// The effect record from the parameters and these sky signals (ramped or
// published, feed-masked), as a block has it before the modulation: the
// sky drive's share, the reverb mode and the reverb's sky values. The
// tail the host is told before any block comes is worked out from it.
void buildSkyFxSettings (const CorvaneProcessor&, const float (&signals)[numSkySignals], FxSettings& out) noexcept;

// The block steps between the build and the modulation, in order: pulse depth,
// sky drive, reverb mode, reverb sky values, MPE amounts, chord, sun amount
// and the flare counter. The signals are the block's ramped, feed-masked ones.
void applyBlockSteps (CorvaneProcessor&, const float (&signals)[numSkySignals], VoiceSettings&, FxSettings&) noexcept;

// The drum kits' record: the "drum_*" parameters with the matrix offsets and
// the sky's push (by "Sky Amount", unless the lock mask keeps the drums).
void buildDrumParams (const CorvaneProcessor&, const float (&signals)[numSkySignals], const BlockModOffsets&, DrumParams& out) noexcept;

// The pieces of the block steps, for the tests.
float skyPulseDepth (float pulseDepth, const float (&signals)[numSkySignals]) noexcept;
void setFxSkyValues (FxSettings&, const float (&signals)[numSkySignals], float influence, int feedMask, int lockMask) noexcept;
void setChord (VoiceSettings&, float chordMode, float chordStrum, float harmony, float tension) noexcept;
float skySunAmount (const float (&signals)[numSkySignals]) noexcept;
} // namespace BlockSettings
