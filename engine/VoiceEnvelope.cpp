/*
 * Turns an envelope's times into the per-sample factors by which step closes the distance to each
 * stage's goal, and keeps the inputs so that setEnvelopeTimes can skip unchanged ones.
 */
#include "engine/VoiceEnvelope.h"

#include <cmath>

namespace
{
    // The factor that covers 1 - 1/e of the distance in tau seconds.
    float approachFactor (float tau, float sampleRate) noexcept
    {
        return 1.0f - std::exp (-1.0f / (tau * sampleRate));
    }

    float atLeast (float x, float lowest) noexcept
    {
        // A NaN fails this comparison and gives lowest; testing x < lowest instead would let it
        // through.
        return x >= lowest ? x : lowest;
    }
}

void workOutEnvelopeTimes (VoiceEnvelope& env, float attack, float decay, float sustain, float release) noexcept
{
    env.timesUsed[0] = attack;
    env.timesUsed[1] = decay;
    env.timesUsed[2] = sustain;
    env.timesUsed[3] = release;
    env.rateUsed = env.sampleRate;

    const float fs = (float) env.sampleRate;

    // ln (1.3 / 0.3) = 1.466: the attack meets 1.0 after the attack time.
    env.attackCoef = approachFactor (atLeast (attack, 0.0005f) / 1.466f, fs);
    // Three time constants leave e^-3, about 5 %, of the way: 0.3 s gives a tau of 0.1 s.
    env.decayCoef = approachFactor (atLeast (decay, 0.001f) / 3.0f, fs);
    env.releaseCoef = approachFactor (atLeast (release, 0.001f) / 3.0f, fs);
    env.sustain = sustain >= 0.0f ? (sustain <= 1.0f ? sustain : 1.0f) : 0.0f;
}
