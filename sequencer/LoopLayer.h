#pragma once

#include <cstdint>

// One loop recording. Stand-in until the loop recorder is built: only what
// the render path reads of a layer.
struct LoopLayer
{
    int32_t source = 0;         // 0 drums only, 1 synth only, 2 full mix, 3 synth and drums
    int32_t sequenceSteps = 0;  // sixteenth steps of a pattern render, 0 for a played loop
};
