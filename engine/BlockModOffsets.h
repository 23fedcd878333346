#pragma once

// What the modulation matrix adds, for one block, to settings outside the
// voice and effect records. All 0 at the start of every block.
struct BlockModOffsets
{
    float delayTime = 0.0f;     // s, added to both delay times after the tempo sync
    float drumDrive = 0.0f;
    float drumCrush = 0.0f;
    float drumWobble = 0.0f;
    float drumTone = 0.0f;      // octaves
    float rainLevel = 0.0f;
    float stormLevel = 0.0f;
    float quakeLevel = 0.0f;
    float auxLevel = 0.0f;
};
