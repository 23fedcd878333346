#pragma once

#include <cstdint>
#include <limits>

struct LoopLayer;

// The tail of a completed loop, captured past its end and then folded into
// its start (audio thread only).
struct TailFoldState
{
    LoopLayer* layer = nullptr;                                 // the layer whose tail this is
    int32_t count = 0;                                          // tail samples captured
    int32_t capacity = 0;                                       // tail samples wanted
    int32_t source = 0;                                         // the layer's source
    int64_t endPosition = std::numeric_limits<int64_t>::max();  // transport position that ends the window early
    int32_t fadeLength = 0;
    int32_t foldPosition = -1;                                  // -1 while capturing, else the next sample to fold
};
