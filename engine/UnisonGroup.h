#pragma once

#include "engine/OscillatorLaneState.h"
#include "engine/VoiceOscillator.h"

#include <cstdint>

class SkyWavetable;

// A unison group's oscillators (up to eight; a synth voice plays seven),
// kept side by side from run to run: each field of the oscillators one
// array, slot k in lane k, so that OscillatorLanes renders them in place
// instead of gathering them from the oscillators and handing them back on
// every call, which a voice cut into short stretches paid for each one.
//
// Every slot is what a VoiceOscillator with the same history would be:
// prepare, the wave, the pulse width, a restart and the frequencies change
// it as they change an oscillator, and OscillatorLanes renders it with the
// oscillators' arithmetic. Audio thread only; nothing allocates.
struct UnisonGroup
{
    static constexpr int maxSlots = OscillatorLaneState::maxLanes;

    // Phase, history, increment, plain-step tolerance, curvature gain,
    // warm-up (0..2), pulse width and its edges of each slot.
    OscillatorLaneState lanes;
    alignas (32) int32_t band[maxSlots];     // the sky wavetable band that fits the frequency
    alignas (32) float frequency[maxSlots];  // Hz
    alignas (32) float edgeWidth[maxSlots];  // the pulse width the edges were worked out for
    int32_t wave[maxSlots];
    const SkyWavetable* wavetable = nullptr;
    float sampleRate = 44100.0f;

    // Every slot a saw at 440 Hz, as a new oscillator set to it.
    UnisonGroup() noexcept;

    // VoiceOscillator::prepare for every slot.
    void prepare (float newSampleRate, const SkyWavetable* table) noexcept;

    // VoiceOscillator::setWave for one slot: a change restarts its warm-up.
    void setWave (int slot, int32_t newWave) noexcept
    {
        if (newWave != wave[slot])
        {
            wave[slot] = newWave;
            lanes.warm[slot] = 0.0f;
        }
    }

    // The slot's pulse width (its edges follow when it plays the pulse).
    void setPulseWidth (int slot, float width) noexcept { lanes.width[slot] = width; }

    // A note start: the slot's phase, and its history and warm-up cleared
    // (VoiceOscillator::resetHistory).
    void restart (int slot, float phase) noexcept
    {
        lanes.phase[slot] = phase;
        lanes.warm[slot] = 0.0f;
        lanes.previous[slot] = phase;
        lanes.stepBefore[slot] = lanes.increment[slot];
    }

    // The slot as an oscillator, and an oscillator's state into the slot.
    VoiceOscillator oscillator (int slot) const noexcept;
    void take (int slot, const VoiceOscillator& oscillator) noexcept;
};
