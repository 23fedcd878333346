#include "engine/VoiceOscillator.h"

#include "engine/OscillatorLanes.h"
#include "engine/UnisonGroup.h"

#include "tests/support/SignalProbe.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
    VoiceOscillator makeOscillator (int wave, float sampleRate, float hz, float width = 0.5f)
    {
        VoiceOscillator osc;
        osc.prepare (sampleRate, nullptr);
        osc.setWave (wave);
        osc.pulseWidth = width;
        osc.setFrequency (hz);
        return osc;
    }

    std::vector<float> render (VoiceOscillator& osc, int numSamples)
    {
        std::vector<float> out ((size_t) numSamples);
        for (auto& v : out)
            v = osc.nextSample();
        return out;
    }

    // After the warm-up, and from a cycle start on.
    std::vector<float> settled (std::vector<float> x, int skip)
    {
        x.erase (x.begin(), x.begin() + skip);
        return x;
    }
}

TEST (VoiceOscillator, FrequencyLimitsAndBands)
{
    struct Case { float sampleRate, hz, frequency; int band; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] {
        { 48000.0f, 5.0f, 8.0f, 0 },
        { 48000.0f, -300.0f, 8.0f, 0 },
        { 48000.0f, nan, 8.0f, 0 },
        { 48000.0f, 30000.0f, 21600.0f, 2 },
        { 48000.0f, std::numeric_limits<float>::infinity(), 21600.0f, 2 },
        { 48000.0f, 1349.0f, 1349.0f, 0 },
        { 48000.0f, 1350.0f, 1350.0f, 1 },   // 16 x 1350 is not below 21600
        { 48000.0f, 2699.0f, 2699.0f, 1 },
        { 48000.0f, 2700.0f, 2700.0f, 2 },
        { 44100.0f, 1240.0f, 1240.0f, 0 },
        { 44100.0f, 1241.0f, 1241.0f, 1 },
        { 96000.0f, 2699.0f, 2699.0f, 0 },
        { 96000.0f, 50000.0f, 43200.0f, 2 },
    };
    for (const auto& c : cases)
    {
        auto osc = makeOscillator (VoiceOscillator::saw, c.sampleRate, c.hz);
        EXPECT_FLOAT_EQ (osc.frequency, c.frequency) << c.sampleRate << " " << c.hz;
        EXPECT_FLOAT_EQ (osc.increment, c.frequency / c.sampleRate) << c.hz;
        EXPECT_EQ (osc.band, c.band) << c.sampleRate << " " << c.hz;
        EXPECT_TRUE (std::isfinite (osc.dpwScale)) << c.hz;
    }
}

TEST (VoiceOscillator, FreshSawIsSilentForTwoSamplesThenFollowsThePhase)
{
    auto osc = makeOscillator (VoiceOscillator::saw, 48000.0f, 100.0f);
    osc.phase = 0.1f;
    EXPECT_EQ (osc.nextSample(), 0.0f);
    EXPECT_EQ (osc.nextSample(), 0.0f);

    // The second difference is centred on the sample before the current one.
    for (int i = 0; i < 400; ++i)
    {
        const float centre = osc.phase - osc.increment;
        const float out = osc.nextSample();
        if (centre > 0.01f && centre < 0.99f)
        {
            ASSERT_NEAR (out, 2.0f * centre - 1.0f, 1.0e-3f) << i;
        }
    }

    // A change of wave restarts the warm-up; the sine starts at once.
    osc.setWave (VoiceOscillator::sine);
    EXPECT_NE (osc.nextSample(), 0.0f);
    osc.setWave (VoiceOscillator::pulse);
    EXPECT_EQ (osc.nextSample(), 0.0f);
    EXPECT_EQ (osc.nextSample(), 0.0f);
    EXPECT_NE (osc.nextSample(), 0.0f);
}

TEST (VoiceOscillator, PulseLevelsAndTheirOffset)
{
    // At width w the pulse sits at 1 - 4w and rises to 3 - 4w for the last w
    // of each cycle, so its mean is 1 - 2w.
    for (float width : { 0.05f, 0.25f, 0.5f, 0.7f, 0.95f })
    {
        auto osc = makeOscillator (VoiceOscillator::pulse, 48000.0f, 100.0f, width);   // 480 samples a cycle
        auto out = render (osc, 2 + 480 * 20);
        const auto cycles = settled (out, 2);

        int wrong = 0;
        for (size_t i = 0; i < cycles.size(); ++i)
        {
            const double phase = std::fmod ((double) (i + 1) / 480.0, 1.0);   // the centre sample's phase
            const double toEdge = std::min ({ std::abs (phase - (1.0 - width)), phase, 1.0 - phase });
            if (toEdge < 3.0 / 480.0)
                continue;
            const double expected = phase >= 1.0 - width ? 3.0 - 4.0 * width : 1.0 - 4.0 * width;
            wrong += std::abs (cycles[i] - expected) > 2.0e-3 ? 1 : 0;
        }
        EXPECT_EQ (wrong, 0) << width;
        EXPECT_NEAR (SignalProbe::mean (cycles), 1.0 - 2.0 * width, 2.0e-3) << width;
    }
}

// Pitch and level of each wave as a listener measures them, at the three rates.
// The level is that of the ideal wave's harmonics below half the sample rate.
TEST (VoiceOscillator, PitchAndLevelOfEachWave)
{
    struct Case
    {
        const char* what;
        int wave;
        float width;
        double dc;
        double (*harmonic) (int k);   // amplitude of the k-th harmonic
        double peak;
    };
    const Case cases[] {
        { "saw", VoiceOscillator::saw, 0.5f, 0.0, [] (int k) { return 2.0 / (SignalProbe::pi * k); }, 1.0 },
        { "sine", VoiceOscillator::sine, 0.5f, 0.0, [] (int k) { return k == 1 ? 1.0 : 0.0; }, 1.0 },
        { "square", VoiceOscillator::pulse, 0.5f, 0.0, [] (int k) { return k % 2 == 1 ? 4.0 / (SignalProbe::pi * k) : 0.0; }, 1.0 },
        // 0 for three quarters of the cycle, 2 for the last quarter
        { "pulse 0.25", VoiceOscillator::pulse, 0.25f, 0.5,
          [] (int k) { return 4.0 * std::abs (std::sin (SignalProbe::pi * k * 0.25)) / (SignalProbe::pi * k); }, 2.0 },
    };

    for (float sampleRate : { 44100.0f, 48000.0f, 96000.0f })
    {
        for (float hz : { 55.0f, 440.0f, 1760.0f })
        {
            for (const auto& c : cases)
            {
                auto osc = makeOscillator (c.wave, sampleRate, hz, c.width);
                const auto out = settled (render (osc, (int) sampleRate + 2), 2);
                EXPECT_NEAR (SignalProbe::crossingFrequency (out, sampleRate), hz, hz * 2.0e-4) << c.what << " " << sampleRate << " " << hz;

                double power = c.dc * c.dc;
                for (int k = 1; k * hz < sampleRate / 2.0f; ++k)
                    power += 0.5 * c.harmonic (k) * c.harmonic (k);
                const double ideal = std::sqrt (power);
                // The alias suppression takes a little more off the top harmonics.
                const double tolerance = hz > 1000.0f ? 0.04 : 0.01;
                EXPECT_NEAR (SignalProbe::rms (out), ideal, ideal * tolerance) << c.what << " " << sampleRate << " " << hz;

                float peak = 0.0f;
                for (float v : out)
                    peak = std::max (peak, std::abs (v));
                EXPECT_NEAR (peak, c.peak, c.peak * 0.08) << c.what << " " << sampleRate << " " << hz;
            }
        }
    }
}

// The differentiated parabolic saw keeps its fold-back far below a plain
// phase ramp's: at 3.5 kHz and 48 kHz the strongest component below 8 kHz
// that is not a harmonic is measured against the fundamental. (Near half the
// sample rate the fold-back of the harmonics just above it stays strong; that
// is the nature of this alias suppression.)
TEST (VoiceOscillator, SawSuppressesAliasing)
{
    const double sampleRate = 48000.0, hz = 3500.0;
    auto osc = makeOscillator (VoiceOscillator::saw, (float) sampleRate, (float) hz);
    const auto out = settled (render (osc, 48002), 2);

    std::vector<float> plain (out.size());
    double phase = 0.0;
    for (auto& v : plain)
    {
        v = (float) (2.0 * phase - 1.0);
        phase = std::fmod (phase + hz / sampleRate, 1.0);
    }

    auto worstAlias = [&] (const std::vector<float>& x)
    {
        const double fundamental = SignalProbe::amplitudeAt (x, hz, sampleRate);
        double worst = 0.0;
        // Fold-back of a 3.5 kHz tone at 48 kHz lands on multiples of 500 Hz.
        for (double f = 500.0; f < 8000.0; f += 500.0)
            if (std::fmod (f, hz) != 0.0)
                worst = std::max (worst, SignalProbe::amplitudeAt (x, f, sampleRate));
        return 20.0 * std::log10 (worst / fundamental);
    };

    const double smooth = worstAlias (out), raw = worstAlias (plain);
    EXPECT_LT (smooth, -50.0);
    EXPECT_LT (smooth, raw - 30.0) << "smooth " << smooth << " dB, plain " << raw << " dB";
}

// The voice sets frequency and width every 32 samples (glides, pitch
// envelopes, matrix modulation, the Moon's width drive). Through all of that
// a saw stays on 2 x phase - 1 and a pulse on its two levels, away from the
// edges themselves: no step of pitch or width may click.
TEST (VoiceOscillator, WavesStayCleanThroughPitchAndWidthChanges)
{
    struct Case
    {
        const char* what;
        int wave;
        float sampleRate;
        float (*hzAt) (int tick);      // frequency for each control tick of 32 samples
        float (*widthAt) (int tick);
    };
    const Case cases[] {
        { "a low saw at a steady pitch", VoiceOscillator::saw, 96000.0f,
          [] (int) { return 27.5f; }, [] (int) { return 0.5f; } },
        { "a saw jumping down five octaves", VoiceOscillator::saw, 48000.0f,
          [] (int t) { return t < 40 ? 1600.0f : 50.0f; }, [] (int) { return 0.5f; } },
        { "a saw jumping up five octaves", VoiceOscillator::saw, 48000.0f,
          [] (int t) { return t < 400 ? 50.0f : 1600.0f; }, [] (int) { return 0.5f; } },
        { "a saw gliding four octaves", VoiceOscillator::saw, 44100.0f,
          [] (int t) { return 55.0f * std::pow (2.0f, std::min (4.0f, (float) t / 200.0f)); }, [] (int) { return 0.5f; } },
        { "a pulse with its width swept", VoiceOscillator::pulse, 48000.0f,
          [] (int) { return 55.0f; }, [] (int t) { return 0.5f + 0.4f * std::sin ((float) t * 0.02f); } },
        { "a pulse with its width jumping", VoiceOscillator::pulse, 44100.0f,
          [] (int) { return 110.0f; }, [] (int t) { return (t / 10) % 2 == 0 ? 0.1f : 0.8f; } },
        { "a pulse gliding while its width moves", VoiceOscillator::pulse, 96000.0f,
          [] (int t) { return 40.0f * std::pow (2.0f, (float) (t % 300) / 100.0f); },
          [] (int t) { return 0.3f + 0.2f * std::sin ((float) t * 0.05f); } },
    };

    for (const auto& c : cases)
    {
        VoiceOscillator osc;
        osc.prepare (c.sampleRate, nullptr);
        osc.setWave (c.wave);
        int wrong = 0, checked = 0;
        double worst = 0.0;
        double before = 0.0, last = 0.0;   // the phases of the two samples before

        for (int tick = 0; tick < 1200; ++tick)
        {
            osc.setFrequency (c.hzAt (tick));
            osc.pulseWidth = c.widthAt (tick);
            for (int i = 0; i < 32; ++i)
            {
                // Each sample is the curvature through the phases of the last
                // three samples: 2 x their mean - 1 for the saw, however
                // unevenly they lie. Skipped where they straddle an edge.
                const double now = osc.phase;
                const double w = osc.pulseWidth;
                const float out = osc.nextSample();
                const bool straddlesWrap = before > last || last > now;
                const bool straddlesEdge = c.wave == VoiceOscillator::pulse && before < 1.0 - w && now >= 1.0 - w;
                const double mean = (before + last + now) / 3.0;
                before = last;
                last = now;
                if ((tick == 0 && i < 2) || straddlesWrap || straddlesEdge)
                    continue;

                const double expected = c.wave == VoiceOscillator::saw ? 2.0 * mean - 1.0
                                                                       : (now >= 1.0 - w ? 3.0 - 4.0 * w : 1.0 - 4.0 * w);
                ++checked;
                worst = std::max (worst, std::abs (out - expected));
                wrong += std::abs (out - expected) > 0.01 ? 1 : 0;
            }
        }
        EXPECT_EQ (wrong, 0) << c.what << ": worst " << worst;
        EXPECT_GT (checked, 30000) << c.what;
    }
}

TEST (VoiceOscillator, SkyWaveReadsTheWavetableAtItsPhaseAndBand)
{
    auto table = std::make_unique<SkyWavetable>();
    SkyPartials partials;
    for (auto& p : partials)
        p.level = 0.0f;
    partials[0] = { 1, 1.0f, 0.0f, -1.0f };   // a sine on the left
    partials[1] = { 8, 1.0f, 0.0f, 1.0f };    // the 8th harmonic on the right
    partials[2] = { 16, 1.0f, 0.0f, 1.0f };   // the 16th on the right, band 0 only
    table->build (partials);
    table->advanceCrossfade (48000, 48000.0);

    VoiceOscillator osc;
    osc.prepare (48000.0f, table.get());
    osc.setWave (VoiceOscillator::sky);

    for (float hz : { 220.0f, 2000.0f, 4000.0f })
    {
        osc.setFrequency (hz);
        osc.phase = 0.3f;
        for (int i = 0; i < 64; ++i)
        {
            const float phase = osc.phase;
            float left = 0.0f, right = 0.0f;
            osc.nextStereoSample (left, right);
            ASSERT_FLOAT_EQ (left, table->read (0, osc.band, phase));
            ASSERT_FLOAT_EQ (right, table->read (1, osc.band, phase));
            ASSERT_NEAR (osc.phase, std::fmod (phase + osc.increment, 1.0f), 1.0e-6f);
        }
    }

    // Without a table the Sky wave is silent, and its phase still runs.
    osc.prepare (48000.0f, nullptr);
    osc.setFrequency (440.0f);
    float left = 1.0f, right = 1.0f;
    osc.nextStereoSample (left, right);
    EXPECT_EQ (left, 0.0f);
    EXPECT_EQ (right, 0.0f);
    EXPECT_FLOAT_EQ (osc.phase, osc.increment);
}

TEST (VoiceOscillator, StereoSampleOfEachWave)
{
    struct Case { int wave; bool sounds; bool phaseMoves; };
    const Case cases[] {
        { VoiceOscillator::saw, true, true },
        { VoiceOscillator::sine, true, true },
        { VoiceOscillator::pulse, true, true },
        { VoiceOscillator::helio, false, false },
        { VoiceOscillator::orbit, false, false },
    };
    for (const auto& c : cases)
    {
        auto osc = makeOscillator (c.wave, 48000.0f, 300.0f);
        osc.phase = 0.2f;
        auto twin = osc;
        float peak = 0.0f;
        for (int i = 0; i < 100; ++i)
        {
            float left = 0.0f, right = 0.0f;
            osc.nextStereoSample (left, right);
            ASSERT_EQ (left, right) << c.wave;
            if (c.sounds)
            {
                ASSERT_EQ (left, twin.nextSample()) << c.wave;
            }
            peak = std::max (peak, std::abs (left));
        }
        EXPECT_EQ (peak > 0.5f, c.sounds) << c.wave;
        EXPECT_EQ (osc.phase != 0.2f, c.phaseMoves) << c.wave;
    }
}

// Every input at its extremes, for many blocks: the output stays finite and
// within the pulse's widest swing.
TEST (VoiceOscillator, ExtremeInputsStayFiniteAndBounded)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const float extremes[] { 0.0f, -1.0e9f, 1.0e9f, 8.0f, 1.0e-30f, 20000.0f,
                             std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    auto table = std::make_unique<SkyWavetable>();

    for (float sampleRate : { 44100.0f, 96000.0f, 192000.0f })
    {
        VoiceOscillator osc;
        osc.prepare (sampleRate, table.get());
        float peak = 0.0f;
        for (int block = 0; block < 400; ++block)
        {
            osc.setWave ((int) (unit (random) * 4.0f) % 4);
            osc.pulseWidth = 0.05f + 0.9f * unit (random);
            osc.setFrequency (block % 2 == 0 ? extremes[(size_t) block / 2 % 8] : 10.0f * std::pow (2000.0f, unit (random)));
            for (int i = 0; i < 32; ++i)
            {
                float left = 0.0f, right = 0.0f;
                osc.nextStereoSample (left, right);
                ASSERT_TRUE (std::isfinite (left) && std::isfinite (right)) << block;
                peak = std::max ({ peak, std::abs (left), std::abs (right) });
            }
        }
        EXPECT_LT (peak, 4.0f) << sampleRate;
    }
}

TEST (VoiceOscillator, RenderingAllocatesNothing)
{
    auto table = std::make_unique<SkyWavetable>();
    VoiceOscillator osc;
    osc.prepare (48000.0f, table.get());

    ScopedAllocationCount heap;
    float sum = 0.0f;
    for (int wave = 0; wave < 6; ++wave)
    {
        osc.setWave (wave);
        osc.setFrequency (100.0f + 300.0f * (float) wave);
        for (int i = 0; i < 1000; ++i)
        {
            float left = 0.0f, right = 0.0f;
            osc.nextStereoSample (left, right);
            sum += left + right + osc.nextSample();
        }
    }
    EXPECT_EQ (heap.allocations(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}

TEST (VoiceOscillator, AUnisonGroupInLanesAllocatesNothing)
{
    // Every wave of a voice's groups, alone and sharing a pass, with the
    // frequencies set as the voice sets them.
    auto table = std::make_unique<SkyWavetable>();
    UnisonGroup a, b;
    a.prepare (48000.0f, table.get());
    b.prepare (48000.0f, table.get());
    alignas (16) float left[OscillatorLanes::maxRun * OscillatorLanes::maxLanes], right[OscillatorLanes::maxRun * OscillatorLanes::maxLanes];
    const float hz[UnisonGroup::maxSlots] { 100.0f, 110.0f, 120.0f, 130.0f, 140.0f, 150.0f, 160.0f, 170.0f };

    ScopedAllocationCount heap;
    float sum = 0.0f;
    for (int wave = 0; wave < 6; ++wave)
        for (int count : { 3, 7 })
        {
            for (auto* group : { &a, &b })
            {
                for (int k = 0; k < count; ++k)
                {
                    group->setWave (k, wave);
                    group->setPulseWidth (k, 0.3f);
                    group->restart (k, 0.1f * (float) k);
                }
                OscillatorLanes::setFrequencies (*group, count, hz);
            }
            if (OscillatorLanes::renderPair (a, b, count, 17, left, right) == 0)
            {
                OscillatorLanes::render (a, count, 17, left, right);
                OscillatorLanes::render (b, count, 5, left, right);
            }
            sum += left[3] + left[8 * 4 + 1];
        }
    EXPECT_EQ (heap.allocations(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}
