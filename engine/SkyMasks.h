#pragma once

#include <atomic>

// The processor's two sky masks, plain 32-bit values written by the message
// thread and read by the audio thread once per block where a step needs them.
//
// Feed mask: one bit per group of sky signals (the SkyFeedGroup values,
// "SUN", "SKY", "WX", "EARTH", "QUAKE"); a clear bit puts the group's neutral
// values in place of its signals. Lock mask: a set bit keeps the sky drive
// away from a group of targets.
enum SkyLockGroup : int
{
    skyLockCutoff     = 1,      // "cut": cutoff
    skyLockResonance  = 2,      // "res": resonance
    skyLockEnvelope   = 4,      // "env": filter envelope amount
    skyLockDrift      = 8,      // "drf": drift pitch and drift cutoff
    skyLockDetune     = 16,     // "det": oscillator 2 fine
    skyLockBlend      = 32,     // "bln": oscillator 2 level
    skyLockPulseWidth = 64,     // "pw": both pulse widths
    skyLockDelay      = 128,    // "dly": delay feedback, mix and both times
    skyLockReverb     = 256,    // "rev": reverb mix and size, the reverbs' sky values
    skyLockDrums      = 512     // "drm": the drum push
};

constexpr int numSkyFeedBits = 5;
constexpr int numSkyLockBits = 10;

// "SUN", "SKY", "WX", "EARTH", "QUAKE" for bits 0..4, "?" otherwise.
const char* skyFeedName (int bit) noexcept;

// "cut", "res", "env", "drf", "det", "bln", "pw", "dly", "rev", "drm" for
// bits 0..9, "?" otherwise.
const char* skyLockName (int bit) noexcept;

// Whether bit number `bit` of a mask is clear: the feed is off, or the group
// is free for the sky drive. Bits outside 0..31 count as clear.
constexpr bool isSkyMaskBitClear (int mask, int bit) noexcept
{
    return bit < 0 || bit > 31 || (((unsigned) mask >> bit) & 1u) == 0;
}

// The value a mask holds now, for one block's steps or one view's refresh.
inline int copySkyMask (const std::atomic<int>& mask) noexcept
{
    return mask.load (std::memory_order_relaxed);
}
