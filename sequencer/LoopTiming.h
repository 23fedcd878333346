#pragma once

#include <cmath>
#include <cstdint>

// Where a layer's events fall in its loop: a position (samples at the
// layer's rate) at its tempo is a beat, and the loop repeats every
// lengthInBeats beats of the transport.
struct LoopTiming
{
    double beatsPerPosition = 0.0;      // the layer's bpm / 60 / its rate
    double lengthInBeats = 0.0;

    bool plays() const noexcept
    {
        return lengthInBeats > 0.0 && std::isfinite (lengthInBeats) && beatsPerPosition > 0.0 && std::isfinite (beatsPerPosition);
    }

    // The beat in the loop of a position: its beat itself when that lies in
    // the loop (every recorded event's does), else its beat taken round the
    // loop, as playing it from the loop's start again and again places it.
    double beatOf (int64_t position) const noexcept
    {
        const double t = (double) position * beatsPerPosition;
        if (t >= 0.0 && t < lengthInBeats)
            return t;
        const double wrapped = t - std::floor (t / lengthInBeats) * lengthInBeats;
        return wrapped >= 0.0 && wrapped < lengthInBeats ? wrapped : 0.0;
    }
};
