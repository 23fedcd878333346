#pragma once

#include "world/SkyFeatures.h"

// The 22 sky signals at their neutral values, the ones a switched-off feed
// leaves; a test changes a few from there.
struct NeutralSky
{
    float values[numSkySignals];

    NeutralSky()
    {
        for (int i = 0; i < numSkySignals; ++i)
            values[i] = getSkySignalNeutral (i);
    }

    NeutralSky& with (int index, float value)
    {
        values[index] = value;
        return *this;
    }
};
