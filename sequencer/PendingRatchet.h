#pragma once

#include <cstdint>

// A ratchet repeat that is due in a later block.
struct PendingRatchet
{
    int32_t note = 36;              // drum note
    float velocity = 0.5f;          // 0..1
    int32_t samplesUntilDue = 0;    // counted from the start of the next block
};
