#pragma once

#include "engine/SkyWavetable.h"

#include <cmath>
#include <cstdint>

// One phase-accumulating oscillator of a synth voice. It plays an
// alias-suppressed saw or pulse (differentiated parabolic waves of third
// order: the second difference of an integrated polynomial, scaled back to
// unit height) or a sine; for the Sky wave it supplies the phase, increment
// and band with which the voice reads the sky wavetable. Helio and Orbit are
// rendered elsewhere in the voice; for them the oscillator is silent.
//
// A voice owns fifteen (seven unison oscillators for each of its two
// oscillator groups, and the sub) and writes wave, pulseWidth, phase, the
// history and warmup directly; the helpers below do the common cases. Audio
// thread only; nothing allocates.
struct VoiceOscillator
{
    enum Wave : int32_t { saw = 0, sine = 1, pulse = 2, sky = 3, helio = 4, orbit = 5 };

    const SkyWavetable* wavetable = nullptr;
    float sampleRate = 44100.0f;
    float frequency = 440.0f;     // Hz
    float phase = 0.0f;           // cycles, [0, 1)
    float increment = 0.01f;      // cycles per sample
    double dpwScale = 1.0;
    float pulseWidth = 0.5f;      // 0.05..0.95
    double z1a = 0.0, z2a = 0.0;  // history of the saw's differentiator
    double z1b = 0.0, z2b = 0.0;  // and of the pulse's shifted saw
    int32_t warmup = 0;           // samples of history gathered, 0..2
    int32_t band = 0;             // the sky wavetable band that fits the frequency
    int32_t wave = saw;

    // Where the last sample was taken and the step from the one before, for
    // the differentiators (see secondDifference).
    float previousPhase = 0.0f;
    double stepBefore = 0.01;
    float historyWidth = 0.5f;   // the width the shifted saw's history was taken at

    // For a new sample rate: the table to read for the Sky wave, phase 0,
    // history and warm-up cleared, the frequency set again for the new rate.
    // The wave stays.
    void prepare (float newSampleRate, const SkyWavetable* table) noexcept;

    // Sets the frequency, limited to 8 Hz .. 0.45 x the sample rate (a value
    // that is not a number gives 8 Hz), with the increment, the saw scale and
    // the band: the first of 0, 1, 2 whose highest harmonic (16, 8, 4) stays
    // below 0.45 x the sample rate, else 2.
    void setFrequency (float hz) noexcept;

    // Changes the wave; a change restarts the warm-up, so a saw or pulse stays
    // silent for two samples instead of clicking on stale history.
    void setWave (int32_t newWave) noexcept;

    // Clears both differentiators and the warm-up (note starts).
    void resetHistory() noexcept;

    // The current sample of the saw, sine or pulse, then the phase moves on.
    // The saw rises from -1 to +1 over each cycle. The pulse is a saw minus a
    // saw shifted by the width, offset by -(2 x width - 1): at width 0.5 it
    // swings between -1 and +1; at another width w its levels are 1 - 4w and
    // 3 - 4w (the upper one for the last w of the cycle), so narrow and wide
    // pulses keep a steady offset of 1 - 2w, as the instrument's sound has it.
    // A saw or pulse outputs 0 for the first two samples after a reset. The
    // Sky, Helio and Orbit waves give 0 here (the phase still moves).
    float nextSample() noexcept
    {
        float out = 0.0f;

        switch (wave)
        {
            case saw:
            {
                const double step = stepIntoPhase();
                const double q = parabola ((double) phase);

                if (warmup >= 2)
                    out = (float) (secondDifference (q, z1a, z2a, step) * dpwScale);
                else
                    ++warmup;

                z2a = z1a;
                z1a = q;
                stepBefore = step;
                break;
            }

            case sine:
                out = std::sin (twoPi * phase);
                break;

            case pulse:
            {
                if (pulseWidth != historyWidth)
                    rewriteShiftedHistory();

                // The shifted phase is formed in double: it then moves by
                // exactly the same steps as the phase itself.
                const double shifted = wrapped ((double) phase + (double) pulseWidth);

                const double step = stepIntoPhase();
                const double q1 = parabola ((double) phase);
                const double q2 = parabola (shifted);

                if (warmup >= 2)
                    out = (float) ((secondDifference (q1, z1a, z2a, step) - secondDifference (q2, z1b, z2b, step)) * dpwScale
                                   - (2.0 * (double) pulseWidth - 1.0));
                else
                    ++warmup;

                z2a = z1a;
                z1a = q1;
                z2b = z1b;
                z1b = q2;
                stepBefore = step;
                break;
            }

            default:
                break;
        }

        previousPhase = phase;
        advancePhase();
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
                advancePhase();
                return;

            default:
                left = right = 0.0f;
                return;
        }
    }

    // numSamples stereo samples of nextStereoSample in a row, the wave chosen
    // once for the run (the voice renders its oscillators in runs between
    // control updates).
    void renderRun (float* left, float* right, int numSamples) noexcept
    {
        switch (wave)
        {
            case saw:
            case sine:
            case pulse:
                for (int i = 0; i < numSamples; ++i)
                    left[i] = right[i] = nextSample();
                return;

            case sky:
                for (int i = 0; i < numSamples; ++i)
                    nextStereoSample (left[i], right[i]);
                return;

            default:
                for (int i = 0; i < numSamples; ++i)
                    left[i] = right[i] = 0.0f;
                return;
        }
    }

private:
    static constexpr float twoPi = 6.28318530718f;

    // The integrated saw polynomial x^3 - x of x = 2 x phase - 1.
    static double parabola (double p) noexcept
    {
        const double x = 2.0 * p - 1.0;
        return x * x * x - x;
    }

    static double wrapped (double p) noexcept { return p - std::floor (p); }

    // A new pulse width moves the shifted saw to another phase at once; its
    // history would then hold a jump that the differentiators turn into a
    // click of thousands of times full scale at low notes (every step of a
    // width modulation). Instead the history is taken again at the new width,
    // at the two phases the samples before really had, as if the width had
    // always been the new one.
    void rewriteShiftedHistory() noexcept
    {
        const double w = (double) pulseWidth;
        z1b = parabola (wrapped ((double) previousPhase + w));
        z2b = parabola (wrapped ((double) previousPhase - stepBefore + w));
        historyWidth = pulseWidth;
    }

    // How far the phase moved since the last sample, across the wrap.
    double stepIntoPhase() const noexcept
    {
        const double step = (double) phase - (double) previousPhase;
        return step > 0.0 ? step : step + 1.0;
    }

    // The second difference of the polynomial. While the phase moves in equal
    // steps of the current increment it is the plain q - 2 z1 + z2 that
    // dpwScale is made for. Right after a change of frequency the steps are
    // those of the old increment (and then a mix of both), and the plain
    // difference scaled for the new one would be off by the squared ratio of
    // the increments: a click of up to millions of times full scale after a
    // large pitch jump. There the curvature is taken over the steps the phase
    // really made and scaled to the current increment, which is the same as
    // the plain difference for equal steps. The float phase's own rounding
    // (steps within 0.1 % of the increment) keeps the plain difference.
    double secondDifference (double q, double z1, double z2, double step) const noexcept
    {
        const double nominal = (double) increment;

        if (step == stepBefore && std::abs (step - nominal) <= 1.0e-3 * nominal)
            return q - 2.0 * z1 + z2;

        return ((q - z1) / step - (z1 - z2) / stepBefore) * 2.0 * nominal * nominal / (step + stepBefore);
    }

    void advancePhase() noexcept
    {
        phase += increment;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
};
