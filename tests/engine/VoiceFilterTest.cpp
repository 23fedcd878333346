/*
 * Compares the filter with theory in three ways. A quiet sine is run through copies of a
 * configured filter and its gain is held against the closed-form response, then the limits on the
 * cutoff and the two derived coefficients are checked, and at last a hard-driven resonance shows
 * that the soft clip bounds the output. Sample rate and damping are set before setSvfCutoff in
 * each test, because the coefficients it computes depend on both.
 */
#include "engine/VoiceFilter.h"

#include "tests/support/SignalProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
    // The analogue prototype the trapezoidal filter maps exactly onto: with
    // s = j tan (pi f / fs) / g, low-pass 1 / (s^2 + k s + 1), band-pass
    // s / (...), high-pass s^2 / (...).
    double analyticGain (int mode, int stages, double g, double k, double hz, double fs)
    {
        // Dividing by g puts the cutoff at s = j. There the denominator is k j, so one stage has a
        // gain of 1 / k in each of the three modes: Q 6 gives 6.
        const std::complex<double> s (0.0, std::tan (SignalProbe::pi * hz / fs) / g);
        const auto denominator = s * s + k * s + 1.0;
        const auto h = mode == VoiceFilter::lowPass ? 1.0 / denominator
                     : mode == VoiceFilter::bandPass ? s / denominator
                                                     : s * s / denominator;
        // The stages are identical and in series, so their gains multiply: a gain of 0.5 becomes
        // 0.25 with two stages.
        return std::pow (std::abs (h), stages);
    }

    // The filter is taken by value, so each measurement starts from the caller's unused state and
    // leaves no ringing behind for the next frequency.
    double measuredGain (VoiceFilter filter, double hz, double fs)
    {
        // A very quiet sine, so that the band-pass state's soft clip stays
        // linear: it shaves (8/27) u^2 off the state in every sample, which at
        // a low cutoff and a high Q adds damping already at -60 dB.
        const double amplitude = 1.0e-5;
        // One second lets the transient die away before half a second is kept. The probed
        // frequencies are even numbers of hertz, so that window holds whole cycles, for example 42
        // at 84 Hz.
        const int settle = (int) fs, length = (int) fs / 2;
        std::vector<float> out ((size_t) length);
        for (int i = 0; i < settle + length; ++i)
        {
            const float x = (float) (amplitude * std::sin (2.0 * SignalProbe::pi * hz * i / fs));
            const float y = filter.process (0, x);
            if (i >= settle)
                out[(size_t) (i - settle)] = y;
        }
        return SignalProbe::amplitudeAt (out, hz, fs) / amplitude;
    }
}

TEST (VoiceFilter, FollowsTheAnalyticResponseOfEveryModeAtEveryRate)
{
    struct Mode { int mode, stages; const char* name; };
    const Mode modes[] { { VoiceFilter::lowPass, 1, "low" }, { VoiceFilter::bandPass, 1, "band" },
                         { VoiceFilter::highPass, 1, "high" }, { VoiceFilter::lowPass, 2, "low 24" } };

    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& m : modes)
        {
            for (float cutoff : { 120.0f, 1000.0f, 7000.0f })
            {
                for (float q : { 0.707f, 6.0f })
                {
                    VoiceFilter filter;
                    filter.sampleRate = (float) fs;
                    filter.k = 1.0f / q;
                    filter.mode = m.mode;
                    filter.stages = m.stages;
                    setSvfCutoff (filter, cutoff);

                    for (double ratio : { 0.25, 0.7, 1.0, 1.4, 2.5 })
                    {
                        const double hz = cutoff * ratio;
                        // The expectation uses the g the filter holds, so a wrong mapping from
                        // cutoff to g would not show here; the next test covers that.
                        const double expected = analyticGain (m.mode, m.stages, filter.g, filter.k, hz, fs);
                        if (expected < 1.0e-3)
                            continue;   // below the measurement's floor
                        const double measured = measuredGain (filter, hz, fs);
                        EXPECT_NEAR (20.0 * std::log10 (measured / expected), 0.0, 0.05)
                            << m.name << " " << cutoff << " Hz Q " << q << " at " << hz << " Hz, " << fs;
                    }
                }
            }
        }
    }
}

TEST (VoiceFilter, CutoffLimitsAndTheCoefficients)
{
    struct Case { float fs, asked, used; };
    // The cutoff is held between 20 Hz and 0.45 of the sample rate: 0.45 x 48000 = 21600 and 0.45
    // x 44100 = 19845, while 30000 passes unchanged at 96 kHz. NaN ends at the lower limit.
    const Case cases[] {
        { 48000.0f, 1000.0f, 1000.0f },
        { 48000.0f, 5.0f, 20.0f },
        { 48000.0f, -100.0f, 20.0f },
        { 48000.0f, std::nanf (""), 20.0f },
        { 48000.0f, 30000.0f, 21600.0f },
        { 44100.0f, 1.0e9f, 19845.0f },
        { 96000.0f, 30000.0f, 30000.0f },
    };
    for (const auto& c : cases)
    {
        VoiceFilter filter;
        filter.sampleRate = c.fs;
        filter.k = 0.5f;
        setSvfCutoff (filter, c.asked);
        EXPECT_FLOAT_EQ (filter.g, (float) std::tan (SignalProbe::pi * c.used / c.fs)) << c.asked;
        EXPECT_FLOAT_EQ (filter.h, 1.0f / (1.0f + filter.g * 0.5f + filter.g * filter.g)) << c.asked;
    }
}

TEST (VoiceFilter, TheBandPassStateIsClippedSoTheFilterStaysBounded)
{
    // The clip: u (u^2 + 27) / (9 u^2 + 27), reaching -1 and 1 at -3 and 3.
    EXPECT_FLOAT_EQ (VoiceFilter::clip (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (VoiceFilter::clip (1.0f), 28.0f / 36.0f);
    EXPECT_FLOAT_EQ (VoiceFilter::clip (3.0f), 1.0f);
    // Beyond 3 the formula alone would overshoot, giving about -1.14 at -7, so the result has to
    // be held at -1.
    EXPECT_FLOAT_EQ (VoiceFilter::clip (-7.0f), -1.0f);
    EXPECT_NEAR (VoiceFilter::clip (1.0e-3f), 1.0e-3f, 1.0e-9f);

    // Q 20 driven hard at its cutoff, full scale.
    for (int mode : { VoiceFilter::lowPass, VoiceFilter::bandPass, VoiceFilter::highPass })
    {
        VoiceFilter filter;
        filter.sampleRate = 48000.0f;
        filter.k = 1.0f / 20.0f;
        filter.mode = mode;
        filter.stages = 2;
        setSvfCutoff (filter, 500.0f);
        float peak = 0.0f;
        for (int i = 0; i < 96000; ++i)
        {
            // A square wave of 96 samples a cycle puts its fundamental right on the resonance for
            // two seconds.
            const float y = filter.process (1, std::sin (2.0f * 3.14159265f * 500.0f * (float) i / 48000.0f) > 0.0f ? 1.0f : -1.0f);
            // std::max keeps the old peak when the new value is NaN, so the bound below would not
            // notice one.
            ASSERT_TRUE (std::isfinite (y));
            peak = std::max (peak, std::abs (y));
        }
        // Without the clip, two stages of gain 20 would raise the fundamental 400 times, far
        // beyond this bound.
        EXPECT_LT (peak, 40.0f) << mode;
    }
}
