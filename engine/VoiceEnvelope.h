#pragma once

#include <cstdint>

// One of a synth voice's two envelopes (amplitude, and filter and pitch). Each
// stage approaches its goal exponentially: the attack aims at 1.3 and stops
// at 1.0, so that it arrives after exactly the attack time; decay and release
// cover 95 % of their way in their set times. The level carries over from
// whatever the previous note left when a new attack starts.
struct VoiceEnvelope
{
    enum Stage : int32_t { idle = 0, attack = 1, decay = 2, release = 3 };

    int32_t stage = idle;
    float level = 0.0f;
    float sustain = 0.8f;         // 0..1
    float attackCoef = 0.01f;     // per-sample approach factors
    float decayCoef = 0.001f;
    float releaseCoef = 0.001f;
    double sampleRate = 44100.0;

    // The times, sustain and rate the factors were last worked out for.
    float timesUsed[4] { -1.0f, -1.0f, -1.0f, -1.0f };
    double rateUsed = -1.0;

    // One sample: moves the level by the stage's rule and returns it. Decay
    // and release end in Idle once the level falls below 0.0001 (so a sustain
    // of 0 ends the note by itself).
    float step() noexcept
    {
        switch (stage)
        {
            case attack:
                level += (1.3f - level) * attackCoef;
                if (level >= 1.0f)
                {
                    level = 1.0f;
                    stage = decay;
                }
                break;

            case decay:
                level += (sustain - level) * decayCoef;
                if (level < 1.0e-4f)
                {
                    level = 0.0f;
                    stage = idle;
                }
                break;

            case release:
                level += (0.0f - level) * releaseCoef;
                if (level < 1.0e-4f)
                {
                    level = 0.0f;
                    stage = idle;
                }
                break;

            default:
                break;
        }

        return level;
    }
};

// Works out the stage factors for times in seconds (attack at least 0.5 ms,
// decay and release at least 1 ms) and the sustain level (limited to 0..1) at
// the envelope's sample rate. Times that are not numbers count as the
// shortest.
void workOutEnvelopeTimes (VoiceEnvelope& env, float attack, float decay, float sustain, float release) noexcept;

// The same, where the times, sustain or rate differ from those the factors
// were worked out for: the voices set their envelopes' times for every
// stretch they render, however short, and unchanged times keep their factors.
inline void setEnvelopeTimes (VoiceEnvelope& env, float attack, float decay, float sustain, float release) noexcept
{
    if (! (attack == env.timesUsed[0] && decay == env.timesUsed[1] && sustain == env.timesUsed[2] && release == env.timesUsed[3]
           && env.sampleRate == env.rateUsed))
        workOutEnvelopeTimes (env, attack, decay, sustain, release);
}
