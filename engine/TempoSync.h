#pragma once

#include <cstddef>

// Note lengths in beats of the tempo-synced choices; 0 for "Free" and for an
// index outside the list.
struct TempoSync
{
    // "dly_sync": Free, 1/16, 1/8T, 1/16., 1/8, 1/4T, 1/8., 1/4, 1/2, 1/1.
    static double delayBeats (int index) noexcept
    {
        static constexpr double beats[] { 0.0, 0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0, 2.0, 4.0 };
        return pick (beats, index);
    }

    // "pulse_sync": Free Hz, 1/16, 1/8, 1/4, 1/2, 1/1, 2 bars.
    static double pulseBeats (int index) noexcept
    {
        static constexpr double beats[] { 0.0, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0 };
        return pick (beats, index);
    }

    // "lfo1_sync", "lfo2_sync": Free, 1/16, 1/8T, 1/8, 1/4, 1/2, 1/1, 2/1.
    static double lfoBeats (int index) noexcept
    {
        static constexpr double beats[] { 0.0, 0.25, 1.0 / 3.0, 0.5, 1.0, 2.0, 4.0, 8.0 };
        return pick (beats, index);
    }

private:
    template <std::size_t N>
    static double pick (const double (&beats)[N], int index) noexcept
    {
        return index > 0 && (std::size_t) index < N ? beats[(std::size_t) index] : 0.0;
    }
};
