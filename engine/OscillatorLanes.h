#pragma once

#include "engine/UnisonGroup.h"
#include "engine/VoiceOscillator.h"

// A voice's unison oscillators of one group, rendered together: four at a
// time in float lanes, each lane with the arithmetic of
// VoiceOscillator::nextStereoSample, so that every oscillator gives what it
// would give on its own and is left in the same state.
//
// The voice renders in runs between control updates; a run's samples come
// out sample by sample with the oscillators side by side:
// left[i * maxLanes + k] is oscillator k's sample i. Audio thread only.
struct OscillatorLanes
{
    static constexpr int maxLanes = 8;
    static constexpr int maxRun = 32;

    // Renders length (at most maxRun) samples of the first count (at most
    // maxLanes) oscillators. The lanes from count up to the next multiple of
    // four hold finite values (silence, or what an idle lane gives), so that
    // a gain of 0 leaves them out; those beyond are left as they are in the
    // output. Saw, sine and pulse write only left (both sides are the same)
    // and return false; the Sky wave writes both sides and returns true;
    // Helio and Orbit give silence (left only) and leave the phases. When the
    // oscillators do not all play the same wave each one renders on its own.
    static bool render (VoiceOscillator* oscillators, int count, int length, float* left, float* right) noexcept;

    // The same for the first count slots of a group, rendered where they lie
    // (the slots past count are left as they are).
    static bool render (UnisonGroup& group, int count, int length, float* left, float* right) noexcept;

    // Two groups of count (at most four) oscillators in one pass of the
    // eight lanes, where the processor has them: group a's oscillator k in
    // lane k, group b's in lane 4 + k, the lanes past count in each half
    // finite, each lane rendered as render renders it. Only where every
    // oscillator of both plays the same saw, pulse, sine or Sky wave (from
    // one table); returns 0 where it did not render (render each group
    // then), 1 where only left was written (both sides are the same), 2
    // where both were.
    static int renderPair (VoiceOscillator* a, VoiceOscillator* b, int count, int length, float* left, float* right) noexcept;
    static int renderPair (UnisonGroup& a, UnisonGroup& b, int count, int length, float* left, float* right) noexcept;

    // One oscillator's saw, pulse or sine for length (at most maxRun)
    // samples into out, four or eight samples at a time in lanes (the phases
    // come first, one after the other, as the oscillator steps them), with
    // the arithmetic of VoiceOscillator::nextSample. Other waves render as
    // nextSample does. out has room for maxRun samples: saw and pulse may
    // write past length, up to the next multiple of eight.
    static void renderAlone (VoiceOscillator& oscillator, int length, float* out) noexcept;

    // Whether groups of more than four may use the eight lanes of the
    // processors that have them (on by default; tests turn it off to hear
    // the four-lane way on those processors too).
    static void allowWideLanes (bool allowed) noexcept;

    // Whether groups of more than four take the eight lanes here (allowed,
    // and the processor has them): the voice mixes such groups in eight
    // lanes then too.
    static bool usesWideLanes() noexcept;

    // VoiceOscillator::setFrequency for the first count (at most maxLanes)
    // oscillators, oscillator k to hz[k], worked out in lanes with the same
    // arithmetic.
    static void setFrequencies (VoiceOscillator* oscillators, int count, const float* hz) noexcept;

    // The same for the first count slots of a group (the others stay).
    static void setFrequencies (UnisonGroup& group, int count, const float* hz) noexcept;
};
