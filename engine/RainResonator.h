#pragma once

// One tuned two-pole resonator of the rain layer, struck by the rain's noise
// and panned by its own left and right gains.
struct RainResonator
{
    float a1 = 0.0f, a2 = 0.0f;     // feedback coefficients
    float y1 = 0.0f, y2 = 0.0f;     // state
    float b = 0.001f;               // input gain
    float gainL = 0.7f, gainR = 0.7f;

    float process (float input) noexcept
    {
        const float y = a1 * y1 - a2 * y2 + input * b;
        y2 = y1;
        y1 = y;
        return y;
    }
};
