#pragma once

#include <cstdint>

// One oscillator's share of a block's voice settings.
struct OscillatorSettings
{
    enum Wave : int32_t { saw = 0, sine = 1, pulse = 2, sky = 3, helio = 4, orbit = 5 };

    int32_t wave = saw;
    int32_t octave = 0;
    int32_t semitones = 0;
    float fine = 0.0f;          // cents
    float level = 0.8f;
    float pulseWidth = 0.5f;
};
