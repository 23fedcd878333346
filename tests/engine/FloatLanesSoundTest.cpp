// The oscillators and the drive in float lanes sound as the scalar code in
// double did before them (kept in ScalarReference.h): what differs is
// rounding, at least 90 dB below the signal, through steady notes at the
// ends of the range, glides, jumps, vibrato, width sweeps and jumps, at
// 44.1 to 192 kHz; and a unison group rendered together gives what each of
// its oscillators gives alone (and so do two small groups sharing one pass
// of eight lanes). The constellation voice's partials in lanes
// sound as they did one by one, the Helio bank's modes in lanes as they did
// mode after mode, and a bank's voices finished four at a time sound as each
// did alone.
#include "engine/ConstellationLineSet.h"
#include "engine/ConstellationVoice.h"
#include "engine/HelioModeBank.h"
#include "engine/OscillatorLanes.h"
#include "engine/SharedSineTable.h"
#include "engine/UnisonGroup.h"
#include "engine/VoiceBank.h"
#include "engine/VoiceDrive.h"
#include "engine/VoiceDriveWide.h"
#include "engine/VoiceOscillator.h"
#include "tests/engine/ScalarReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Error power over signal power, in dB.
struct Difference
{
    // Both sums run over the whole signal, so the result is one ratio for all of it and a short
    // burst of error is weighed against the full power.
    double error = 0.0, power = 0.0;

    void add (double expected, double got)
    {
        error += (got - expected) * (got - expected);
        power += expected * expected;
    }

    // The floors keep the logarithm finite. Without any error the result is hugely negative and
    // passes; with a silent expected signal and no error it is 1.0e-300 over 1.0e-300, or 0 dB, so
    // a comparison of silence with silence fails the limit of -90 dB instead of passing unseen.
    double decibels() const { return 10.0 * std::log10 (std::max (error, 1.0e-300) / std::max (power, 1.0e-300)); }
};

// One way for pitch and width to move during a test. The functions take the tick and nothing else,
// so an oscillator and its reference can ask for the same tick separately and get the same value.
struct Motion
{
    const char* what;
    float sampleRate;
    float (*hzAt) (int tick);       // frequency of each control tick of 32 samples
    float (*widthAt) (int tick);
};

// The glide goes from 55 Hz to 880 Hz and arrives at tick 800, so only the test that runs all 1500
// ticks hears its end. The jumps come every 40 ticks, or 1280 samples, and the jumping width flips
// every 10.
const Motion motions[] {
    { "8 Hz at 192 kHz", 192000.0f, [] (int) { return 8.0f; }, [] (int) { return 0.5f; } },
    { "27.5 Hz at 96 kHz", 96000.0f, [] (int) { return 27.5f; }, [] (int) { return 0.3f; } },
    { "440 Hz at 48 kHz", 48000.0f, [] (int) { return 440.0f; }, [] (int) { return 0.5f; } },
    { "5 kHz at 44.1 kHz", 44100.0f, [] (int) { return 5000.0f; }, [] (int) { return 0.25f; } },
    { "the top of the range at 48 kHz", 48000.0f, [] (int) { return 21000.0f; }, [] (int) { return 0.5f; } },
    { "a glide over four octaves", 44100.0f, [] (int t) { return 55.0f * std::pow (2.0f, std::min (4.0f, (float) t / 200.0f)); },
      [] (int) { return 0.4f; } },
    { "jumps of five octaves", 48000.0f, [] (int t) { return (t / 40) % 2 == 0 ? 1600.0f : 50.0f; }, [] (int) { return 0.6f; } },
    { "vibrato", 96000.0f, [] (int t) { return 220.0f * std::pow (2.0f, 0.05f * std::sin ((float) t * 0.3f)); },
      [] (int) { return 0.5f; } },
    { "a swept width", 48000.0f, [] (int) { return 55.0f; }, [] (int t) { return 0.5f + 0.4f * std::sin ((float) t * 0.02f); } },
    { "a jumping width", 44100.0f, [] (int) { return 110.0f; }, [] (int t) { return (t / 10) % 2 == 0 ? 0.07f : 0.93f; } },
    { "a glide with a moving width", 96000.0f, [] (int t) { return 40.0f * std::pow (2.0f, (float) (t % 300) / 100.0f); },
      [] (int t) { return 0.3f + 0.2f * std::sin ((float) t * 0.05f); } },
};

// 1500 ticks of 32 samples are 48000 samples: a second at 48 kHz, a quarter of one at 192 kHz.
constexpr int ticks = 1500;

std::unique_ptr<SkyWavetable> crossfadingTable()
{
    auto table = std::make_unique<SkyWavetable>();
    // More than a million samples, about 22 s at 48 kHz, bring the table's first fade to its end,
    // so that the build below starts a new one from a settled table.
    table->advanceCrossfade (1 << 20, 48000.0);
    auto partials = SkyWavetable::defaultPartials();
    // Partials panned to different sides make the Sky wave's left and right differ, so a mix-up of
    // the two channels cannot go unnoticed.
    partials[2].pan = 0.7f;
    partials[5].pan = -0.4f;
    table->build (partials);
    table->advanceCrossfade (1, 48000.0);   // halfway into the fade, for as long as the test runs
    return table;
}
} // namespace

TEST (FloatLanesSound, EachWaveMatchesTheScalarDoubleOscillator)
{
    const auto table = crossfadingTable();
    for (int wave : { VoiceOscillator::saw, VoiceOscillator::pulse, VoiceOscillator::sine, VoiceOscillator::sky })
    {
        for (const auto& m : motions)
        {
            VoiceOscillator osc;
            ScalarReference::Oscillator reference;
            osc.prepare (m.sampleRate, table.get());
            reference.prepare (m.sampleRate, table.get());
            osc.setWave (wave);
            reference.setWave (wave);
            // The oscillator and its reference must start from the same phase and both with a
            // cleared history; otherwise the error measured would be that of a shifted wave and
            // not of rounding.
            osc.phase = reference.phase = 0.37f;
            osc.resetHistory();
            reference.resetHistory();

            Difference left, right;
            for (int tick = 0; tick < ticks; ++tick)
            {
                // Frequency and width change at the start of a tick and then stand for 32 samples,
                // as they would between a voice's control updates.
                osc.setFrequency (m.hzAt (tick));
                reference.setFrequency (m.hzAt (tick));
                osc.pulseWidth = reference.pulseWidth = m.widthAt (tick);
                for (int i = 0; i < 32; ++i)
                {
                    float l = 0.0f, r = 0.0f, refL = 0.0f, refR = 0.0f;
                    osc.nextStereoSample (l, r);
                    reference.nextStereoSample (refL, refR);
                    left.add (refL, l);
                    right.add (refR, r);
                }
            }
            EXPECT_LT (left.decibels(), -90.0) << "wave " << wave << ", " << m.what;
            EXPECT_LT (right.decibels(), -90.0) << "wave " << wave << ", " << m.what;
            // The phase is compared once, after 48000 steps, so a small error in each step would
            // have added up by here.
            EXPECT_NEAR (osc.phase, reference.phase, 1.0e-6f) << "wave " << wave << ", " << m.what;
        }
    }
}

TEST (FloatLanesSound, AUnisonGroupInLanesIsEachOscillatorOnItsOwn)
{
    // Seven detuned oscillators with the voice's random start phases, in
    // lanes against the scalar double code and against themselves rendered
    // one by one; then a group of three (one lane of four half empty) and
    // five.
    const auto table = crossfadingTable();
    // A fixed seed gives the same start phases in every run of the test, so a failure can be
    // repeated.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    // Groups of more than four run in eight lanes where the processor has
    // them; both ways are heard.
    struct WideLanesBack
    {
        // The switch is static and so shared by the whole test program. Giving it back in a
        // destructor covers every way out of the test; left off, it would change what the later
        // tests run.
        ~WideLanesBack() { OscillatorLanes::allowWideLanes (true); }
    } back;

    for (bool wide : { true, false })
    for (int count : { 7, 3, 5 })
        for (int wave : { VoiceOscillator::saw, VoiceOscillator::pulse, VoiceOscillator::sine, VoiceOscillator::sky })
            for (const auto& m : motions)
            {
                OscillatorLanes::allowWideLanes (wide);
                // Three versions of the same notes: the group in lanes, its oscillators one by
                // one, and the scalar reference. The first two must agree exactly, while the
                // reference is met only within -90 dB.
                VoiceOscillator group[OscillatorLanes::maxLanes], alone[OscillatorLanes::maxLanes];
                ScalarReference::Oscillator reference[OscillatorLanes::maxLanes];
                for (int k = 0; k < count; ++k)
                {
                    group[k].prepare (m.sampleRate, table.get());
                    reference[k].prepare (m.sampleRate, table.get());
                    group[k].setWave (wave);
                    reference[k].setWave (wave);
                    group[k].phase = reference[k].phase = k == 0 ? 0.0f : unit (random);
                    group[k].resetHistory();
                    reference[k].resetHistory();
                    // The copy is taken after wave, phase and history are set, so both start from
                    // one state. Taken earlier, the later comparison for equality would fail from
                    // the first sample.
                    alone[k] = group[k];
                }

                Difference differences[OscillatorLanes::maxLanes];
                bool sameAsAlone = true;
                // The samples are interleaved: sample i of oscillator k is at i * maxLanes + k,
                // however many oscillators play. A vector of four floats takes 16 bytes, hence the
                // alignment.
                alignas (16) float left[OscillatorLanes::maxRun * OscillatorLanes::maxLanes];
                alignas (16) float right[OscillatorLanes::maxRun * OscillatorLanes::maxLanes];

                // A third of the ticks, 16000 samples, since each wave and motion is gone through
                // here for six pairs of lane width and count.
                for (int tick = 0; tick < ticks / 3; ++tick)
                {
                    float hz[OscillatorLanes::maxLanes];
                    for (int k = 0; k < count; ++k)
                    {
                        // Neighbouring slots lie 12 cents apart with slot 3 in tune: around 440 Hz
                        // slot 0 plays about 430.9 Hz and slot 6 about 449.2 Hz.
                        hz[k] = m.hzAt (tick) * std::exp2 ((float) (k - 3) * 12.0f / 1200.0f);
                        reference[k].setFrequency (hz[k]);
                        alone[k].setFrequency (hz[k]);
                        group[k].pulseWidth = alone[k].pulseWidth = reference[k].pulseWidth = m.widthAt (tick);
                    }
                    // The group gets its frequencies through the lanes' own call, while the single
                    // oscillators each had setFrequency above. The comparison therefore covers
                    // this step as well as the rendering.
                    OscillatorLanes::setFrequencies (group, count, hz);

                    // The result says whether the right buffer was filled. When it is false both
                    // channels are the same and the right buffer must not be read, as it may hold
                    // samples of an earlier run or none at all.
                    const bool stereo = OscillatorLanes::render (group, count, 32, left, right);
                    for (int k = 0; k < count; ++k)
                        for (int i = 0; i < 32; ++i)
                        {
                            float l = 0.0f, r = 0.0f, refL = 0.0f, refR = 0.0f;
                            alone[k].nextStereoSample (l, r);
                            reference[k].nextStereoSample (refL, refR);
                            const float lanesL = left[i * OscillatorLanes::maxLanes + k];
                            const float lanesR = stereo ? right[i * OscillatorLanes::maxLanes + k] : lanesL;
                            // Equality and not a tolerance: the lanes have to do the same float
                            // operations in the same order as a single oscillator, or a last bit
                            // will differ.
                            sameAsAlone = sameAsAlone && lanesL == l && lanesR == r;
                            differences[k].add (refL, lanesL);
                            differences[k].add (refR, lanesR);
                        }
                }

                EXPECT_TRUE (sameAsAlone) << count << " oscillators" << (wide ? " (eight lanes where there are)" : "") << ", wave " << wave << ", " << m.what;
                for (int k = 0; k < count; ++k)
                {
                    EXPECT_LT (differences[k].decibels(), -90.0) << "slot " << k << " of " << count << ", wave " << wave << ", " << m.what;
                    // Equal samples alone would not show a state that has begun to drift, so the
                    // phase and the warm-up left for the next run are compared too.
                    EXPECT_EQ (group[k].phase, alone[k].phase) << "slot " << k << ", wave " << wave << ", " << m.what;
                    EXPECT_EQ (group[k].warmup, alone[k].warmup) << "slot " << k << ", wave " << wave << ", " << m.what;
                }
            }
}

TEST (FloatLanesSound, ASkyGroupStartedOutsideTheCycleIsEachOscillatorOnItsOwn)
{
    // Phases set from outside the cycle [0, 1) (above it, below it, huge,
    // not a number) take the lanes' careful way to the table's places; each
    // lane still gives what its oscillator gives alone, the table faded in
    // and fading.
    struct WideLanesBack
    {
        ~WideLanesBack() { OscillatorLanes::allowWideLanes (true); }
    } back;

    // Two starts above the cycle, two below, one far out and one NaN, with 0.5 as the ordinary
    // case among them, so that lanes of both kinds share a vector.
    const float starts[] { 1.75f, -0.3f, 3.0f, 0.5f, -2.5f, 1.0e9f, std::numeric_limits<float>::quiet_NaN() };
    constexpr int count = (int) std::size (starts);

    for (bool fading : { false, true })
        for (bool wide : { true, false })
        {
            OscillatorLanes::allowWideLanes (wide);
            auto table = fading ? crossfadingTable() : std::make_unique<SkyWavetable>();
            // Brings the new table's fade to its end, so this round reads a settled table and the
            // other one a table between two states.
            if (! fading)
                table->advanceCrossfade (1 << 20, 48000.0);

            VoiceOscillator group[OscillatorLanes::maxLanes], alone[OscillatorLanes::maxLanes];
            for (int k = 0; k < count; ++k)
            {
                group[k].prepare (48000.0f, table.get());
                group[k].setWave (VoiceOscillator::sky);
                group[k].phase = starts[k];
                group[k].resetHistory();
                alone[k] = group[k];
            }

            bool same = true;
            alignas (16) float left[OscillatorLanes::maxRun * OscillatorLanes::maxLanes];
            alignas (16) float right[OscillatorLanes::maxRun * OscillatorLanes::maxLanes];
            for (int tick = 0; tick < 20; ++tick)
            {
                float hz[OscillatorLanes::maxLanes];
                for (int k = 0; k < count; ++k)
                {
                    // After ten ticks the pitch jumps to nine times its value, from 440 Hz to 3960
                    // Hz for slot 3, so the lanes have to follow a large change of step as well as
                    // a steady one.
                    hz[k] = 440.0f * std::exp2 ((float) (k - 3) * 0.01f) * (tick < 10 ? 1.0f : 9.0f);
                    alone[k].setFrequency (hz[k]);
                }
                OscillatorLanes::setFrequencies (group, count, hz);

                // The Sky wave must report stereo. The loop below reads the right buffer without
                // asking, so the test stops here if it was not filled.
                ASSERT_TRUE (OscillatorLanes::render (group, count, 32, left, right));
                for (int k = 0; k < count; ++k)
                    for (int i = 0; i < 32; ++i)
                    {
                        float l = 0.0f, r = 0.0f;
                        alone[k].nextStereoSample (l, r);
                        const float lanesL = left[i * OscillatorLanes::maxLanes + k], lanesR = right[i * OscillatorLanes::maxLanes + k];
                        // Bits are compared because one slot started from NaN: a NaN is not equal
                        // to itself, and == would report a difference where both sides hold the
                        // same one. It also tells -0 from 0.
                        same = same && std::memcmp (&l, &lanesL, sizeof (l)) == 0 && std::memcmp (&r, &lanesR, sizeof (r)) == 0;
                    }
            }

            EXPECT_TRUE (same) << (wide ? "eight lanes where there are" : "four lanes") << (fading ? ", fading" : "");
            for (int k = 0; k < count; ++k)
                EXPECT_EQ (std::memcmp (&group[k].phase, &alone[k].phase, sizeof (float)), 0) << "slot " << k;
        }
}

TEST (FloatLanesSound, TwoSmallGroupsInOnePassAreEachOscillatorOnItsOwn)
{
    // Both oscillators' groups of up to four in one pass of eight lanes:
    // every oscillator gives what it gives alone, the second group an
    // octave and a fifth above the first (another band where the first is
    // high), and the lanes past each group hold no NaN.
    const auto table = crossfadingTable();
    std::mt19937 random (23);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    // In a shared pass the first group owns lanes 0 to 3 and the second lanes 4 to 7.
    constexpr int lanes = OscillatorLanes::maxLanes, half = lanes / 2;

    for (int count = 1; count <= half; ++count)
        for (int wave : { VoiceOscillator::saw, VoiceOscillator::pulse, VoiceOscillator::sine, VoiceOscillator::sky })
            for (const auto& m : motions)
            {
                VoiceOscillator groups[2][half], alone[2][half];
                for (int g = 0; g < 2; ++g)
                    for (int k = 0; k < count; ++k)
                    {
                        groups[g][k].prepare (m.sampleRate, table.get());
                        groups[g][k].setWave (wave);
                        groups[g][k].phase = k == 0 ? 0.0f : unit (random);
                        groups[g][k].resetHistory();
                        alone[g][k] = groups[g][k];
                    }

                bool sameAsAlone = true, finiteElsewhere = true;
                alignas (16) float left[OscillatorLanes::maxRun * lanes], right[OscillatorLanes::maxRun * lanes];
                for (int tick = 0; tick < 200; ++tick)
                {
                    for (int g = 0; g < 2; ++g)
                    {
                        float hz[half];
                        for (int k = 0; k < count; ++k)
                        {
                            // The second group plays at three times the frequency, an octave and a
                            // fifth up. The detune is centred on slot 1 here, since a group has at
                            // most four slots.
                            hz[k] = m.hzAt (tick) * (g == 0 ? 1.0f : 3.0f) * std::exp2 ((float) (k - 1) * 12.0f / 1200.0f);
                            alone[g][k].setFrequency (hz[k]);
                            // The second group's pulse is narrower, 0.8 of the first one's width,
                            // so a pass that used one width for all eight lanes would be caught.
                            groups[g][k].pulseWidth = alone[g][k].pulseWidth = m.widthAt (tick) * (g == 0 ? 1.0f : 0.8f);
                        }
                        OscillatorLanes::setFrequencies (groups[g], count, hz);
                    }

                    // Refilled before every pass, so a lane the pass leaves unwritten still holds
                    // NaN and is found below, instead of showing a plausible value from the pass
                    // before.
                    std::fill (std::begin (left), std::end (left), std::numeric_limits<float>::quiet_NaN());
                    std::fill (std::begin (right), std::end (right), std::numeric_limits<float>::quiet_NaN());
                    // The result is 0 when the groups could not share a pass, 2 when the right
                    // buffer was filled as well, and another value when left stands for both
                    // sides.
                    const int paired = OscillatorLanes::renderPair (groups[0], groups[1], count, 32, left, right);
                    // The skip leaves the whole test, not just this round. Nothing is lost by
                    // that: the answer depends on the processor and would be the same for each
                    // later round.
                    if (paired == 0)
                        GTEST_SKIP() << "this processor has no eight lanes";

                    for (int i = 0; i < 32; ++i)
                        for (int lane = 0; lane < lanes; ++lane)
                        {
                            // Lane 5, for example, is slot 1 of the second group.
                            const int g = lane / half, k = lane % half;
                            const float lanesL = left[i * lanes + lane], lanesR = paired == 2 ? right[i * lanes + lane] : lanesL;
                            // Lanes without an oscillator have no expected sample. They only have
                            // to be finite, because a NaN multiplied by a gain of 0 is still NaN
                            // and would spoil a mix.
                            if (k >= count)
                            {
                                finiteElsewhere = finiteElsewhere && std::isfinite (lanesL) && std::isfinite (lanesR);
                                continue;
                            }
                            float l = 0.0f, r = 0.0f;
                            alone[g][k].nextStereoSample (l, r);
                            sameAsAlone = sameAsAlone && lanesL == l && lanesR == r;
                        }
                }

                EXPECT_TRUE (sameAsAlone) << count << " and " << count << " oscillators, wave " << wave << ", " << m.what;
                EXPECT_TRUE (finiteElsewhere) << count << " and " << count << " oscillators, wave " << wave << ", " << m.what;
                for (int g = 0; g < 2; ++g)
                    for (int k = 0; k < count; ++k)
                    {
                        EXPECT_EQ (groups[g][k].phase, alone[g][k].phase) << "group " << g << ", slot " << k << ", wave " << wave << ", " << m.what;
                        EXPECT_EQ (groups[g][k].warmup, alone[g][k].warmup) << "group " << g << ", slot " << k << ", wave " << wave << ", " << m.what;
                    }
            }
}

TEST (FloatLanesSound, AGroupKeptInLanesIsEachOscillatorOnItsOwnRunAfterRun)
{
    // A voice's groups stay in lanes from run to run: runs of every length,
    // a count that changes (the slots past it wait where they are), the wave
    // and the pulse width changing, notes restarting, both groups alone and
    // sharing a pass; every sample and every slot's state as each
    // oscillator's own, including the Sky wave without a table.
    const auto table = crossfadingTable();
    std::mt19937 random (31);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    constexpr int lanes = OscillatorLanes::maxLanes;
    const int32_t waves[] { VoiceOscillator::saw, VoiceOscillator::pulse, VoiceOscillator::sine, VoiceOscillator::sky, VoiceOscillator::helio };

    struct WideLanesBack
    {
        ~WideLanesBack() { OscillatorLanes::allowWideLanes (true); }
    } back;

    // Compares the state field by field. Warm-up counts are cut at 2 before they are compared, so
    // two oscillators that are both past the warm-up are the same even if one has counted further.
    const auto sameState = [] (const VoiceOscillator& a, const VoiceOscillator& b)
    {
        return a.phase == b.phase && a.previousPhase == b.previousPhase && a.stepBefore == b.stepBefore && a.increment == b.increment
               && a.frequency == b.frequency && a.band == b.band && a.stepTolerance == b.stepTolerance && a.curvatureGain == b.curvatureGain
               && a.wave == b.wave && std::min (a.warmup, 2) == std::min (b.warmup, 2) && a.pulseWidth == b.pulseWidth;
    };

    for (bool wide : { true, false })
        for (const SkyWavetable* wavetable : { (const SkyWavetable*) table.get(), (const SkyWavetable*) nullptr })
        {
            OscillatorLanes::allowWideLanes (wide);
            // Here the state lives in the group between runs and is not loaded from single
            // oscillators each time, so an error made when lanes are kept, skipped or changed
            // would carry on into later runs.
            UnisonGroup groups[2];
            VoiceOscillator alone[2][lanes];
            for (int g = 0; g < 2; ++g)
            {
                groups[g].prepare (96000.0f, wavetable);
                for (int k = 0; k < lanes; ++k)
                    alone[g][k].prepare (96000.0f, wavetable);
            }

            int mismatches = 0, stateMismatches = 0, runs = 0;
            for (int run = 0; run < 600; ++run)
            {
                // Gives 1 to 8. The remainder matters when the random value rounds up to 1: that
                // would be 8, and 8 % 8 brings it back to a count of 1 instead of 9. The length
                // below is kept within 1 to 32 in the same way.
                const int count = 1 + (int) (unit (random) * (float) lanes) % lanes;
                const int length = 1 + (int) (unit (random) * 32.0f) % 32;
                // The wave changes every 50 runs, so each of the five comes up more than once in
                // the 600 runs, and the change falls on oscillators that are already sounding.
                const int32_t wave = waves[(run / 50) % 5];
                const float width = 0.05f + 0.9f * unit (random);
                for (int g = 0; g < 2; ++g)
                {
                    float hz[lanes];
                    for (int k = 0; k < count; ++k)
                    {
                        groups[g].setWave (k, wave);
                        alone[g][k].setWave (wave);
                        groups[g].setPulseWidth (k, width);
                        alone[g][k].pulseWidth = width;
                        // Over six octaves the first group reaches from 30 to 1920 Hz and the
                        // second starts at 2000 Hz, so the two do not overlap in pitch. Each slot
                        // gets a new random frequency every run, which makes nearly every run a
                        // jump.
                        hz[k] = (g == 0 ? 30.0f : 2000.0f) * std::exp2 (6.0f * unit (random));
                        alone[g][k].setFrequency (hz[k]);
                    }
                    OscillatorLanes::setFrequencies (groups[g], count, hz);
                    // Every 37th run, the first included, restarts the slots in use. It comes
                    // after the frequencies are set, and for the single oscillators restart is
                    // spelled out as a new phase followed by a cleared history.
                    for (int k = 0; k < count && run % 37 == 0; ++k)
                    {
                        const float phase = k == 0 ? 0.0f : unit (random);
                        groups[g].restart (k, phase);
                        alone[g][k].phase = phase;
                        alone[g][k].resetHistory();
                    }
                }

                alignas (16) float left[2][OscillatorLanes::maxRun * lanes], right[2][OscillatorLanes::maxRun * lanes];
                // Even runs try to share a pass and odd runs keep the groups apart. An even run
                // whose count is above four or whose wave cannot be paired gets 0 and is rendered
                // apart as well, so a run is rendered exactly once either way.
                const int paired = run % 2 == 0 ? OscillatorLanes::renderPair (groups[0], groups[1], count, length, left[0], right[0]) : 0;
                bool stereo[2] { paired == 2, paired == 2 };
                if (paired == 0)
                    for (int g = 0; g < 2; ++g)
                        stereo[g] = OscillatorLanes::render (groups[g], count, length, left[g], right[g]);

                for (int g = 0; g < 2; ++g)
                {
                    // A shared pass puts both groups into the first buffer, the second one four
                    // lanes further on. Rendered apart, each group has its own buffer and starts
                    // at lane 0.
                    const float* l = paired != 0 ? left[0] + g * 4 : left[g];
                    // Without stereo the right channel is read from the left buffer, so one
                    // comparison below serves both cases.
                    const float* r = paired != 0 ? (stereo[g] ? right[0] : left[0]) + g * 4 : (stereo[g] ? right[g] : left[g]);
                    for (int i = 0; i < length; ++i)
                        for (int k = 0; k < count; ++k)
                        {
                            float expectL = 0.0f, expectR = 0.0f;
                            alone[g][k].nextStereoSample (expectL, expectR);
                            mismatches += (l[i * lanes + k] == expectL && r[i * lanes + k] == expectR) ? 0 : 1;
                        }
                    // All eight slots are compared, not just those in use: a slot past the count
                    // must be left exactly as it was, since it may join again in the next run.
                    for (int k = 0; k < lanes; ++k)
                        stateMismatches += sameState (groups[g].oscillator (k), alone[g][k]) ? 0 : 1;
                }
                runs += paired != 0 ? 1 : 0;
            }

            EXPECT_EQ (mismatches, 0) << (wavetable != nullptr ? "with a table" : "without a table") << (wide ? ", eight lanes where there are" : "");
            EXPECT_EQ (stateMismatches, 0) << (wavetable != nullptr ? "with a table" : "without a table") << (wide ? ", eight lanes where there are" : "");
            if (wide && OscillatorLanes::usesWideLanes() && wavetable != nullptr)
            {
                // Without this the test could pass on separate rendering alone. Of the 300 even
                // runs about half have a count of four or less, so more than 50 shared passes are
                // expected where they are possible.
                EXPECT_GT (runs, 50) << "groups shared a pass";
            }
        }
}

TEST (FloatLanesSound, TwoGroupsShareAPassOnlyWhereTheyCan)
{
    // Not where eight lanes are turned off, where a group has more than
    // four, or where the waves differ.
    const auto table = crossfadingTable();
    // Both groups are set up alike in all their slots, so each call below is refused for the one
    // reason it is meant to show.
    VoiceOscillator a[OscillatorLanes::maxLanes], b[OscillatorLanes::maxLanes];
    for (auto* group : { a, b })
        for (int k = 0; k < OscillatorLanes::maxLanes; ++k)
        {
            group[k].prepare (48000.0f, table.get());
            group[k].setWave (VoiceOscillator::sky);
            group[k].setFrequency (220.0f);
        }
    alignas (16) float left[OscillatorLanes::maxRun * OscillatorLanes::maxLanes], right[OscillatorLanes::maxRun * OscillatorLanes::maxLanes];

    struct WideLanesBack
    {
        ~WideLanesBack() { OscillatorLanes::allowWideLanes (true); }
    } back;
    OscillatorLanes::allowWideLanes (false);
    EXPECT_EQ (OscillatorLanes::renderPair (a, b, 3, 32, left, right), 0);
    OscillatorLanes::allowWideLanes (true);
    // Eight lanes are allowed again, so what stands in the way now is the count: two groups of
    // five do not fit into eight lanes.
    EXPECT_EQ (OscillatorLanes::renderPair (a, b, 5, 32, left, right), 0);
    // Slot 2 is the last of a group of three, so every slot's wave has to be looked at, not just
    // the first one's.
    b[2].setWave (VoiceOscillator::saw);
    EXPECT_EQ (OscillatorLanes::renderPair (a, b, 3, 32, left, right), 0);
    for (auto* group : { a, b })
        group[0].setWave (VoiceOscillator::helio);
    // Both groups have the same wave here and only one oscillator each, yet the Helio wave is not
    // paired. With a count of 1 the saw left in slot 2 plays no part.
    EXPECT_EQ (OscillatorLanes::renderPair (a, b, 1, 32, left, right), 0);
}

TEST (FloatLanesSound, AGroupOfMixedWavesLeavesNothingInItsEmptyLanes)
{
    // The unison count can rise between two control updates: the slots that
    // join still play their former wave, and the group renders one by one.
    // The voice weighs the lanes past the group by 0, so they must hold no
    // NaN, whatever the buffer held before.
    const auto table = crossfadingTable();
    for (int count : { 3, 5, 6 })
    {
        VoiceOscillator group[OscillatorLanes::maxLanes], alone[OscillatorLanes::maxLanes];
        for (int k = 0; k < count; ++k)
        {
            group[k].prepare (48000.0f, table.get());
            // Only the last slot differs, as it would when one voice has just joined: three
            // oscillators are saw, saw and Sky.
            group[k].setWave (k == count - 1 ? VoiceOscillator::sky : VoiceOscillator::saw);
            group[k].setFrequency (110.0f * (float) (k + 1));
            group[k].phase = 0.1f * (float) k;
            group[k].resetHistory();
            alone[k] = group[k];
        }

        alignas (16) float left[OscillatorLanes::maxRun * OscillatorLanes::maxLanes];
        alignas (16) float right[OscillatorLanes::maxRun * OscillatorLanes::maxLanes];
        // NaN stands for whatever the buffer held before: a lane the group forgets to write shows
        // up, where a buffer of zeros would hide it.
        std::fill (std::begin (left), std::end (left), std::numeric_limits<float>::quiet_NaN());
        std::fill (std::begin (right), std::end (right), std::numeric_limits<float>::quiet_NaN());

        const bool stereo = OscillatorLanes::render (group, count, 20, left, right);
        // The count rounded up to whole vectors of four: 3 gives 4, while 5 and 6 give 8. Lanes
        // beyond that are not checked, so a reader of this buffer can rely only on the vectors the
        // group touches.
        const int usedLanes = (count + 3) / 4 * 4;
        for (int i = 0; i < 20; ++i)
        {
            for (int k = 0; k < count; ++k)
            {
                float l = 0.0f, r = 0.0f;
                alone[k].nextStereoSample (l, r);
                EXPECT_EQ (left[i * OscillatorLanes::maxLanes + k], l) << "slot " << k << " of " << count << ", sample " << i;
                if (stereo)
                {
                    EXPECT_EQ (right[i * OscillatorLanes::maxLanes + k], r) << "slot " << k << " of " << count << ", sample " << i;
                }
            }
            for (int k = count; k < usedLanes; ++k)
            {
                EXPECT_TRUE (std::isfinite (left[i * OscillatorLanes::maxLanes + k])) << "lane " << k << " of a group of " << count;
                if (stereo)
                {
                    EXPECT_TRUE (std::isfinite (right[i * OscillatorLanes::maxLanes + k])) << "lane " << k << " of a group of " << count;
                }
            }
        }
    }
}

TEST (FloatLanesSound, OneOscillatorInLanesOverTimeIsItsSampleBySampleSelf)
{
    // The sub's way: the phases stepped first, the curvature four or eight
    // samples at a time (both are heard where the processor has eight
    // lanes); runs of every length a voice makes, warm-ups within them.
    struct WideLanesBack
    {
        ~WideLanesBack() { OscillatorLanes::allowWideLanes (true); }
    } back;

    for (bool wide : { true, false })
    for (int wave : { VoiceOscillator::saw, VoiceOscillator::pulse, VoiceOscillator::sine })
        for (const auto& m : motions)
        {
            OscillatorLanes::allowWideLanes (wide);
            VoiceOscillator lanes, alone;
            // No table is needed, because the Sky wave is not among the waves this test plays.
            lanes.prepare (m.sampleRate, nullptr);
            lanes.setWave (wave);
            lanes.phase = 0.61f;
            lanes.resetHistory();
            alone = lanes;

            bool same = true;
            alignas (16) float out[OscillatorLanes::maxRun];
            for (int tick = 0; tick < ticks; ++tick)
            {
                // Both are set directly, with the same call, so a difference found below comes
                // from the rendering alone.
                lanes.setFrequency (m.hzAt (tick));
                alone.setFrequency (m.hzAt (tick));
                lanes.pulseWidth = alone.pulseWidth = m.widthAt (tick);
                if (tick % 97 == 50)
                {
                    // A note start within the motion: the warm-up again.
                    lanes.resetHistory();
                    alone.resetHistory();
                }
                // Lengths go 1, 8, 15 and onwards in steps of seven, wrapped at the longest run.
                // They are rarely whole vectors, so the samples left over at a run's end are
                // exercised along with the full ones.
                const int length = 1 + (tick * 7) % OscillatorLanes::maxRun;
                OscillatorLanes::renderAlone (lanes, length, out);
                // After a first difference && no longer steps the single oscillator, so the state
                // checks that follow then fail too. The first message is the one to go by.
                for (int i = 0; i < length; ++i)
                    same = same && out[i] == alone.nextSample();
            }
            EXPECT_TRUE (same) << "wave " << wave << ", " << m.what << (wide ? ", eight lanes" : ", four lanes");
            EXPECT_EQ (lanes.phase, alone.phase) << "wave " << wave << ", " << m.what;
            // The curvature reaches back over earlier steps, so the phase and step before the last
            // sample must also be handed on correctly from run to run.
            EXPECT_EQ (lanes.previousPhase, alone.previousPhase) << "wave " << wave << ", " << m.what;
            EXPECT_EQ (lanes.stepBefore, alone.stepBefore) << "wave " << wave << ", " << m.what;
        }
}

TEST (FloatLanesSound, TheDriveMatchesTheDoubleAntiderivative)
{
    struct Signal
    {
        const char* what;
        double (*at) (int i);
    };
    const Signal signals[] {
        { "a quiet sine", [] (int i) { return 0.01 * std::sin (0.0393 * i); } },
        { "a very quiet sine", [] (int i) { return 1.0e-4 * std::sin (0.013 * i); } },
        { "a full sine", [] (int i) { return 0.9 * std::sin (0.0575 * i); } },
        { "a loud low sine", [] (int i) { return 2.5 * std::sin (0.0072 * i); } },
        { "a bright saw", [] (int i) { return 1.2 * (2.0 * std::fmod (i * 0.0117, 1.0) - 1.0); } },
        { "noise", [] (int i) { return 0.5 * std::sin (i * 12.9898 + std::sin (i * 78.233) * 43758.5453); } },
        { "a slow ramp through zero", [] (int i) { return -0.3 + 6.0e-5 * i; } },
        { "silence, then a step", [] (int i) { return i < 5000 ? 0.0 : 0.4; } },
    };

    for (float drive : { 0.0f, 0.3f, 1.0f })
        for (const auto& signal : signals)
        {
            ScalarReference::Drive reference;
            // A drive of 0, 0.3 and 1 gives gains of 0.2, 7.64 and 25, from nearly linear to hard
            // saturation.
            reference.gain = 0.2f + 24.8f * drive;
            // Scales the curve so that 0.7 in comes out of the tanh as 0.7 whatever the gain: the
            // factor is about 5.03 at a gain of 0.2 and practically 0.7 at 25.
            reference.comp = 0.7f / std::tanh (0.7f * reference.gain);
            float previous = 0.0f;
            Difference difference;
            std::vector<float> run (32);

            for (int start = 0; start < 10000; start += 32)
            {
                // Runs of the lengths a voice makes: mostly 32, some shorter.
                const int length = start % 96 == 64 ? 17 : 32;
                run.resize ((size_t) length);
                for (int i = 0; i < length; ++i)
                    run[(size_t) i] = (float) signal.at (start + i);
                // The expected samples are worked out first because the drive overwrites its
                // input; afterwards the reference would be fed the driven signal.
                std::vector<float> expected (run.size());
                for (int i = 0; i < length; ++i)
                    expected[(size_t) i] = reference.next (run[(size_t) i]);

                // The drive works from the input before the current one, so previous carries the
                // last input over to the next run. Reset between runs, it would give a wrong first
                // sample each time.
                VoiceDrive::run (run.data(), length, reference.gain, reference.comp, previous);
                for (int i = 0; i < length; ++i)
                    difference.add (expected[(size_t) i], run[(size_t) i]);
            }
            EXPECT_LT (difference.decibels(), -90.0) << "drive " << drive << ", " << signal.what;
        }
}

TEST (FloatLanesSound, TheDrivesExponentialOfOneInputIsEachLanes)
{
    // A run's first exponential (that of the input before it) is worked out
    // for one value, the rest four at a time: every input, down to where the
    // exponential runs out of floats and beyond, gives both the same bits,
    // and the one-value power of two is the maths library's.
    for (int k = -126; k <= 127; ++k)
        ASSERT_EQ (lanesPowerOfTwo ((float) k), std::ldexp (1.0f, k)) << k;

    // The exponential is e^(-2|x|), which passes the smallest normal float near |x| = 43.67. The
    // inputs 43.4 and 43.6 lie just before that, 60, a million and infinity well beyond it, and
    // both zeros must give the same as well.
    std::vector<float> inputs { 0.0f, -0.0f, 1.0e-30f, 1.0e-4f, 0.25f, -0.7f, 17.0f, 43.4f, 43.6f, -60.0f, 1.0e6f,
                                std::numeric_limits<float>::infinity() };
    // An even sweep from -46.2 to about 46.2 in steps of 0.0231, so that it crosses the end of the
    // normal floats on both sides.
    for (int i = 0; i < 4000; ++i)
        inputs.push_back ((float) (i - 2000) * 0.0231f);
    for (const float x : inputs)
    {
        alignas (16) float lanes[FloatLanes::size];
        // The input is spread over all the lanes, so they hold the same result and looking at the
        // first is enough.
        VoiceDrive::expOfNegative (FloatLanes (-2.0f) * lanesAbs (FloatLanes (x))).store (lanes);
        const float one = VoiceDrive::exponentialOf (x);
        ASSERT_EQ (std::memcmp (&one, &lanes[0], sizeof (float)), 0) << x << ": " << one << " against " << lanes[0];
    }
}

TEST (FloatLanesSound, BothChannelsDrivenAtOnceAreEachChannelDrivenAlone)
{
    // Left and right of one vector can take different ways through the
    // drive: one saturated while the other is not, one close to its last
    // input while the other moves, one quiet while the other is loud, or
    // signs flipping at full level. Each channel must still come out as its
    // own run gives it, bit for bit, in runs of the lengths a voice makes.
    if (! VoiceDriveWide::available())
        GTEST_SKIP() << "this processor has no eight lanes";

    using Signal = double (*) (int i);
    const Signal signals[] {
        [] (int i) { return 0.01 * std::sin (0.0393 * i); },
        [] (int i) { return 0.9 * std::sin (0.0575 * i); },
        [] (int i) { return 2.5 * std::sin (0.0072 * i); },
        [] (int i) { return 1.2 * (2.0 * std::fmod (i * 0.0117, 1.0) - 1.0); },
        [] (int i) { return 0.5 * std::sin (i * 12.9898 + std::sin (i * 78.233) * 43758.5453); },
        [] (int i) { return -0.3 + 6.0e-5 * i; },
        [] (int i) { return i < 5000 ? 0.0 : 0.4; },
        [] (int i) { return (i / 3) % 2 == 0 ? 3.0 : -3.0; },
        [] (int i) { return 0.72 + 1.0e-7 * (i % 5); },
    };
    constexpr int count = (int) std::size (signals);

    // Every signal meets every other in both orders, and itself: 81 pairs for each drive. The
    // order matters, since left and right sit in different halves of a vector.
    for (float drive : { 0.0f, 0.3f, 1.0f })
        for (int l = 0; l < count; ++l)
            for (int r = 0; r < count; ++r)
            {
                const float gain = 0.2f + 24.8f * drive;
                const float comp = 0.7f / std::tanh (0.7f * gain);
                // Also with each channel's last exponential carried from run
                // to run, as a voice drives.
                float previousL = 0.0f, previousR = 0.0f, aloneL = 0.0f, aloneR = 0.0f, carriedL = 0.0f, carriedR = 0.0f;
                // An exponential of this kind lies between 0 and 1, so -1 cannot be mistaken for a
                // real one and marks that nothing has been carried over yet.
                float powers[2] { -1.0f, -1.0f };
                bool same = true;
                // The loop ends with the first run that differs. From there the carried inputs may
                // differ too, and more runs would say nothing new.
                for (int start = 0; start < 6000 && same; start += 32)
                {
                    // Starts of 0, 32, 64 and 288 give lengths of 32, 3, 17 and 1: whole vectors,
                    // a run shorter than one, whole vectors with one sample over, and a single
                    // sample.
                    const int length = start % 96 == 64 ? 17 : (start % 96 == 32 ? 3 : (start % 160 == 128 ? 1 : 32));
                    float left[32], right[32], expectedL[32], expectedR[32], withCarryL[32], withCarryR[32];
                    for (int i = 0; i < length; ++i)
                    {
                        left[i] = expectedL[i] = withCarryL[i] = (float) signals[l] (start + i);
                        right[i] = expectedR[i] = withCarryR[i] = (float) signals[r] (start + i);
                    }
                    // Each channel alone is the expected result. It has its own input and its own
                    // copy of the last input, since the drive changes both in place.
                    VoiceDrive::run (expectedL, length, gain, comp, aloneL);
                    VoiceDrive::run (expectedR, length, gain, comp, aloneR);
                    VoiceDriveWide::runPair (left, right, length, gain, comp, previousL, previousR);
                    VoiceDriveWide::runPair (withCarryL, withCarryR, length, gain, comp, carriedL, carriedR, powers);
                    for (int i = 0; i < length; ++i)
                        same = same && std::memcmp (&left[i], &expectedL[i], sizeof (float)) == 0
                               && std::memcmp (&right[i], &expectedR[i], sizeof (float)) == 0
                               && std::memcmp (&withCarryL[i], &expectedL[i], sizeof (float)) == 0
                               && std::memcmp (&withCarryR[i], &expectedR[i], sizeof (float)) == 0;
                    // The last inputs must match as well, for they decide the first sample of the
                    // next run.
                    same = same && previousL == aloneL && previousR == aloneR && carriedL == aloneL && carriedR == aloneR;
                }
                EXPECT_TRUE (same) << "drive " << drive << ", signals " << l << " and " << r;
            }
}

TEST (FloatLanesSound, TheConstellationVoiceMatchesItsPartialByPartialSelf)
{
    // Line sets of every aspect, Neptune's noise among them, through a note
    // from its attack into its release, in blocks of 512 and of odd lengths;
    // the partials in eight lanes (where the processor has them) give what
    // four give, bit for bit.
    struct Set
    {
        const char* what;
        std::vector<int> bodies;
        std::vector<ConstellationLineSet::Line> lines;
    };
    const Set sets[] {
        { "Sun, Mercury, Mars, Jupiter: opposition, sextile, square", { 0, 2, 4, 5 }, { { 0, 2, 4, 0.9f }, { 2, 4, 1, 0.8f }, { 4, 5, 2, 0.7f } } },
        { "Moon, Venus, Saturn, Neptune: conjunction, trine, sextile", { 1, 3, 6, 8 }, { { 1, 3, 0, 0.6f }, { 3, 6, 3, 0.5f }, { 6, 8, 1, 0.95f } } },
        { "Sun and Uranus: square", { 0, 7 }, { { 0, 7, 2, 0.3f } } },
    };
    const float* table = SharedSineTable::get();
    struct WideLanesBack
    {
        ~WideLanesBack() { ConstellationVoice::allowWideLanes (true); }
    } back;

    for (double rate : { 44100.0, 96000.0 })
        for (const auto& set : sets)
            for (int blockSize : { 512, 37 })
            {
                ConstellationLineSet lines;
                lines.bodyCount = (int) set.bodies.size();
                for (size_t k = 0; k < set.bodies.size(); ++k)
                    lines.bodies[k] = set.bodies[k];
                lines.lineCount = (int) set.lines.size();
                for (size_t l = 0; l < set.lines.size(); ++l)
                    lines.lines[l] = set.lines[l];

                ConstellationVoice voice;
                voice.start (64, 0.9f, 1, lines, hashConstellationLines (lines), rate);
                // Copied after the start, so all three voices share the same phases and envelopes
                // and any difference comes from how they render.
                ConstellationVoice reference = voice, fourLanes = voice;

                const int n = blockSize;
                std::vector<float> buffers[3][9];
                ConstellationVoice::Scratch scratch[3];
                for (int w = 0; w < 3; ++w)
                {
                    // The extra lanes make room for a whole last vector. A block of 37 needs ten
                    // vectors of four, which reach to 40 of the 41 floats.
                    for (auto& b : buffers[w])
                        b.assign ((size_t) n + FloatLanes::size, 0.0f);
                    // The places in the list matter: the first four buffers go in as one array,
                    // and numbers 6 and 7 are the left and right outputs that are cleared and
                    // compared below.
                    scratch[w] = { { buffers[w][0].data(), buffers[w][1].data(), buffers[w][2].data(), buffers[w][3].data() },
                                   buffers[w][4].data(), buffers[w][5].data(), buffers[w][6].data(), buffers[w][7].data(), buffers[w][8].data() };
                }

                Difference left, right;
                bool sameInFourLanes = true;
                const int blocks = (int) (2.0 * rate) / n;
                for (int b = 0; b < blocks; ++b)
                {
                    // The release comes after one of the two seconds, in front of the same block
                    // for all three voices.
                    if (b == blocks / 2)
                    {
                        voice.release();
                        reference.release();
                        fourLanes.release();
                    }
                    for (int w = 0; w < 3; ++w)
                    {
                        // Only the two outputs are zeroed, so a block's sound is compared without
                        // that of the block before. The other buffers keep what they held.
                        std::fill (buffers[w][6].begin(), buffers[w][6].end(), 0.0f);
                        std::fill (buffers[w][7].begin(), buffers[w][7].end(), 0.0f);
                    }
                    voice.render (n, 0.7f, (float) (0.85 / rate), (float) (0.55 / rate), table, scratch[0]);
                    ScalarReference::renderConstellationVoice (reference, n, 0.7f, (float) (0.85 / rate), (float) (0.55 / rate), table, scratch[1]);
                    // The switch is turned off for this one render and on again straight after it,
                    // or the first voice would use four lanes from the next block on and the
                    // comparison would say nothing.
                    ConstellationVoice::allowWideLanes (false);
                    fourLanes.render (n, 0.7f, (float) (0.85 / rate), (float) (0.55 / rate), table, scratch[2]);
                    ConstellationVoice::allowWideLanes (true);
                    for (int i = 0; i < n; ++i)
                    {
                        // The reference, buffer set 1, goes in as the expected value and sets the
                        // power the error is measured against.
                        left.add (buffers[1][6][(size_t) i], buffers[0][6][(size_t) i]);
                        right.add (buffers[1][7][(size_t) i], buffers[0][7][(size_t) i]);
                        sameInFourLanes = sameInFourLanes && buffers[2][6][(size_t) i] == buffers[0][6][(size_t) i]
                                          && buffers[2][7][(size_t) i] == buffers[0][7][(size_t) i];
                    }
                }
                EXPECT_LT (left.decibels(), -90.0) << set.what << ", " << rate << " Hz, blocks of " << n;
                EXPECT_LT (right.decibels(), -90.0) << set.what << ", " << rate << " Hz, blocks of " << n;
                // Makes sure the voice was heard at all and the error is not measured against a
                // nearly silent signal.
                EXPECT_GT (left.power, 1.0) << set.what;
                EXPECT_TRUE (sameInFourLanes) << set.what << ", " << rate << " Hz, blocks of " << n;
            }
}

TEST (FloatLanesSound, TheHelioBankMatchesItsModeByModeSelf)
{
    // Notes low and high, with no sun and a full one, through a strike, a
    // flare's burst, the level held, a glide and the release's silence, in
    // runs of a control period, of odd lengths and of one sample.
    struct Note
    {
        double sampleRate;
        float hz, amount;
    };
    const Note notes[] { { 44100.0, 55.0f, 0.0f }, { 48000.0, 440.0f, 0.5f }, { 96000.0, 1760.0f, 1.0f }, { 192000.0, 8000.0f, 0.2f } };

    for (const auto& note : notes)
        for (int runLength : { 32, 37, 1 })
        {
            auto bank = std::make_unique<HelioModeBank>();
            prepareModalBank (*bank, note.sampleRate, 0x50DA1);
            updateModalModes (*bank, note.hz, note.amount);
            // The copy is made once the modes are set, so both banks hold the same state, down to
            // their random numbers.
            auto reference = std::make_unique<HelioModeBank> (*bank);

            Difference left, right;
            std::vector<float> outL ((size_t) runLength), outR ((size_t) runLength);
            // Half a second in runs: at 44100 Hz and 32 samples that is 22050 / 32, or 689 runs.
            const int runs = (int) note.sampleRate / 2 / runLength;
            for (int k = 0; k < runs; ++k)
            {
                // The events reach both banks between two runs and before either renders, so they
                // fall on the same sample.
                for (auto* b : { bank.get(), reference.get() })
                {
                    if (k == 0)
                    {
                        b->level = 0.9f;
                        b->energy += 2.5f;
                    }
                    // More energy arrives while the modes still ring from the strike, so the burst
                    // meets filters that are already moving.
                    if (k == runs / 4)
                        b->energy += 4.0f;
                    // The glide runs from a third to half of the time and retunes the modes before
                    // each run. It rises by (k - runs / 3) / runs, so it ends about a sixth above
                    // the note.
                    if (k >= runs / 3 && k < runs / 2)
                        updateModalModes (*b, note.hz * (1.0f + (float) (k - runs / 3) / (float) runs), note.amount);
                    if (k == 3 * runs / 4)
                        b->level = 0.0f;
                }

                // The bank renders a whole run while the reference goes sample by sample, so a run
                // of one sample leaves the lanes nothing to work on over time but must sound the
                // same.
                renderModalBank (*bank, runLength, outL.data(), outR.data());
                for (int i = 0; i < runLength; ++i)
                {
                    float l, r;
                    ScalarReference::renderModalBank (*reference, l, r);
                    left.add (l, outL[(size_t) i]);
                    right.add (r, outR[(size_t) i]);
                }
            }
            const auto what = ::testing::Message() << note.hz << " Hz at " << note.sampleRate << " Hz, sun " << note.amount << ", runs of " << runLength;
            EXPECT_LT (left.decibels(), -90.0) << what;
            EXPECT_LT (right.decibels(), -90.0) << what;
            // With energy and level set from outside, a bank that stayed silent would otherwise be
            // noticed only through the error ratio.
            EXPECT_GT (left.power, 1.0e-3) << what;
            EXPECT_GT (right.power, 1.0e-3) << what;
        }
}

namespace
{
// A synth voice the bank renders on its own, finished the way every voice
// finished before the lanes: VoiceFilter::process, gain and tail, sample by
// sample. It counts the stretches whose filter kind changed inside them.
struct SoloVoice : SynthVoice
{
    // Shared by all the solo voices, since the bank that owns them renders them itself. The test
    // sets it to 0 before each bank plays.
    static inline int kindChangedInside = 0;

    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, const VoiceSettings& s) noexcept
    {
        // A voice can end within the block. The loop then stops and leaves the rest of the buffer
        // as it is.
        for (int done = 0; done < numSamples && active;)
        {
            const int n = std::min (VoiceLanes::maxRun, numSamples - done);
            VoiceLanes::Group group;
            // Gives the raw material of one stretch in lane 0: the sound before the filter and,
            // for each sample, the filter's coefficients and the gain. Filtering, declicking and
            // the tail are left to the loop below.
            renderSource (n, s, group, 0);

            float* outL = buffer.getWritePointer (0, startSample + done);
            float* outR = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample + done) : nullptr;
            kindChangedInside += group.kindChangesAt[0] > 0 ? 1 : 0;
            const float pressureGain = group.pressureGain[0];
            const auto& rows = group.lanes[0];
            // The stretch may be shorter than asked for when the voice ends in it, so the group's
            // own length is the limit and not n.
            for (int i = 0; i < group.length[0]; ++i)
            {
                filter.g = rows.g[i];
                filter.k = rows.k[i];
                filter.h = rows.h[i];
                // With a change at 10, samples 0 to 9 have the first kind and the others the
                // second. With a change at 0 the second kind holds throughout, which is why only
                // values above 0 are counted.
                const auto& kind = i < group.kindChangesAt[0] ? group.kindFirst[0] : group.kindThen[0];
                // The lanes keep the filter kind as float weights. Compared with one half they
                // become the mode and stage count that the scalar filter understands, with
                // low-pass when neither weight is set.
                filter.mode = kind.band > 0.5f ? VoiceFilter::bandPass : (kind.high > 0.5f ? VoiceFilter::highPass : VoiceFilter::lowPass);
                filter.stages = kind.twoStages > 0.5f ? 2 : 1;

                // Closes a fixed share of the distance to 1 each sample. The ramp moves before it
                // is used, and the order has to stay so for the bits to match.
                declickRamp += (1.0f - declickRamp) * declickCoef;
                const float amp = rows.gain[i] * declickRamp * pressureGain;
                // The tail is added after the filter and the gain, at its present level, and only
                // then reduced for the next sample.
                const float l = tailL + filter.process (0, rows.left[i]) * amp;
                const float r = tailR + filter.process (1, rows.right[i]) * amp;
                tailL *= tailDecay;
                tailR *= tailDecay;
                lastOutL = l;
                lastOutR = r;
                if (outR != nullptr)
                {
                    outL[i] += l;
                    outR[i] += r;
                }
                else
                {
                    // A bus of one channel gets the mean of both sides, not their sum.
                    outL[i] += (l + r) * 0.5f;
                }
            }
            done += n;
        }
    }
};
} // namespace

TEST (FloatLanesSound, TheRampsBetweenControlPointsAreEachSamplesOwn)
{
    // Between two control points the filter's g and k, its h and the pulse
    // gain ramp four samples at a time; each sample must be what the ramp's
    // formula gives it on its own, bit for bit, for stretches of every
    // length and starting anywhere in the period, with the filter moving
    // (the filter envelope) and standing, and the pulse on the gain. The
    // envelopes are each sample's step, through the attack, the decay and
    // the sustain they come to (where a held note's steps are left out).
    const auto table = crossfadingTable();
    for (float envAmount : { 0.8f, 0.0f })
    {
        VoiceSettings s;
        s.envAmount = envAmount;
        s.pulseTarget = 2;
        s.pulseDepth = 0.7f;
        s.pulseRate = 3.0f;
        // With drift and key tracking at 0 the filter envelope is the only thing that can move the
        // filter, so an amount of 0 gives one that stands still.
        s.driftCutoff = 0.0f;
        s.keytrack = 0.0f;
        SynthVoice voice;
        voice.prepare (48000.0, table.get(), 0, nullptr);
        voice.startNote (60, 0.8f, 1);

        // The lengths add up to 101, which is 5 more than three control periods. Each round of
        // twelve calls therefore starts 5 samples further on in the period, and as 5 and 32 share
        // no factor, every starting point comes up in time.
        const int lengths[] { 1, 3, 5, 2, 7, 4, 13, 6, 9, 32, 11, 8 };
        int compared = 0, moving = 0, held = 0;
        for (int call = 0; call < 12000; ++call)
        {
            const int wanted = lengths[call % (int) std::size (lengths)];
            // Only stretches that stay between the two points they start
            // between (a stretch that meets the next update is rendered, not
            // compared).
            const bool within = voice.controlCountdown >= wanted;
            // Taken before the rendering, since renderSource moves the countdown and the envelopes
            // on. The formula below has to start from where the stretch started.
            const auto from = voice.rampFrom, to = voice.rampTo;
            const float position = (float) (SynthVoice::controlPeriod - voice.controlCountdown);
            VoiceEnvelope amp = voice.ampEnv, filter = voice.filterEnv;
            VoiceLanes::Group group;
            // Written into lane 1 rather than 0, so that a voice writing to the wrong row would be
            // seen.
            voice.renderSource (wanted, s, group, 1);
            ASSERT_TRUE (voice.active);
            // Sustain has no stage of its own: a held note stays in decay with a level that no
            // longer changes. These stretches are counted to prove the shortcut for them was
            // reached.
            held += voice.ampEnv.stage == VoiceEnvelope::decay && voice.ampEnv.level == amp.level ? 1 : 0;
            if (! within)
                continue;

            const bool filterMoves = ! (from.g == to.g && from.k == to.k);
            moving += filterMoves ? 1 : 0;
            // The 0.8 is the note's velocity. With full dynamics the gain is 0.8 * 0.35 = 0.28,
            // with none it is 0.35 whatever the velocity.
            const float velGain = (s.dynamics * 0.8f + (1.0f - s.dynamics)) * 0.35f;
            for (int i = 0; i < wanted; ++i)
            {
                // The ramp counts from one: the first sample after a control point has t = 1/32
                // and the last t = 1, which lands exactly on the next point. Starting 5 samples
                // in, the third sample has 8/32 = 0.25.
                const float t = (position + (float) (i + 1)) * (1.0f / 32.0f);
                const float g = filterMoves ? from.g + (to.g - from.g) * t : to.g;
                const float k = filterMoves ? from.k + (to.k - from.k) * t : to.k;
                // While the filter moves, h is worked out from the ramped g and k and is not
                // ramped itself, because it must fit them at each sample. A standing filter uses
                // the h stored at the control point.
                const float h = filterMoves ? 1.0f / (1.0f + g * k + g * g) : to.h;
                const float pulse = from.pulseGain + (to.pulseGain - from.pulseGain) * t;
                // The envelope is stepped first and the new level used. The factors are multiplied
                // in this order, since another could round to a different last bit.
                const float gain = amp.step() * velGain * pulse;
                ASSERT_EQ (group.lanes[1].g[i], g) << call << ", " << i;
                ASSERT_EQ (group.lanes[1].k[i], k) << call << ", " << i;
                ASSERT_EQ (group.lanes[1].h[i], h) << call << ", " << i;
                ASSERT_EQ (group.lanes[1].gain[i], gain) << call << ", " << i;
                // The filter's envelope has no part in the gain but has to step along, so that its
                // level can be compared after the stretch.
                filter.step();
            }
            ASSERT_EQ (voice.filterEnvOut, filter.level) << call;
            ASSERT_EQ (voice.ampEnv.level, amp.level) << call;
            ASSERT_EQ (voice.ampEnv.stage, amp.stage) << call;
            ++compared;
        }
        EXPECT_GT (compared, 4000);
        EXPECT_EQ (voice.ampEnv.stage, VoiceEnvelope::decay);
        // Together with the stage above this shows that the note came to its sustain and stayed
        // there for a good part of the calls.
        EXPECT_GT (held, 2000);
        if (envAmount > 0.0f)
        {
            EXPECT_GT (moving, 100);
        }
    }
}

TEST (FloatLanesSound, ABanksVoicesInLanesSoundAsEachOnItsOwn)
{
    // Sixteen voices and more: notes starting apart (each voice on its own
    // control grid), steals, releases ending inside blocks, a retrigger, the
    // filter type, drive and unison count changing while they sound, on a
    // stereo and a one-channel bus, in blocks of 512 and of odd lengths.
    // The bank sounds as each voice on its own, bit for bit, both ways it
    // plays: in four lanes at a time, and where the processor has eight
    // lanes, with them everywhere (oscillators, unison mix, drive). The
    // voices on their own are rendered once for both, so that a processor
    // with eight lanes renders one bank more, not two.
    const auto table = crossfadingTable();
    struct WideLanesBack
    {
        ~WideLanesBack()
        {
            VoiceLanes::allowWideLanes (true);
            OscillatorLanes::allowWideLanes (true);
        }
    } back;
    const auto allowWideLanes = [] (bool allowed)
    {
        VoiceLanes::allowWideLanes (allowed);
        OscillatorLanes::allowWideLanes (allowed);
    };
    allowWideLanes (true);
    // Asked only after eight lanes are allowed, so the answer depends on the processor and not on
    // what an earlier test left behind.
    const bool hasWideLanes = OscillatorLanes::usesWideLanes();

    for (int channels : { 2, 1 })
        for (int blockSize : { 512, 100, 7 })
        {
            struct Way
            {
                bool wide = false;
                const char* name = "";
                VoiceBankOf<SynthVoice> bank;
                juce::AudioBuffer<float> out;
                bool same = true;
                double power = 0.0;
            };
            std::vector<std::unique_ptr<Way>> ways;
            for (bool wide : { false, true })
            {
                // Without eight lanes the second way would only repeat the first, so it is left
                // out and the test still passes on four.
                if (wide && ! hasWideLanes)
                    continue;
                ways.push_back (std::make_unique<Way>());
                ways.back()->wide = wide;
                ways.back()->name = wide ? "eight lanes" : "four lanes";
            }

            VoiceBankOf<SoloVoice> solo;
            SoloVoice::kindChangedInside = 0;
            solo.prepare (48000.0, table.get(), nullptr);
            for (auto& way : ways)
            {
                way->bank.prepare (48000.0, table.get(), nullptr);
                way->out.setSize (channels, blockSize);
            }

            VoiceSettings s;
            s.unisonVoices = 7;
            s.sub = 0.6f;
            s.noise = 0.3f;
            s.ring = 0.5f;
            s.ampRelease = 0.05f;
            s.resonance = 6.0f;

            juce::AudioBuffer<float> alone (channels, blockSize);
            const int blocks = 48000 * 2 / blockSize;
            for (int block = 0; block < blocks; ++block)
            {
                // Settings and notes follow the position in samples, not the block number, so
                // changes come at about the same time for every block size. A setting changes with
                // the first block that starts at or after its point.
                const int at = block * blockSize;
                s.filterType = (at / 12000) % 4;
                s.drive = (at / 20000) % 2 == 0 ? 1.0f : 0.0f;
                s.oscillators[0].wave = (at / 30000) % 2 == 0 ? OscillatorSettings::sky : OscillatorSettings::pulse;
                // For the first 45000 samples both oscillators play the same wave, the case in
                // which small groups can share a pass; after that the second is a saw beside Sky
                // or pulse.
                s.oscillators[1].wave = (at / 45000) % 2 == 0 ? s.oscillators[0].wave : OscillatorSettings::saw;
                constexpr int counts[] { 7, 3, 5, 2, 6, 4 };
                s.unisonVoices = counts[(at / 7500) % 6];
                solo.settings = s;

                juce::MidiBuffer midi;
                for (int i = 0; i < blockSize; ++i)
                {
                    // The note times are exact to the sample for every block size, because each
                    // sample of the block is asked whether an event falls on it.
                    const int t = at + i;
                    if (t % 1500 == 0 && t < 60000)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 30 + (t / 1500) % 50, (juce::uint8) (60 + t % 60)), i);
                    if (t % 2300 == 1000 && t > 20000)
                        midi.addEvent (juce::MidiMessage::noteOff (1, 30 + ((t - 20000) / 2300) % 50), i);
                    // Note 35 began at sample 7500 and its note-off comes at 33200, so the key is
                    // still down when it is struck again.
                    if (t == 30011)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 35, (juce::uint8) 90), i);   // a retrigger
                }

                alone.clear();
                solo.process (alone, midi);
                for (auto& way : ways)
                {
                    way->bank.settings = s;
                    way->out.clear();
                    // Set for this bank alone and put back afterwards, so the solo voices of the
                    // next block do not depend on which way was played last.
                    allowWideLanes (way->wide);
                    way->bank.process (way->out, midi);
                    allowWideLanes (true);
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                        {
                            way->same = way->same && way->out.getSample (ch, i) == alone.getSample (ch, i);
                            way->power += (double) way->out.getSample (ch, i) * way->out.getSample (ch, i);
                        }
                }
            }
            // The type changes at a block's start, but the voices have control grids of their own.
            // At least one must have met the change in the middle of a stretch, or the split
            // between two kinds was not tested.
            EXPECT_GT (SoloVoice::kindChangedInside, 0) << "a filter type change fell inside a stretch";
            for (auto& way : ways)
            {
                EXPECT_TRUE (way->same) << channels << " channel(s), blocks of " << blockSize << ", " << way->name;
                EXPECT_GT (way->power, 10.0) << "it played";
                for (int v = 0; v < VoiceBankOf<SynthVoice>::numVoices; ++v)
                {
                    EXPECT_EQ (way->bank.voices[v].active, solo.voices[v].active) << way->name << ", " << v;
                    // A filter's memory can differ without being heard yet, so it is compared as
                    // well as the sound.
                    EXPECT_EQ (way->bank.voices[v].filter.state[0][0][0], solo.voices[v].filter.state[0][0][0]) << way->name << ", " << v;
                }
            }
        }
}
