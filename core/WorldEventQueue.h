#pragma once

#include <atomic>
#include <cstdint>

// Earthquake events on their way to the audio thread: 32 slots, each a
// countdown in samples until the event sounds (negative: the slot is free)
// and the quake's magnitude.
//
// One writer (the message thread) fills free slots, storing the magnitude
// before the countdown; the audio thread counts the countdowns down, reads
// the magnitude of one that has run out and frees its slot by setting the
// countdown to -1. A reader that sees a countdown of 0 or more therefore finds
// its magnitude, and the two threads never write the same field of a slot at
// the same time: the writer touches only free slots, the audio thread only
// busy ones.
struct WorldEventQueue
{
    static constexpr int numSlots = 32;

    // The longest delay an event may wait, in seconds.
    static constexpr float longestDelaySeconds = 30.0f;

    struct Slot
    {
        std::atomic<int64_t> countdown { -1 };
        std::atomic<float> magnitude { 0.0f };
    };

    // Writer thread: puts an event into the first free slot, its delay limited
    // to 0..30 s and converted at the sample rate (truncated). A delay that is
    // not a number counts as 0. Returns false, queuing nothing, when every
    // slot is busy or the magnitude is not a finite number.
    bool post (float magnitude, float delaySeconds, double sampleRate) noexcept;

    Slot slots[numSlots];
};
