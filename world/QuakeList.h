#pragma once

#include "world/QuakeRecord.h"

#include <vector>

// The engine's latest quake answer: at most 60 records, largest magnitude
// first, and the global activity 0..1 over every quake of the answer. Not
// valid until a feed answer with a "features" array was read.
struct QuakeList
{
    bool valid = false;
    std::vector<QuakeRecord> quakes;
    float activity = 0.0f;
};
