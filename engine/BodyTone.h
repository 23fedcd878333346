#pragma once

#include <cstdint>

// How one body sounds in a constellation voice: a small additive tone in its
// own octave with its own envelope times, Neptune with a breath of noise.
struct BodyTone
{
    static constexpr int numPartials = 6;

    int32_t octave;                     // octaves from the played note
    float partialLevels[numPartials];   // partials 1..6
    float attack;                       // s
    float release;                      // s
    float noise;                        // amount of smoothed noise
};

// The nine bodies' tones, in body order (Sun, Moon, Mercury .. Neptune).
extern const BodyTone bodyToneTable[9];
