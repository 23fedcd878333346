#include "engine/SkyDrive.h"

void applyFeedMask (float (&signals)[numSkySignals], int feedMask) noexcept
{
    for (int i = 0; i < numSkySignals; ++i)
        if ((feedMask & getSkySignalGroup (i)) == 0)
            signals[i] = getSkySignalNeutral (i);
}

void applySkyDrive (const float (&)[numSkySignals], float, int, VoiceSettings&, FxSettings&) noexcept {}
