#pragma once

#include "engine/SynthVoice.h"
#include "engine/VoiceLanes.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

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

// Every lane, where a mask would be set in all of them.
struct EveryLane
{
};

// next where the mask is set, else now.
template <typename L, typename M>
MERIDANE_LANES_INLINE L where (M mask, L next, L now) noexcept
{
    if constexpr (std::is_same_v<M, EveryLane>)
        return next;
    else
        return select (mask, next, now);
}

template <typename M>
MERIDANE_LANES_INLINE auto both (M a, M b) noexcept
{
    if constexpr (std::is_same_v<M, EveryLane>)
        return EveryLane {};
    else
        return a & b;
}

// One stage of VoiceFilter::process in lanes; the state moves on only where
// the mask is set, and pick (bp, hp, lp) gives each lane's output.
template <typename L, typename M, typename Pick>
MERIDANE_LANES_INLINE L stage (L x, L& s1, L& s2, L g, L gk, L h, M moves, const Pick& pick) noexcept
{
    const L hp = ((x - gk * s1) - s2) * h;
    const L ghp = g * hp;
    const L bp = ghp + s1;
    const L nextS1 = clipped (ghp + bp);
    const L gbp = g * bp;
    const L lp = gbp + s2;
    const L nextS2 = gbp + lp;
    s1 = where (moves, nextS1, s1);
    s2 = where (moves, nextS2, s2);
    return pick (bp, hp, lp);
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
    // The filters' states are turned into the lanes four values at a time.
    static constexpr float silentFilter[2][2][2] {};
    const float* filterStates[lanes];
    const int32_t noOffsets[lanes] {};
    alignas (32) float ramp[lanes] {}, rampCoef[lanes] {}, tail[2][lanes] {}, decay[lanes] {}, last[2][lanes] {}, length[lanes] {};
    alignas (32) float pressureGain[lanes] {}, kindChangesAt[lanes] {};
    alignas (32) float kinds[2][3][lanes] {};   // [first, then][band, high, two stages][lane]
    bool kindChanges = false, twoStagesAnywhere = false, twoStagesEverywhere = true, lowPassOnly = true;
    // Whether every lane holds a voice that sounds all n samples.
    bool allSound = count == lanes;
    for (int j = 0; j < lanes; ++j)
        filterStates[j] = &silentFilter[0][0][0];
    for (int j = 0; j < count; ++j)
    {
        const auto& v = *voices[j];
        const auto& group = groups[j / width];
        const int lane = j % width;
        filterStates[j] = &v.filter.state[0][0][0];
        ramp[j] = v.declickRamp;
        rampCoef[j] = v.declickCoef;
        tail[0][j] = v.tailL;
        tail[1][j] = v.tailR;
        decay[j] = v.tailDecay;
        last[0][j] = v.lastOutL;
        last[1][j] = v.lastOutR;
        length[j] = (float) group.length[lane];
        pressureGain[j] = group.pressureGain[lane];
        kindChangesAt[j] = (float) group.kindChangesAt[lane];
        kindChanges = kindChanges || group.kindChangesAt[lane] > 0;
        allSound = allSound && group.length[lane] == n;
        const Group::FilterKind* const both[2] { &group.kindFirst[lane], &group.kindThen[lane] };
        for (int at = 0; at < 2; ++at)
        {
            const auto& kind = *both[at];
            kinds[at][0][j] = kind.band;
            kinds[at][1][j] = kind.high;
            kinds[at][2][j] = kind.twoStages;
            twoStagesAnywhere = twoStagesAnywhere || kind.twoStages > 0.5f;
            twoStagesEverywhere = twoStagesEverywhere && kind.twoStages > 0.5f;
            lowPassOnly = lowPassOnly && ! (kind.band > 0.5f) && ! (kind.high > 0.5f);
        }
    }

    L s1L0, s2L0, s1L1, s2L1, s1R0, s2R0, s1R1, s2R1;
    loadTransposed (filterStates, noOffsets, s1L0, s2L0, s1L1, s2L1);
    for (auto& p : filterStates)
        p += 4;
    loadTransposed (filterStates, noOffsets, s1R0, s2R0, s1R1, s2R1);
    L rampLanes = L::load (ramp), tailL = L::load (tail[0]), tailR = L::load (tail[1]);
    L lastL = L::load (last[0]), lastR = L::load (last[1]);
    const L coef = L::load (rampCoef), decayLanes = L::load (decay), lengths = L::load (length);
    const L pressure = L::load (pressureGain);
    const L half (0.5f);
    const L changesAt = L::load (kindChangesAt);
    const L bandFirst = L::load (kinds[0][0]), highFirst = L::load (kinds[0][1]), twoFirst = L::load (kinds[0][2]);
    const L bandThen = L::load (kinds[1][0]), highThen = L::load (kinds[1][1]), twoThen = L::load (kinds[1][2]);
    const auto bandAll = bandThen > half, highAll = highThen > half, twoAll = twoThen > half;

    // Four samples of every field at a time, turned from the voices' rows
    // into the lanes, then sample by sample. Where no lane runs two stages
    // the second is left out, and where every lane is a low-pass the choice
    // of output; where every lane sounds all through, the masks that keep a
    // silent lane as it is are left out, and so is the choice of the second
    // stage where every lane runs it: either way each lane's result is what
    // the whole would give.
    using Rows = Group::Rows;
    const auto samples = [&] (auto withTwoStages, auto withOtherKinds, auto everyLaneSounds)
    {
        constexpr bool twoStages = decltype (withTwoStages)::value, otherKinds = decltype (withOtherKinds)::value;
        constexpr bool sounding = decltype (everyLaneSounds)::value;
        for (int at = 0; at < n; at += 4)
        {
            L gs[4], ks[4], hs[4], ins[2][4], gains[4];
            L outsL[4] { L (0.0f), L (0.0f), L (0.0f), L (0.0f) }, outsR[4] { L (0.0f), L (0.0f), L (0.0f), L (0.0f) };
            laneRows (tag, groups, &Rows::g, at, gs);
            laneRows (tag, groups, &Rows::k, at, ks);
            laneRows (tag, groups, &Rows::h, at, hs);
            laneRows (tag, groups, &Rows::left, at, ins[0]);
            laneRows (tag, groups, &Rows::right, at, ins[1]);
            laneRows (tag, groups, &Rows::gain, at, gains);

            const int end = at + 4 < n ? at + 4 : n;
            for (int i = at; i < end; ++i)
            {
                const int j = i - at;
                const L sampleIndex ((float) i);
                const auto alive = [&]
                {
                    if constexpr (sounding)
                        return EveryLane {};
                    else
                        return sampleIndex < lengths;
                }();
                const L g = gs[j], k = ks[j], h = hs[j];
                const L gk = g + k;
                auto band = bandAll, high = highAll, two = twoAll;
                if (kindChanges)
                {
                    const auto before = sampleIndex < changesAt;
                    band = select (before, bandFirst, bandThen) > half;
                    high = select (before, highFirst, highThen) > half;
                    two = select (before, twoFirst, twoThen) > half;
                }
                const auto pick = [&] (L bp, L hp, L lp)
                {
                    if constexpr (otherKinds)
                        return select (band, bp, select (high, hp, lp));
                    else
                        return lp;
                };

                L yL = stage (ins[0][j], s1L0, s2L0, g, gk, h, alive, pick);
                L yR = stage (ins[1][j], s1R0, s2R0, g, gk, h, alive, pick);
                if constexpr (twoStages && sounding)
                {
                    // Every lane sounds and (below) runs both stages.
                    yL = stage (yL, s1L1, s2L1, g, gk, h, alive, pick);
                    yR = stage (yR, s1R1, s2R1, g, gk, h, alive, pick);
                }
                else if constexpr (twoStages)
                {
                    const auto second = both (alive, two);
                    yL = select (two, stage (yL, s1L1, s2L1, g, gk, h, second, pick), yL);
                    yR = select (two, stage (yR, s1R1, s2R1, g, gk, h, second, pick), yR);
                }

                rampLanes = where (alive, rampLanes + (1.0f - rampLanes) * coef, rampLanes);
                const L amp = (gains[j] * rampLanes) * pressure;

                outsL[j] = tailL + yL * amp;
                outsR[j] = tailR + yR * amp;
                tailL = where (alive, tailL * decayLanes, tailL);
                tailR = where (alive, tailR * decayLanes, tailR);
                lastL = where (alive, outsL[j], lastL);
                lastR = where (alive, outsR[j], lastR);
            }

            // Into the output in voice order, as each voice alone adds
            // itself: each sample's sum starts from the output and takes the
            // voices that sounded on it one after the other, each step
            // rounded as a float as the buffer's own would be (four samples
            // side by side).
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
                    // (Past the last sample the sum is not written back.)
                    if constexpr (sounding)
                    {
                        sumL = sumL + voiceL[v];
                        sumR = sumR + voiceR[v];
                    }
                    else
                    {
                        const auto sounds = sample < FloatLanes (length[v]);
                        sumL = select (sounds, sumL + voiceL[v], sumL);
                        sumR = select (sounds, sumR + voiceR[v], sumR);
                    }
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
    };
    using Yes = std::true_type;
    using No = std::false_type;
    if (allSound && ! kindChanges && lowPassOnly && twoStagesEverywhere)
        samples (Yes {}, No {}, Yes {});
    else if (allSound && ! kindChanges && lowPassOnly && ! twoStagesAnywhere)
        samples (No {}, No {}, Yes {});
    else if (twoStagesAnywhere)
    {
        if (lowPassOnly)
            samples (Yes {}, No {}, No {});
        else
            samples (Yes {}, Yes {}, No {});
    }
    else
    {
        if (lowPassOnly)
            samples (No {}, No {}, No {});
        else
            samples (No {}, Yes {}, No {});
    }

    // Back into the voices: each lane's four values of a channel's filter
    // turned into its voice's own four.
    FloatLanes leftStates[lanes], rightStates[lanes];
    const L filterLeft[4] { s1L0, s2L0, s1L1, s2L1 }, filterRight[4] { s1R0, s2R0, s1R1, s2R1 };
    lanesBySample (filterLeft, leftStates);
    lanesBySample (filterRight, rightStates);
    rampLanes.store (ramp);
    tailL.store (tail[0]);
    tailR.store (tail[1]);
    lastL.store (last[0]);
    lastR.store (last[1]);

    for (int j = 0; j < count; ++j)
    {
        auto& v = *voices[j];
        leftStates[j].store (&v.filter.state[0][0][0]);
        rightStates[j].store (&v.filter.state[1][0][0]);
        v.declickRamp = ramp[j];
        v.tailL = tail[0][j];
        v.tailR = tail[1][j];
        v.lastOutL = last[0][j];
        v.lastOutR = last[1][j];
    }
}
} // namespace VoiceLaneKernels
