#pragma once

#include "engine/BodyTone.h"

#include <cstdint>

// One body of a sounding constellation voice: its partials' phases at the
// voice's pitch for that body, and its noise.
struct BodyPartials
{
    float phases[BodyTone::numPartials] {};    // cycles
    float inc = 0.0f;                           // fundamental cycles per sample
    float noise = 0.0f;                         // amount
    int32_t count = 0;                          // partials in use, 0..6
    const BodyTone* entry = &bodyToneTable[0];
    float noiseState = 0.0f;
};
