#pragma once

#include <cstdint>

// What the three effect units read for one block. Built from scratch on the
// audio thread in every block.
struct FxSettings
{
    bool delayOn = true;
    float delayTimeL = 0.35f;       // s
    float delayTimeR = 0.5f;        // s
    float delayFeedback = 0.35f;
    float delayTone = 4000.0f;      // Hz
    float delayMix = 0.22f;
    float delayCross = 0.0f;
    float delayWow = 0.1f;
    bool reverbOn = true;
    float reverbSize = 0.5f;
    float reverbMix = 0.2f;
    float reverbPredelay = 0.02f;   // s
    float reverbTone = 0.5f;
    int32_t reverbMode = 0;         // 0 Plate, 1 Cavity
    float skySunHeight = 0.5f;      // the sky's shaping of the reverbs
    float skyActivity = 0.0f;
    float skyTwilight = 0.0f;
};
