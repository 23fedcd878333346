#pragma once

// x held to lo..hi, for the values a sound unit turns into a buffer index, a
// length or a smoother's target. A value that is no number (NaN) comes out as
// lo and the infinities as the nearer end, so that what comes out is finite,
// converts to an integer without undefined behaviour and, held to a buffer's
// bounds, reads and writes inside it whatever reached the unit's inputs.
inline float heldInRange (float x, float lo, float hi) noexcept
{
    return x > lo ? (x < hi ? x : hi) : lo;
}
