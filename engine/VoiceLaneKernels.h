#pragma once

#include "engine/SynthVoice.h"
#include "engine/VoiceLanes.h"

#include <algorithm>
#include <cstdint>

// VoiceLanes' loop for a lane type L (FloatLanes, four voices from one
// group, or the eight-lane type of the processors that have it, eight
// voices from two groups, the first four lanes from the first). Every lane
// has exactly the arithmetic VoiceLanes::finish describes, whatever the
// type.
//
// L needs the lane operations of FloatLanes.h, an overload of
// laneRows (const L*, groups, row, i, L out[4]) that loads samples i to
// i + 3 of a field of the groups' lanes into four L (out[j] holding sample
// i + j of every lane), and one of lanesBySample (const L in[4],
// FloatLanes out[L::size]) that turns four samples of the lanes back into
// each lane's four samples, declared before this header.
namespace VoiceLaneKernels
{
using Row = float (VoiceLanes::Group::Rows::*)[VoiceLanes::Group::rowLength];

// VoiceFilter::clip in lanes.
template <typename L>
MERIDANE_LANES_INLINE L clipped (L u) noexcept
{
    const L u2 = u * u;
    const L r = u * (u2 + 27.0f) / (9.0f * u2 + 27.0f);
    return select (u <= -3.0f, L (-1.0f), select (u >= 3.0f, L (1.0f), r));
}

// One stage of VoiceFilter::process in lanes; the state moves on only where
// the mask is set.
template <typename L, typename M>
MERIDANE_LANES_INLINE L stage (L x, L& s1, L& s2, L g, L gk, L h, M band, M high, M moves) noexcept
{
    const L hp = ((x - gk * s1) - s2) * h;
    const L ghp = g * hp;
    const L bp = ghp + s1;
    const L nextS1 = clipped (ghp + bp);
    const L gbp = g * bp;
    const L lp = gbp + s2;
    const L nextS2 = gbp + lp;
    s1 = select (moves, nextS1, s1);
    s2 = select (moves, nextS2, s2);
    return select (band, bp, select (high, hp, lp));
}

// The filters, gains and tails of count voices (voice j in lane j, from
// group j / 4) over n samples, added into the output in voice order.
template <typename L>
MERIDANE_LANES_INLINE void finish (VoiceLanes::Group* groups, SynthVoice* const* voices, int count, int n, float* left, float* right) noexcept
{
    using Group = VoiceLanes::Group;
    constexpr int lanes = L::size, width = VoiceLanes::width;
    const L* const tag = nullptr;

    // Each lane's state from its voice; lanes without a voice stay silent.
    alignas (32) float s[2][2][2][lanes] {};   // [channel][stage][s1, s2][lane]
    alignas (32) float ramp[lanes] {}, rampCoef[lanes] {}, tail[2][lanes] {}, decay[lanes] {}, last[2][lanes] {}, length[lanes] {};
    alignas (32) float pressureGain[lanes] {};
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
        length[j] = (float) groups[j / width].length[j % width];
        pressureGain[j] = groups[j / width].pressureGain[j % width];
    }

    L s1L0 = L::load (s[0][0][0]), s2L0 = L::load (s[0][0][1]);
    L s1L1 = L::load (s[0][1][0]), s2L1 = L::load (s[0][1][1]);
    L s1R0 = L::load (s[1][0][0]), s2R0 = L::load (s[1][0][1]);
    L s1R1 = L::load (s[1][1][0]), s2R1 = L::load (s[1][1][1]);
    L rampLanes = L::load (ramp), tailL = L::load (tail[0]), tailR = L::load (tail[1]);
    L lastL = L::load (last[0]), lastR = L::load (last[1]);
    const L coef = L::load (rampCoef), decayLanes = L::load (decay), lengths = L::load (length);
    const L pressure = L::load (pressureGain);
    const L half (0.5f);

    // Four samples of every field at a time, turned from the voices' rows
    // into the lanes, then sample by sample.
    using Rows = Group::Rows;
    for (int at = 0; at < n; at += 4)
    {
        L gs[4], ks[4], hs[4], bands[4], highs[4], twos[4], ins[2][4], gains[4];
        L outsL[4] { L (0.0f), L (0.0f), L (0.0f), L (0.0f) }, outsR[4] { L (0.0f), L (0.0f), L (0.0f), L (0.0f) };
        laneRows (tag, groups, &Rows::g, at, gs);
        laneRows (tag, groups, &Rows::k, at, ks);
        laneRows (tag, groups, &Rows::h, at, hs);
        laneRows (tag, groups, &Rows::band, at, bands);
        laneRows (tag, groups, &Rows::high, at, highs);
        laneRows (tag, groups, &Rows::twoStages, at, twos);
        laneRows (tag, groups, &Rows::left, at, ins[0]);
        laneRows (tag, groups, &Rows::right, at, ins[1]);
        laneRows (tag, groups, &Rows::gain, at, gains);

        const int end = at + 4 < n ? at + 4 : n;
        for (int i = at; i < end; ++i)
        {
            const int j = i - at;
            const auto alive = L ((float) i) < lengths;
            const L g = gs[j], k = ks[j], h = hs[j];
            const L gk = g + k;
            const auto band = bands[j] > half;
            const auto high = highs[j] > half;
            const auto two = twos[j] > half;
            const auto second = alive & two;

            L yL = stage (ins[0][j], s1L0, s2L0, g, gk, h, band, high, alive);
            yL = select (two, stage (yL, s1L1, s2L1, g, gk, h, band, high, second), yL);
            L yR = stage (ins[1][j], s1R0, s2R0, g, gk, h, band, high, alive);
            yR = select (two, stage (yR, s1R1, s2R1, g, gk, h, band, high, second), yR);

            rampLanes = select (alive, rampLanes + (1.0f - rampLanes) * coef, rampLanes);
            const L amp = (gains[j] * rampLanes) * pressure;

            outsL[j] = tailL + yL * amp;
            outsR[j] = tailR + yR * amp;
            tailL = select (alive, tailL * decayLanes, tailL);
            tailR = select (alive, tailR * decayLanes, tailR);
            lastL = select (alive, outsL[j], lastL);
            lastR = select (alive, outsR[j], lastR);
        }

        // Into the output in voice order, as each voice alone adds itself:
        // each sample's sum starts from the output and takes the voices that
        // sounded on it one after the other, each step rounded as a float
        // as the buffer's own would be (four samples side by side).
        FloatLanes voiceL[lanes], voiceR[lanes];
        lanesBySample (outsL, voiceL);
        lanesBySample (outsR, voiceR);
        const int m = end - at;
        const FloatLanes sample = FloatLanes::of ((float) at, (float) (at + 1), (float) (at + 2), (float) (at + 3));
        alignas (16) float partL[4] {}, partR[4] {};
        float* const outL = m == 4 ? left + at : partL;
        float* const outR = right == nullptr ? nullptr : (m == 4 ? right + at : partR);
        if (m < 4)
        {
            std::copy (left + at, left + end, partL);
            if (right != nullptr)
                std::copy (right + at, right + end, partR);
        }
        FloatLanes sumL = FloatLanes::load (outL);
        if (right != nullptr)
        {
            FloatLanes sumR = FloatLanes::load (outR);
            for (int v = 0; v < count; ++v)
            {
                const auto sounds = sample < FloatLanes (length[v]);
                sumL = select (sounds, sumL + voiceL[v], sumL);
                sumR = select (sounds, sumR + voiceR[v], sumR);
            }
            sumR.store (outR);
        }
        else
        {
            for (int v = 0; v < count; ++v)
                sumL = select (sample < FloatLanes (length[v]), sumL + (voiceL[v] + voiceR[v]) * 0.5f, sumL);
        }
        sumL.store (outL);
        if (m < 4)
        {
            std::copy (partL, partL + m, left + at);
            if (right != nullptr)
                std::copy (partR, partR + m, right + at);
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
} // namespace VoiceLaneKernels
