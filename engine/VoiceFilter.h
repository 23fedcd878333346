#pragma once

#include <cstdint>

// A synth voice's state-variable filter (trapezoidal integration), stereo,
// with one stage or two in series. Only the stored band-pass state is
// saturated, with a soft rational clip that reaches +-1 at +-3: that keeps
// the filter bounded at any resonance without colouring quiet signals.
struct VoiceFilter
{
    enum Mode : int32_t { lowPass = 0, bandPass = 1, highPass = 2 };

    float sampleRate = 44100.0f;
    float g = 0.1f;     // tan of the normalised cutoff
    float k = 1.4f;     // damping, 1/Q
    float h = 1.0f;     // 1 / (1 + g k + g^2)
    int32_t mode = lowPass;
    int32_t stages = 1;  // 1 or 2
    float state[2][2][2] {};   // [channel][stage][s1, s2]

    void clearState() noexcept
    {
        for (auto& channel : state)
            for (auto& stage : channel)
                stage[0] = stage[1] = 0.0f;
    }

    // One sample of a channel (0 left, 1 right) through the stages.
    float process (int channel, float x) noexcept
    {
        for (int i = 0; i < stages; ++i)
        {
            float& s1 = state[channel][i][0];
            float& s2 = state[channel][i][1];

            const float hp = (x - (g + k) * s1 - s2) * h;
            const float ghp = g * hp;
            const float bp = ghp + s1;
            s1 = clip (ghp + bp);
            const float gbp = g * bp;
            const float lp = gbp + s2;
            s2 = gbp + lp;

            x = mode == bandPass ? bp : (mode == highPass ? hp : lp);
        }

        return x;
    }

    static float clip (float u) noexcept
    {
        if (u <= -3.0f)
            return -1.0f;
        if (u >= 3.0f)
            return 1.0f;
        const float u2 = u * u;
        return u * (u2 + 27.0f) / (9.0f * u2 + 27.0f);
    }
};

// Sets g and h for a cutoff in Hz (raised to 20 Hz, limited to 0.45 x the
// sample rate; a value that is not a number counts as 20 Hz) at the current
// damping.
void setSvfCutoff (VoiceFilter& filter, float cutoffHz) noexcept;
