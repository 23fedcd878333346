/*
 * Maps bit numbers to short labels; the number is the array index, so both arrays must keep the
 * order of the mask bits.
 */
#include "engine/SkyMasks.h"

namespace
{
const char* const feedNames[numSkyFeedBits] { "SUN", "SKY", "WX", "EARTH", "QUAKE" };
const char* const lockNames[numSkyLockBits] { "cut", "res", "env", "drf", "det", "bln", "pw", "dly", "rev", "drm" };
} // namespace

const char* skyFeedName (int bit) noexcept
{
    return bit >= 0 && bit < numSkyFeedBits ? feedNames[bit] : "?";
}

const char* skyLockName (int bit) noexcept
{
    return bit >= 0 && bit < numSkyLockBits ? lockNames[bit] : "?";
}
