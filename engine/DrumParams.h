#pragma once

#include "engine/BlockModOffsets.h"
#include "world/SkyFeatures.h"

// The drum kits' settings for one block, from the "drum_*" parameters (each
// field's default is its parameter's).
struct DrumParams
{
    float level = 0.9f;         // gain after the crusher, 0..2
    float tune = 0.0f;          // semitones on every pitch
    float decay = 1.0f;         // factor on every decay time
    float tone = 6000.0f;       // Hz, the bus low-pass corner
    float kickPitch = 44.0f;    // Hz, where the kick's sweep ends
    float punch = 0.6f;         // 0..1
    float click = 0.3f;         // 0..1
    float snareBody = 185.0f;   // Hz
    float snap = 0.65f;         // 0..1
    float hatTone = 6500.0f;    // Hz, the closed hat's noise corner
    float drive = 0.35f;        // 0..1
    float crush = 0.0f;         // 0..1
    float wobble = 0.25f;       // 0..1
    float width = 0.35f;        // 0..1

    // The block's record from the parameter values: the matrix offsets on
    // tone, drive, crush and wobble, then the sky's push by "Sky Amount"
    // (none while the lock mask holds "drm" or the amount is at most 0.001). The
    // signals are the block's ramped, feed-masked ones.
    static DrumParams forBlock (const DrumParams& fromParameters, const BlockModOffsets& offsets,
                                const float (&signals)[numSkySignals], float influence, int lockMask) noexcept;
};
