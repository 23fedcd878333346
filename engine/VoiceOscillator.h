#pragma once

#include "engine/OscillatorCurvature.h"
#include "engine/SkyWavetable.h"

#include <cmath>
#include <cstdint>

// One phase-accumulating oscillator of a synth voice. It plays an
// alias-suppressed saw or pulse (differentiated parabolic waves of third
// order: the second difference of an integrated polynomial, scaled back to
// unit height; see OscillatorCurvature) or a sine; for the Sky wave it
// supplies the phase, increment and band with which the voice reads the sky
// wavetable. Helio and Orbit are rendered elsewhere in the voice; for them
// the oscillator is silent.
//
// A voice owns fifteen (seven unison oscillators for each of its two
// oscillator groups, and the sub) and writes wave, pulseWidth, phase and
// warmup directly, and renders a group's unison oscillators together in
// float lanes (OscillatorLanes) with the same arithmetic as nextSample.
// Audio thread only; nothing allocates.
struct VoiceOscillator
{
    enum Wave : int32_t { saw = 0, sine = 1, pulse = 2, sky = 3, helio = 4, orbit = 5 };

    const SkyWavetable* wavetable = nullptr;
    float sampleRate = 44100.0f;
    float frequency = 440.0f;     // Hz
    float phase = 0.0f;           // cycles, [0, 1)
    float increment = 0.01f;      // cycles per sample
    double dpwScale = 1.0;        // pi^2 / (24 sin^2 (pi f / fs)): unit height for the saw (its float, as used)
    float pulseWidth = 0.5f;      // 0.05..0.95
    int32_t warmup = 0;           // samples of history gathered, 0..2
    int32_t band = 0;             // the sky wavetable band that fits the frequency
    int32_t wave = saw;

    // Where the last sample was taken and the step from the one before: the
    // history of the differentiators.
    float previousPhase = 0.0f;
    float stepBefore = 0.01f;

    // From setFrequency: 2 x dpwScale, and the largest difference of a step
    // from the increment at which equal steps count as the plain second
    // difference (0.1 % of the increment, rounded down to a float).
    float curvatureGain = 2.0f;
    float stepTolerance = 1.0e-5f;

    // From the pulse width (kept up with it by edgesFor): the phase at which
    // the shifted saw wraps, 1 - width, as a float and the small rest, and
    // the pulse's offset 2 x width - 1.
    float edgeWidth = -1.0f;
    float edgeHigh = 0.5f, edgeLow = 0.0f, widthOffset = 0.0f;

    // For a new sample rate: the table to read for the Sky wave, phase 0,
    // history and warm-up cleared, the frequency set again for the new rate.
    // The wave stays.
    void prepare (float newSampleRate, const SkyWavetable* table) noexcept;

    // Sets the frequency, limited to 8 Hz .. 0.45 x the sample rate (a value
    // that is not a number gives 8 Hz), with the increment, the saw scale and
    // the band: the first of 0, 1, 2 whose highest harmonic (16, 8, 4) stays
    // below 0.45 x the sample rate, else 2.
    void setFrequency (float hz) noexcept;

    // The plain-step tolerance of an increment (see stepTolerance).
    static float toleranceOf (float increment) noexcept;

    // Changes the wave; a change restarts the warm-up, so a saw or pulse stays
    // silent for two samples instead of clicking on stale history.
    void setWave (int32_t newWave) noexcept;

    // Clears the history and the warm-up (note starts).
    void resetHistory() noexcept;

    // The edge values of the current pulse width (see edgeHigh).
    void edgesFor (float width) noexcept;

    // The current sample of the saw, sine or pulse, then the phase moves on.
    // The saw rises from -1 to +1 over each cycle. The pulse is a saw minus a
    // saw shifted by the width, offset by -(2 x width - 1): at width 0.5 it
    // swings between -1 and +1; at another width w its levels are 1 - 4w and
    // 3 - 4w (the upper one for the last w of the cycle), so narrow and wide
    // pulses keep a steady offset of 1 - 2w, as the instrument's sound has it.
    // A saw or pulse outputs 0 for the first two samples after a reset. The
    // Sky, Helio and Orbit waves give 0 here (the phase still moves).
    //
    // A new pulse width moves the shifted saw to another phase at once; the
    // curvature is always taken at the current width through the phases the
    // samples before really had, as if the width had always been the new
    // one (a jump in its history would click at thousands of times full
    // scale at low notes).
    float nextSample() noexcept
    {
        float out = 0.0f;

        switch (wave)
        {
            case saw:
            case pulse:
            {
                const auto steps = OscillatorCurvature::stepsTo (phase, previousPhase, stepBefore, increment, stepTolerance, curvatureGain);

                if (warmup >= 2)
                {
                    if (wave == saw)
                    {
                        out = OscillatorCurvature::saw (phase, steps);
                    }
                    else
                    {
                        if (pulseWidth != edgeWidth)
                            edgesFor (pulseWidth);
                        out = OscillatorCurvature::pulse (phase, steps, pulseWidth, edgeHigh, edgeLow, widthOffset);
                    }
                }
                else
                {
                    ++warmup;
                }

                stepBefore = steps.s0;
                break;
            }

            case sine:
                out = OscillatorCurvature::sine (phase);
                break;

            default:
                break;
        }

        previousPhase = phase;
        phase = OscillatorCurvature::advanced (phase, increment);
        return out;
    }

    // The stereo sample a voice mixes for this oscillator's wave: saw, sine
    // and pulse give one nextSample on both sides; Sky reads the left and
    // right sky tables at the phase and band (silence without a table), then
    // moves the phase on; Helio and Orbit give silence and leave the phase.
    void nextStereoSample (float& left, float& right) noexcept
    {
        switch (wave)
        {
            case saw:
            case sine:
            case pulse:
                left = right = nextSample();
                return;

            case sky:
                if (wavetable != nullptr)
                    wavetable->readStereo (band, phase, left, right);
                else
                    left = right = 0.0f;
                phase = OscillatorCurvature::advanced (phase, increment);
                return;

            default:
                left = right = 0.0f;
                return;
        }
    }
};
