/*
 * Renders audio one value at a time in plain arithmetic, as a yardstick for tests. The oscillator
 * and the drive carry their own state from sample to sample, and prepare gives the oscillator its
 * rate, table and cleared history before the first one. The two free functions instead advance the
 * phases, noise, envelope and energy inside the voice or bank they are handed, so a comparison
 * needs a second one in the same starting state. The constellation render goes from bodies to
 * scratch buffers, from pairs of bodies to a stereo voice, then through the envelope into the mix.
 */
#pragma once

// The voice's oscillator and drive and the constellation voice as they were
// before they moved to float lanes: one oscillator at a time with its
// differentiators' history in double, the drive's antiderivative ln cosh in
// double, the constellation's partials one by one, the Helio bank's modes
// summed one after another. The lanes must sound the same: the tests hold them
// to these within -90 dB.
#include "engine/ConstellationVoice.h"
#include "engine/CubicTableRead.h"
#include "engine/HelioModeBank.h"
#include "engine/LogCosh.h"
#include "engine/SharedSineTable.h"
#include "engine/SkyWavetable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ScalarReference
{
// Saw and pulse come from differencing a cubic of the phase twice, which softens the aliasing of
// their jumps. The z values hold the cubic at the last two samples, "a" for the phase itself and
// "b" for the phase shifted by the pulse width; stepBefore is the phase step between those two
// samples.
struct Oscillator
{
    // nextStereoSample gives silence for helio and orbit and leaves the phase where it is.
    // nextSample renders only the first three; for the others it returns zero while the phase
    // still moves.
    enum Wave : int32_t { saw = 0, sine = 1, pulse = 2, sky = 3, helio = 4, orbit = 5 };

    const SkyWavetable* wavetable = nullptr;
    float sampleRate = 44100.0f;
    float frequency = 440.0f;
    float phase = 0.0f;
    float increment = 0.01f;
    double dpwScale = 1.0;
    float pulseWidth = 0.5f;
    double z1a = 0.0, z2a = 0.0;
    double z1b = 0.0, z2b = 0.0;
    int32_t warmup = 0;
    int32_t band = 0;
    int32_t wave = saw;
    float previousPhase = 0.0f;
    double stepBefore = 0.01;
    float historyWidth = 0.5f;

    void prepare (float newSampleRate, const SkyWavetable* table) noexcept
    {
        wavetable = table;
        sampleRate = newSampleRate;
        phase = 0.0f;
        // Derives the increment again for the new rate; it must come before resetHistory, which
        // copies the increment into stepBefore.
        setFrequency (frequency);
        resetHistory();
    }

    void setFrequency (float hz) noexcept
    {
        constexpr double pi = 3.14159265358979323846;
        constexpr float bandHarmonics[] = { 16.0f, 8.0f, 4.0f };
        const float limit = 0.45f * sampleRate;
        // Written so that a frequency that is not a number fails the comparison and becomes 8 Hz
        // too.
        const float f = hz >= 8.0f ? std::min (hz, limit) : 8.0f;

        frequency = f;
        increment = f / sampleRate;

        // The cubic's second derivative is 24 times the saw, so the scale is near 1 / (24
        // increment^2). The sine in place of the increment makes up for what differencing loses at
        // the fundamental.
        const double s = std::sin (pi * (double) f / (double) sampleRate);
        dpwScale = pi * pi / (24.0 * s * s);

        // Takes the first band whose harmonic count stays below the limit, else the last. At 44100
        // Hz the limit is 19845: 1000 Hz gives 16000 and band 0, 2000 Hz gives 32000, then 16000
        // and band 1.
        band = 2;
        for (int i = 0; i < 3; ++i)
        {
            if (bandHarmonics[i] * f < limit)
            {
                band = i;
                break;
            }
        }
    }

    void setWave (int32_t newWave) noexcept
    {
        if (newWave != wave)
        {
            wave = newWave;
            // The history may belong to another wave, so saw and pulse put out two zero samples
            // while they fill it again.
            warmup = 0;
        }
    }

    void resetHistory() noexcept
    {
        z1a = z2a = z1b = z2b = 0.0;
        warmup = 0;
        previousPhase = phase;
        stepBefore = increment;
        historyWidth = pulseWidth;
    }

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
                // Must run before this sample's step is worked out and stored, since it needs the
                // step that led into the previous sample.
                if (pulseWidth != historyWidth)
                    rewriteShiftedHistory();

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
                // The phase moves even without a table, so one set later comes in at the right
                // place.
                advancePhase();
                return;

            default:
                left = right = 0.0f;
                return;
        }
    }

private:
    static constexpr float twoPi = 6.28318530718f;

    // A cubic, x^3 - x for x from -1 to 1. Value and slope agree at both ends (0 and 2), so the
    // wrap leaves no jump for the differences to magnify.
    static double parabola (double p) noexcept
    {
        const double x = 2.0 * p - 1.0;
        return x * x * x - x;
    }

    static double wrapped (double p) noexcept { return p - std::floor (p); }

    // Recomputes the shifted cubic at the last two phases as if the new width had applied there
    // already; otherwise the differences would take the change of width for a jump in the signal.
    void rewriteShiftedHistory() noexcept
    {
        const double w = (double) pulseWidth;
        z1b = parabola (wrapped ((double) previousPhase + w));
        z2b = parabola (wrapped ((double) previousPhase - stepBefore + w));
        historyWidth = pulseWidth;
    }

    double stepIntoPhase() const noexcept
    {
        const double step = (double) phase - (double) previousPhase;
        // A step across the wrap comes out negative: from 0.98 to 0.03 is -0.95, so 0.05. Straight
        // after a reset the step is 0 and becomes 1, but the warmup keeps that one out of the
        // output.
        return step > 0.0 ? step : step + 1.0;
    }

    double secondDifference (double q, double z1, double z2, double step) const noexcept
    {
        const double nominal = (double) increment;

        // Even steps close to the increment allow the plain difference. After a change of
        // frequency the steps differ, and the general form below divides each slope by its own
        // step, then scales back to the nominal one so that dpwScale still fits.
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

// The drive: the mean of tanh between the last driven input and this one,
// from ln cosh in double, times the compensation.
struct Drive
{
    float gain = 1.0f, comp = 1.0f;
    // The last input after the gain, and its ln cosh. The two must stay a pair; the starting zeros
    // are one, as ln cosh 0 is 0.
    float prevIn = 0.0f;
    double prevF = 0.0;

    float next (float input) noexcept
    {
        const float x = gain * input;
        const double f = logCosh (x);
        const float d = x - prevIn;
        // For nearly equal inputs the quotient would be mostly rounding error, or 0 / 0, so tanh
        // at their midpoint stands in.
        const float y = std::abs (d) > 1.0e-4f ? (float) ((f - prevF) / (double) d) : std::tanh ((x + prevIn) * 0.5f);
        prevF = f;
        prevIn = x;
        return y * comp;
    }
};

// The constellation voice's render as it was, partial by partial.
namespace ConstellationDetail
{
inline float sineAt (const float* table, float phase) noexcept
{
    const float x = phase * (float) SharedSineTable::size;
    // The clamp lets a phase of exactly 1 read the last interval with a fraction of 1, so the
    // table needs size + 1 entries.
    const int i = std::min ((int) x, SharedSineTable::size - 1);
    const float frac = x - (float) i;
    return table[i] + (table[i + 1] - table[i]) * frac;
}

// One subtraction is enough only while the increment is at most 1.
inline void advance (float& phase, float increment) noexcept
{
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
}

enum AspectType { conjunction = 0, sextile = 1, square = 2, trine = 3, opposition = 4 };
}

inline void renderConstellationVoice (ConstellationVoice& voice, int n, float intensity, float lfoIncrement1, float lfoIncrement2,
                                      const float* sineTable, const ConstellationVoice::Scratch& scratch) noexcept
{
    using namespace ConstellationDetail;

    for (int k = 0; k < voice.lines.bodyCount; ++k)
    {
        auto& body = voice.partials[k];
        const float* levels = body.entry->partialLevels;
        float* out = scratch.bodies[k];
        for (int i = 0; i < n; ++i)
        {
            float s = 0.0f;
            for (int p = 0; p < body.count; ++p)
            {
                s += sineAt (sineTable, body.phases[p]) * levels[p];
                advance (body.phases[p], (float) (p + 1) * body.inc);
            }
            if (body.noise > 0.0f)
            {
                // One draw per sample, body after body, and none for a body without noise: the
                // generator's sequence depends on this order.
                const float r = voice.random.nextFloat() * 2.0f - 1.0f;
                body.noiseState += (r - body.noiseState) * 0.08f;
                s += body.noiseState * body.noise;
            }
            out[i] = s * 0.32f;
        }
    }

    std::fill (scratch.voiceLeft, scratch.voiceLeft + n, 0.0f);
    std::fill (scratch.voiceRight, scratch.voiceRight + n, 0.0f);
    // Lines skipped below for a missing body still count here and in the pan.
    const float norm = 1.0f / std::sqrt ((float) std::max ((int) voice.lines.lineCount, 1));

    for (int l = 0; l < voice.lines.lineCount; ++l)
    {
        const auto& line = voice.lines.lines[l];
        const int ka = voice.lines.indexOfBody (line.a);
        const int kb = voice.lines.indexOfBody (line.b);
        if (ka < 0 || kb < 0)
            continue;

        const float* a = scratch.bodies[ka];
        const float* b = scratch.bodies[kb];
        const float t = std::clamp ((intensity * 0.65f + 0.35f) * line.strength, 0.0f, 1.0f);
        // Spreads the lines evenly from -0.6 to 0.6: three lines sit at -0.6, 0 and 0.6, a single
        // one in the middle. The square roots below keep the summed power of both sides the same
        // at each place.
        const float pan = voice.lines.lineCount > 1 ? (float) l / (float) (voice.lines.lineCount - 1) * 1.2f - 0.6f : 0.0f;
        const float gainL = std::sqrt (std::clamp ((1.0f - pan) * 0.5f, 0.0f, 1.0f)) * norm;
        const float gainR = std::sqrt (std::clamp ((1.0f + pan) * 0.5f, 0.0f, 1.0f)) * norm;
        // A reference, so the slow movement goes on from block to block.
        float& phase = voice.linePhases[l];

        const auto mixIn = [&] (auto combine) {
            for (int i = 0; i < n; ++i)
            {
                const float m = combine (a[i], b[i]);
                scratch.voiceLeft[i] += m * gainL;
                scratch.voiceRight[i] += m * gainR;
            }
        };

        switch (line.type)
        {
            case conjunction:
                mixIn ([] (float x, float y) { return (x + y) * 0.5f; });
                break;
            case sextile:
                // A slow flare of the second body every 1/0.85 s.
                mixIn ([&] (float x, float y) {
                    advance (phase, lfoIncrement1);
                    // Silent for the first 0.12 of the cycle, then a jump to 1 that has decayed to
                    // about 0.002 by its end.
                    const float e = phase < 0.12f ? 0.0f : std::exp (-(phase - 0.12f) * 7.0f);
                    return (1.0f - 0.45f * e) * x + 1.15f * e * y;
                });
                break;
            case square:
                // At t = 1 only the product of the bodies is left, at t = 0 only their sum.
                mixIn ([t] (float x, float y) { return t * 2.2f * x * y + (x + y) * (1.0f - t); });
                break;
            case trine:
                mixIn ([] (float x, float y) { return (x + y) * 0.78f; });
                break;
            default:
                // Opposition: a swing from one body to the other.
                mixIn ([&] (float x, float y) {
                    advance (phase, lfoIncrement2);
                    const float w = sineAt (sineTable, phase) * 0.5f + 0.5f;
                    return (1.0f - w) * y + w * x;
                });
                break;
        }
    }

    for (int i = 0; i < n; ++i)
    {
        // The envelope steps once per sample even when no line sounds. The result is added, so the
        // caller clears the mix.
        const float g = voice.velocity * voice.envelope.step();
        scratch.mixLeft[i] += g * scratch.voiceLeft[i];
        scratch.mixRight[i] += g * scratch.voiceRight[i];
    }
}

// One stereo sample of the Helio bank, its modes' pan sums taken mode after
// mode.
inline void renderModalBank (HelioModeBank& bank, float& left, float& right) noexcept
{
    const float white = 2.0f * bank.random.nextFloat() - 1.0f;
    bank.energy *= bank.energyDecay;
    const float e = bank.energy + bank.level;
    bank.noiseState += (white - bank.noiseState) * bank.noiseSmoothing;
    const float excitation = e * bank.noiseState * 0.6f;

    float re[HelioModeBank::numModes];

    for (int j = 0; j < HelioModeBank::numModes; ++j)
    {
        const float r = bank.stateRe[j];
        const float i = bank.stateIm[j];
        // Each mode is a decaying rotation. Both new parts need the old pair, hence the copies in
        // r and i; the excitation enters the real part alone.
        const float newRe = (r * bank.rotCos[j] - i * bank.rotSin[j]) * bank.decay[j] + excitation * bank.inGain[j];
        bank.stateIm[j] = (r * bank.rotSin[j] + i * bank.rotCos[j]) * bank.decay[j];
        bank.stateRe[j] = newRe;
        re[j] = newRe;
    }

    float l = 0.0f, r = 0.0f;

    for (int j = 0; j < HelioModeBank::numModes; ++j)
    {
        l += re[j] * bank.panL[j];
        r += re[j] * bank.panR[j];
    }

    left = l;
    right = r;
}

} // namespace ScalarReference
