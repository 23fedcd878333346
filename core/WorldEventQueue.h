#pragma once

#include <atomic>
#include <cstdint>

// Earthquake events on their way to the audio thread: a countdown in samples
// (negative: the slot is free) and the quake's magnitude per slot.
struct WorldEventQueue
{
    static constexpr int numSlots = 32;

    struct Slot
    {
        std::atomic<int64_t> countdown { -1 };
        std::atomic<float> magnitude { 0.0f };
    };

    Slot slots[numSlots];
};
