#pragma once

#include "engine/OscillatorCurvature.h"
#include "engine/OscillatorLaneState.h"

#include <cstdint>

// The loops of OscillatorLanes for a lane type L (FloatLanes, four lanes,
// or the eight-lane type of the processors that have it): from lane `at` of
// the state on, L::size oscillators over length samples, the output of
// sample i at left[i * OscillatorLaneState::maxLanes + at]. Every lane has
// exactly the arithmetic of VoiceOscillator::nextStereoSample.
//
// L needs the lane operations of FloatLanes.h, among them loadTransposed,
// which gathers each lane's four cubic piece values into four lanes.
namespace OscillatorLaneKernels
{
constexpr int stride = OscillatorLaneState::maxLanes;

// The Sky table's cubic pieces: an entry's four floats of each channel, the
// right channel's after the left's, skyPieceStride floats an entry.
constexpr int skyPieceStride = 8;
constexpr int skyRightPiece = 4;
// A band's rows follow the band below, skyBandStride floats on; skyBands bands.
constexpr int skyBandStride = 512 * skyPieceStride;
constexpr int skyBands = 3;

// Saw and pulse: the curvature through the last three phases, silent for the
// first two samples after a reset.
template <typename L, bool isPulse>
MERIDANE_LANES_INLINE void curvature (OscillatorLaneState& s, int at, int length, float* left) noexcept
{
    L phase = L::load (s.phase + at);
    L previous = L::load (s.previous + at);
    L stepBefore = L::load (s.stepBefore + at);
    L warm = L::load (s.warm + at);
    const L increment = L::load (s.increment + at);
    const L tolerance = L::load (s.tolerance + at);
    const L gain = L::load (s.gain + at);
    const L width = L::load (s.width + at);
    const L edgeHigh = L::load (s.edgeHigh + at);
    const L edgeLow = L::load (s.edgeLow + at);
    const L offset = L::load (s.offset + at);
    const L two (2.0f);

    for (int i = 0; i < length; ++i)
    {
        const auto steps = OscillatorCurvature::stepsTo (phase, previous, stepBefore, increment, tolerance, gain);
        const L value = isPulse ? OscillatorCurvature::pulse (phase, steps, width, edgeHigh, edgeLow, offset)
                                : OscillatorCurvature::saw (phase, steps);
        onlyWhere (warm >= two, value).store (left + i * stride + at);
        warm = lanesMin (warm + 1.0f, two);
        stepBefore = steps.s0;
        previous = phase;
        phase = OscillatorCurvature::advanced (phase, increment);
    }

    phase.store (s.phase + at);
    previous.store (s.previous + at);
    stepBefore.store (s.stepBefore + at);
    warm.store (s.warm + at);
}

// One oscillator's saw or pulse over time, L::size samples at a time: sample
// i from its phase phases[i], the phase before it previous[i] and the step
// into that one stepsBefore[i] (all read in whole lanes up to the next
// multiple of L::size past length). out gets those whole lanes, warm-up
// included (the caller silences it).
template <typename L, bool isPulse>
MERIDANE_LANES_INLINE void curvatureOverTime (const float* phases, const float* previous, const float* stepsBefore, const OscillatorLaneState::OverTime& o,
                                              int length, float* out) noexcept
{
    const L increment (o.increment), tolerance (o.tolerance), gain (o.gain);
    const L width (o.width), edgeHigh (o.edgeHigh), edgeLow (o.edgeLow), offset (o.offset);

    for (int i = 0; i < length; i += L::size)
    {
        const L p0 = L::load (phases + i);
        const auto s = OscillatorCurvature::stepsTo (p0, L::load (previous + i), L::load (stepsBefore + i), increment, tolerance, gain);
        const L value = isPulse ? OscillatorCurvature::pulse (p0, s, width, edgeHigh, edgeLow, offset) : OscillatorCurvature::saw (p0, s);
        value.store (out + i);
    }
}

template <typename L>
MERIDANE_LANES_INLINE void sine (OscillatorLaneState& s, int at, int length, float* left) noexcept
{
    L phase = L::load (s.phase + at);
    L previous = L::load (s.previous + at);
    const L increment = L::load (s.increment + at);

    for (int i = 0; i < length; ++i)
    {
        OscillatorCurvature::sine (phase).store (left + i * stride + at);
        previous = phase;
        phase = OscillatorCurvature::advanced (phase, increment);
    }

    phase.store (s.phase + at);
    previous.store (s.previous + at);
}

// CubicTablePosition in lanes: the whole entry at or below phase x 512 (as
// a float), and t, the fraction towards the next.
template <typename L>
MERIDANE_LANES_INLINE L skyEntry (L phase, L& t) noexcept
{
    const L x = lanesHeldInRange (phase * 512.0f, -16777216.0f, 16777216.0f);
    L whole = lanesTruncated (x);
    whole = select (x < whole, whole - 1.0f, whole);
    t = x - whole;
    return whole;
}

// A cubic piece read at fraction t.
template <typename L>
MERIDANE_LANES_INLINE L cubicAt (L c3, L c2, L c1, L y1, L t) noexcept
{
    return ((c3 * t + c2) * t + c1) * t + y1;
}

// The Sky wave: both channels of each lane's band, crossfaded as
// SkyWavetable::readStereo does it. The rows hold each lane's cubic pieces
// (active left, active right, fading left, fading right).
template <typename L>
MERIDANE_LANES_INLINE void sky (OscillatorLaneState& s, const float* const* activeL, const float* const* activeR,
                                const float* const* fadingL, const float* const* fadingR, float crossfade,
                                int at, int length, float* left, float* right) noexcept
{
    L phase = L::load (s.phase + at);
    const L increment = L::load (s.increment + at);
    const bool fading = crossfade < 1.0f;
    const L weight (crossfade), fadingWeight (1.0f - crossfade);
    alignas (32) int32_t index[L::size];

    for (int i = 0; i < length; ++i)
    {
        L t;
        truncateToInts (skyEntry (phase, t), index);
        for (int j = 0; j < L::size; ++j)
            index[j] = skyPieceStride * (index[j] & 511);

        L c3, c2, c1, y1;
        loadTransposed (activeL + at, index, c3, c2, c1, y1);
        L outL = cubicAt (c3, c2, c1, y1, t);
        loadTransposed (activeR + at, index, c3, c2, c1, y1);
        L outR = cubicAt (c3, c2, c1, y1, t);

        if (fading)
        {
            loadTransposed (fadingL + at, index, c3, c2, c1, y1);
            outL = cubicAt (c3, c2, c1, y1, t) * fadingWeight + outL * weight;
            loadTransposed (fadingR + at, index, c3, c2, c1, y1);
            outR = cubicAt (c3, c2, c1, y1, t) * fadingWeight + outR * weight;
        }

        outL.store (left + i * stride + at);
        outR.store (right + i * stride + at);
        phase = OscillatorCurvature::advanced (phase, increment);
    }

    phase.store (s.phase + at);
}
} // namespace OscillatorLaneKernels
