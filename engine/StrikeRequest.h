#pragma once

#include <atomic>
#include <cstdint>

// A lightning strike asked for by another thread (the editor's STRIKE
// button), taken by the audio thread in its next block. Every field is
// atomic: the writer stores distance, strength and bearing and sets the flag
// last; the audio thread reads the values of a flagged slot and clears the
// flag once the strike is on its way, which frees the slot for the writer.
struct StrikeRequest
{
    std::atomic<uint8_t> flag { 0 };        // 1 = pending
    std::atomic<float> distance { 0.0f };   // km
    std::atomic<float> strength { 0.0f };
    std::atomic<float> bearing { 0.0f };    // degrees

    static constexpr int numSlots = 4;

    // Writer side: the first slot whose flag is clear receives the strike.
    // Returns false, queuing nothing, when all four are pending. One writer
    // thread at a time.
    static bool post (StrikeRequest (&slots)[numSlots], float distanceKm, float strength, float bearingDegrees) noexcept
    {
        for (auto& slot : slots)
        {
            if (slot.flag.load (std::memory_order_acquire) != 0)
                continue;
            slot.distance.exchange (distanceKm);
            slot.strength.exchange (strength);
            slot.bearing.exchange (bearingDegrees);
            slot.flag.exchange (1, std::memory_order_release);
            return true;
        }
        return false;
    }
};
