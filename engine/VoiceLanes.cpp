#include "engine/VoiceLanes.h"

#include "engine/SynthVoice.h"

namespace
{
// VoiceFilter::clip in lanes.
MERIDANE_LANES_INLINE FloatLanes clipped (FloatLanes u) noexcept
{
    const FloatLanes u2 = u * u;
    const FloatLanes r = u * (u2 + 27.0f) / (9.0f * u2 + 27.0f);
    return select (u <= -3.0f, FloatLanes (-1.0f), select (u >= 3.0f, FloatLanes (1.0f), r));
}

// One stage of VoiceFilter::process in lanes; the state moves on only where
// the mask is set.
MERIDANE_LANES_INLINE FloatLanes stage (FloatLanes x, FloatLanes& s1, FloatLanes& s2, FloatLanes g, FloatLanes gk, FloatLanes h,
                                        LaneMask band, LaneMask high, LaneMask moves) noexcept
{
    const FloatLanes hp = ((x - gk * s1) - s2) * h;
    const FloatLanes ghp = g * hp;
    const FloatLanes bp = ghp + s1;
    const FloatLanes nextS1 = clipped (ghp + bp);
    const FloatLanes gbp = g * bp;
    const FloatLanes lp = gbp + s2;
    const FloatLanes nextS2 = gbp + lp;
    s1 = select (moves, nextS1, s1);
    s2 = select (moves, nextS2, s2);
    return select (band, bp, select (high, hp, lp));
}
} // namespace

void VoiceLanes::finish (Group& group, SynthVoice* const* voices, int count, int n, float* left, float* right) noexcept
{
    // Each lane's state from its voice; lanes without a voice stay silent.
    alignas (16) float s[2][2][2][width] {};   // [channel][stage][s1, s2][lane]
    alignas (16) float ramp[width] {}, rampCoef[width] {}, tail[2][width] {}, decay[width] {}, last[2][width] {}, length[width] {};
    for (int j = 0; j < count; ++j)
    {
        const auto& v = *voices[j];
        for (int c = 0; c < 2; ++c)
            for (int st = 0; st < 2; ++st)
                for (int q = 0; q < 2; ++q)
                    s[c][st][q][j] = v.filter.state[c][st][q];
        ramp[j] = v.declickRamp;
        rampCoef[j] = v.declickCoef;
        tail[0][j] = v.tailL;
        tail[1][j] = v.tailR;
        decay[j] = v.tailDecay;
        last[0][j] = v.lastOutL;
        last[1][j] = v.lastOutR;
        length[j] = (float) group.length[j];
    }
    for (int j = count; j < width; ++j)
        group.pressureGain[j] = 0.0f;

    FloatLanes s1L0 = FloatLanes::load (s[0][0][0]), s2L0 = FloatLanes::load (s[0][0][1]);
    FloatLanes s1L1 = FloatLanes::load (s[0][1][0]), s2L1 = FloatLanes::load (s[0][1][1]);
    FloatLanes s1R0 = FloatLanes::load (s[1][0][0]), s2R0 = FloatLanes::load (s[1][0][1]);
    FloatLanes s1R1 = FloatLanes::load (s[1][1][0]), s2R1 = FloatLanes::load (s[1][1][1]);
    FloatLanes rampLanes = FloatLanes::load (ramp), tailL = FloatLanes::load (tail[0]), tailR = FloatLanes::load (tail[1]);
    FloatLanes lastL = FloatLanes::load (last[0]), lastR = FloatLanes::load (last[1]);
    const FloatLanes coef = FloatLanes::load (rampCoef), decayLanes = FloatLanes::load (decay), lengths = FloatLanes::load (length);
    const FloatLanes pressure = FloatLanes::load (group.pressureGain);
    const FloatLanes half (0.5f);

    for (int i = 0; i < n; ++i)
    {
        const LaneMask alive = FloatLanes ((float) i) < lengths;
        const FloatLanes g = FloatLanes::load (group.g[i]), k = FloatLanes::load (group.k[i]), h = FloatLanes::load (group.h[i]);
        const FloatLanes gk = g + k;
        const LaneMask band = FloatLanes::load (group.band[i]) > half;
        const LaneMask high = FloatLanes::load (group.high[i]) > half;
        const LaneMask two = FloatLanes::load (group.twoStages[i]) > half;
        const LaneMask second = alive & two;

        FloatLanes yL = stage (FloatLanes::load (group.left[i]), s1L0, s2L0, g, gk, h, band, high, alive);
        yL = select (two, stage (yL, s1L1, s2L1, g, gk, h, band, high, second), yL);
        FloatLanes yR = stage (FloatLanes::load (group.right[i]), s1R0, s2R0, g, gk, h, band, high, alive);
        yR = select (two, stage (yR, s1R1, s2R1, g, gk, h, band, high, second), yR);

        rampLanes = select (alive, rampLanes + (1.0f - rampLanes) * coef, rampLanes);
        const FloatLanes amp = (FloatLanes::load (group.gain[i]) * rampLanes) * pressure;

        const FloatLanes outL = tailL + yL * amp;
        const FloatLanes outR = tailR + yR * amp;
        tailL = select (alive, tailL * decayLanes, tailL);
        tailR = select (alive, tailR * decayLanes, tailR);
        lastL = select (alive, outL, lastL);
        lastR = select (alive, outR, lastR);

        // Into the output in voice order, as each voice alone adds itself.
        alignas (16) float l[width], r[width];
        outL.store (l);
        outR.store (r);
        for (int j = 0; j < count; ++j)
        {
            if (i >= group.length[j])
                continue;
            if (right != nullptr)
            {
                left[i] += l[j];
                right[i] += r[j];
            }
            else
            {
                left[i] += (l[j] + r[j]) * 0.5f;
            }
        }
    }

    s1L0.store (s[0][0][0]);
    s2L0.store (s[0][0][1]);
    s1L1.store (s[0][1][0]);
    s2L1.store (s[0][1][1]);
    s1R0.store (s[1][0][0]);
    s2R0.store (s[1][0][1]);
    s1R1.store (s[1][1][0]);
    s2R1.store (s[1][1][1]);
    rampLanes.store (ramp);
    tailL.store (tail[0]);
    tailR.store (tail[1]);
    lastL.store (last[0]);
    lastR.store (last[1]);

    for (int j = 0; j < count; ++j)
    {
        auto& v = *voices[j];
        for (int c = 0; c < 2; ++c)
            for (int st = 0; st < 2; ++st)
                for (int q = 0; q < 2; ++q)
                    v.filter.state[c][st][q] = s[c][st][q][j];
        v.declickRamp = ramp[j];
        v.tailL = tail[0][j];
        v.tailR = tail[1][j];
        v.lastOutL = last[0][j];
        v.lastOutR = last[1][j];
    }
}
