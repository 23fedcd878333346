/*
 * Plays hand-built hits on the drum kit and checks both the rendered samples and the fields of its
 * voices. Kits come from one helper with a fixed seed, so two kits made alike render the same
 * noise and can be compared sample for sample. A second helper cuts a render into blocks and hands
 * the hits over with the first one. Where the tone low-pass hides what a test needs to see, the
 * filter is undone from the output. The last test builds no kit: it checks how a block's
 * parameters follow from raw values, offsets and sky signals.
 */
#include "engine/DrumKit.h"

#include "tests/support/SignalProbe.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// The inversion in busValues uses this rate, so it holds only for output rendered at 48 kHz, which
// is also preparedKit's default.
constexpr double fs = 48000.0;

std::unique_ptr<DrumKit> preparedKit (const DrumParams& params = {}, double rate = fs, juce::int64 seed = 7)
{
    auto kit = std::make_unique<DrumKit>();
    kit->random.setSeed (seed);
    kit->reset (rate);
    kit->setParameters (params);
    return kit;
}

// Renders numSamples in blocks of blockSize, the hits in the first block.
juce::AudioBuffer<float> renderHits (DrumKit& kit, std::vector<DrumHit> hits, int numSamples, int blockSize = 512, int channels = 2)
{
    juce::AudioBuffer<float> out (channels, numSamples);
    // A new JUCE buffer holds undefined samples and the kit adds to what is there, so without the
    // clearing the result would not be the kit's alone.
    out.clear();
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        // The view refers to the memory of out, so the kit writes straight into the result. With
        // 960 samples in blocks of 512 the second view starts at 512 and is 448 long.
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), channels, start, n);
        // A hit's position counts from the start of the block it comes with. Later blocks get a
        // count of 0, so a position at or past blockSize does not come round again.
        kit.render (view, hits.data(), start == 0 ? (int) hits.size() : 0);
    }
    return out;
}

std::vector<float> channel (const juce::AudioBuffer<float>& b, int ch, int from = 0, int to = -1)
{
    const int end = to < 0 ? b.getNumSamples() : to;
    return std::vector<float> (b.getReadPointer (ch) + from, b.getReadPointer (ch) + end);
}

// The sizes are taken from x, so y must be at least as large. A NaN on either side gives false,
// since it equals nothing.
bool identical (const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& y)
{
    for (int ch = 0; ch < x.getNumChannels(); ++ch)
        for (int i = 0; i < x.getNumSamples(); ++i)
            if (x.getSample (ch, i) != y.getSample (ch, i))
                return false;
    return true;
}

// The bus output before the tone low-pass, worked back from the output
// (level 1): lp[i] = lp[i-1] + (y - lp[i-1]) * c.
std::vector<double> busValues (const juce::AudioBuffer<float>& out, int ch, float tone)
{
    // At a tone of 16000 Hz c is about 0.877, so dividing by it hardly enlarges the output's
    // rounding error; a low tone would. The state starts from 0, so the render must begin on a
    // freshly reset kit.
    const double c = 1.0 - std::exp (-2.0 * SignalProbe::pi * tone / fs);
    std::vector<double> y;
    double previous = 0.0;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const double lp = out.getSample (ch, i);
        y.push_back (previous + (lp - previous) / c);
        previous = lp;
    }
    return y;
}
} // namespace

TEST (DrumKit, AVelocityBelowTheFloorPlaysAsTheFloor)
{
    const auto play = [] (float velocity) {
        auto kit = preparedKit();
        return renderHits (*kit, { { 38, velocity, 0 } }, 4800);
    };
    EXPECT_TRUE (identical (play (0.02f), play (0.05f)));
    EXPECT_TRUE (identical (play (0.0f), play (0.05f)));
    // Just above the floor the sound has to change, or a kit that ignored velocity would pass. The
    // line after it checks the other end, where 3 counts as 1.
    EXPECT_FALSE (identical (play (0.06f), play (0.05f)));
    EXPECT_TRUE (identical (play (3.0f), play (1.0f)));
}

TEST (DrumKit, AnEleventhHitTakesSlotZero)
{
    auto kit = preparedKit();
    std::vector<DrumHit> hits;
    // Ten different notes for the ten voices: hit i lands in voice i, and the note kept in a voice
    // tells later which hit owns it.
    for (int note : { 35, 36, 37, 38, 39, 40, 41, 43, 45, 47 })
        hits.push_back ({ note, 1.0f, 0 });
    renderHits (*kit, hits, 64);
    for (int i = 0; i < DrumKit::numVoices; ++i)
        ASSERT_TRUE (kit->voices[i].active) << i;

    const DrumHit eleventh { 44, 1.0f, 10 };
    renderHits (*kit, { eleventh }, 64);
    EXPECT_EQ (kit->voices[0].note, 44);
    // Voice 0 held note 35, which has a body, while the hat that takes it has none. An exact 0
    // shows that nothing of the old sound is left in the slot.
    EXPECT_EQ (kit->voices[0].bodyAmp, 0.0f) << "the kick's body is cut";
    for (int i = 1; i < DrumKit::numVoices; ++i)
        EXPECT_EQ (kit->voices[i].note, hits[(size_t) i].note);

    // A free slot is taken before any busy one.
    kit->voices[4].active = false;
    renderHits (*kit, { { 46, 1.0f, 0 } }, 1);
    EXPECT_EQ (kit->voices[4].note, 46);
    EXPECT_EQ (kit->voices[0].note, 44);
}

TEST (DrumKit, AHatChokesTheRingingHatsAndAKickDoesNot)
{
    struct Case { int second; bool choked; };
    for (const auto c : { Case { 42, true }, Case { 44, true }, Case { 36, false }, Case { 38, false } })
    {
        auto kit = preparedKit();
        renderHits (*kit, { { 46, 1.0f, 0 } }, 2400);
        ASSERT_TRUE (kit->voices[0].active);
        const float ringing = kit->voices[0].noiseAmp;

        renderHits (*kit, { { c.second, 1.0f, 0 } }, 960);  // 20 ms
        // Voice 0 is still the open hat here, because the second hit finds other slots free.
        const auto& open = kit->voices[0];
        if (c.choked)
        {
            // 4 ms: a factor of e^-5 in 20 ms, below the 1e-4 where a voice ends.
            EXPECT_LT (open.noiseAmp, ringing * 0.01f) << c.second;
            EXPECT_NEAR (open.noiseDecay, std::exp (-1.0 / (0.004 * fs)), 1.0e-7) << c.second;
        }
        else
        {
            EXPECT_TRUE (open.active) << c.second;
            // Left alone, the hat decays with a time of 90 ms, so 20 ms take it to e^-0.222, about
            // 0.80 of its level.
            EXPECT_NEAR (open.noiseAmp, ringing * std::exp (-0.02 / 0.09), ringing * 1.0e-3) << c.second;
        }
    }
}

TEST (DrumKit, CrushHoldsAndQuantisesAboveOneHundredth)
{
    struct Case { float crush; bool quantised; int hold; double step; };
    // The step is one over two to the power 12 - 9 * crush: a crush of 0.5 leaves 7.5 bits, a step
    // of about 0.0055, and a crush of 1 leaves 3 bits, a step of 1/8.
    const Case cases[] {
        { 0.01f, false, 1, 0.0 },
        { 0.011f, true, 1, 1.0 / std::exp2 (12.0 - 9.0 * 0.011) },
        { 0.5f, true, 7, 1.0 / std::exp2 (12.0 - 4.5) },
        { 1.0f, true, 14, 1.0 / 8.0 },
    };

    DrumParams plain;
    plain.level = 1.0f;
    plain.tone = 16000.0f;
    plain.wobble = 0.0f;
    auto reference = preparedKit (plain);
    const auto clean = renderHits (*reference, { { 38, 1.0f, 0 } }, 2400);

    for (const auto& c : cases)
    {
        DrumParams params = plain;
        params.crush = c.crush;
        auto kit = preparedKit (params);
        const auto out = renderHits (*kit, { { 38, 1.0f, 0 } }, 2400);
        const auto y = busValues (out, 0, params.tone);

        if (! c.quantised)
        {
            EXPECT_TRUE (identical (out, clean)) << c.crush;
            continue;
        }

        int offGrid = 0, changesInsideAHold = 0;
        // With a hold of 7 the value may change at samples 6, 13, 20 and so on, where i % 7 is 6;
        // a change elsewhere is counted. With a hold of 1 the condition is never met, so only the
        // grid is checked.
        for (int i = 0; i < (int) y.size(); ++i)
        {
            const double k = y[(size_t) i] / c.step;
            offGrid += std::abs (k - std::round (k)) > 0.02 ? 1 : 0;
            // The first hold update comes after hold samples.
            if (i > 0 && (i % c.hold) != c.hold - 1)
                changesInsideAHold += std::abs (y[(size_t) i] - y[(size_t) i - 1]) > 1.0e-4 ? 1 : 0;
        }
        EXPECT_EQ (offGrid, 0) << c.crush;
        EXPECT_EQ (changesInsideAHold, 0) << c.crush;
    }

    // The clean bus is not on a grid of 1/3800.
    const auto y = busValues (clean, 0, plain.tone);
    int offGrid = 0;
    // The finest grid above has about 3824 steps to 1. That the clean bus misses a grid this fine
    // shows that the tolerance of 0.02 steps does not let everything through.
    for (double v : y)
        offGrid += std::abs (v * 3823.0 - std::round (v * 3823.0)) > 0.02 ? 1 : 0;
    EXPECT_GT (offGrid, 1000);
}

TEST (DrumKit, HitsPastTheBlockAreDroppedAndEarlyOnesPlayAtItsStart)
{
    const auto play = [] (int position) {
        auto kit = preparedKit();
        return renderHits (*kit, { { 36, 1.0f, position } }, 1024, 512);
    };
    // Position 512 is the first sample after the block. Both blocks stay silent, so the hit is
    // dropped and not kept for the second one.
    const auto silent = play (512);
    EXPECT_EQ (silent.getMagnitude (0, 1024), 0.0f);
    EXPECT_EQ (play (4000).getMagnitude (0, 1024), 0.0f);
    EXPECT_TRUE (identical (play (-5), play (0)));
    EXPECT_GT (play (0).getMagnitude (0, 1024), 0.1f);

    // A hit plays from its own sample on.
    const auto late = play (300);
    EXPECT_EQ (late.getMagnitude (0, 0, 300), 0.0f);
    EXPECT_GT (late.getMagnitude (0, 300, 212), 0.0f);
}

TEST (DrumKit, WidthSpreadsTheDrumsAndAMonoBufferGetsBothSides)
{
    // Quiet and without drive, so that the bus stays linear.
    DrumParams wide;
    wide.width = 1.0f;
    wide.drive = 0.0f;
    auto stereoKit = preparedKit (wide);
    const auto stereo = renderHits (*stereoKit, { { 37, 0.1f, 0 } }, 2400);
    const double left = SignalProbe::rms (channel (stereo, 0)), right = SignalProbe::rms (channel (stereo, 1));
    // The rim sits at -0.35: angle (1 - 0.35) pi / 4.
    const double angle = 0.65 * SignalProbe::pi / 4.0;
    // The angle is about 0.51, so the right side should have 0.56 of the left side's level.
    EXPECT_NEAR (right / left, std::tan (angle), 0.02);

    auto monoKit = preparedKit (wide);
    const auto mono = renderHits (*monoKit, { { 37, 0.1f, 0 } }, 2400, 512, 1);
    for (int i = 0; i < 2400; ++i)
        ASSERT_NEAR (mono.getSample (0, i), stereo.getSample (0, i) + stereo.getSample (1, i), 1.0e-6f);

    DrumParams centred;
    centred.width = 0.0f;
    auto centreKit = preparedKit (centred);
    const auto centre = renderHits (*centreKit, { { 37, 1.0f, 0 } }, 2400);
    EXPECT_EQ (channel (centre, 0), channel (centre, 1)) << "width 0: every drum in the centre";
}

TEST (DrumKit, EachDrumSoundsAtItsPitch)
{
    // Without wobble, tune or punch: the kick ends on kickPitch, the toms on
    // their fixed pitches, all shifted by the tune.
    struct Case { int note; float tune; double hz; };
    const Case cases[] {
        { 36, 0.0f, 44.0 }, { 41, 0.0f, 72.0 }, { 45, 0.0f, 105.0 }, { 41, 12.0f, 144.0 }, { 45, -12.0f, 52.5 },
    };
    for (const auto& c : cases)
    {
        DrumParams params;
        params.wobble = 0.0f;
        params.tune = c.tune;
        params.drive = 0.0f;
        // The longest decay keeps the drum sounding through the 0.6 s that are measured, about 26
        // periods at 44 Hz.
        params.decay = 4.0f;
        params.click = 0.0f;
        auto kit = preparedKit (params);
        const auto out = renderHits (*kit, { { c.note, 0.3f, 0 } }, 48000);
        // After the glide has settled: 0.4 s on.
        const auto tail = channel (out, 0, 19200, 48000);
        EXPECT_NEAR (SignalProbe::crossingFrequency (tail, fs), c.hz, c.hz * 0.02) << c.note << " tune " << c.tune;
    }
}

TEST (DrumKit, StaysFiniteAndBoundedAtTheExtremes)
{
    DrumParams loud;
    loud.level = 5.0f;          // limited to 2
    loud.drive = 1.0f;
    loud.crush = 1.0f;
    loud.decay = 100.0f;        // limited to 4
    loud.tune = 40.0f;          // limited to 12
    loud.tone = 1.0e6f;
    loud.hatTone = 1.0e6f;
    loud.kickPitch = 20000.0f;
    loud.wobble = 1.0f;
    loud.width = 1.0f;

    // Every field no number, or infinite either way: the crusher's hold, the
    // decays and the corners stay finite.
    const auto everyField = [] (float v)
    {
        DrumParams p;
        // A field added to DrumParams has to join this list, or it goes untested with NaN and
        // infinity.
        for (auto* field : { &p.level, &p.tune, &p.decay, &p.tone, &p.kickPitch, &p.punch, &p.click, &p.snareBody,
                             &p.snap, &p.hatTone, &p.drive, &p.crush, &p.wobble, &p.width })
            *field = v;
        return p;
    };
    const float inf = std::numeric_limits<float>::infinity();

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& params : { DrumParams {}, loud, everyField (std::numeric_limits<float>::quiet_NaN()),
                                    everyField (inf), everyField (-inf) })
        {
            auto kit = preparedKit (params, rate);
            std::vector<DrumHit> hits;
            // Positions run from 0 to 93 in blocks of 64, so the first 22 hits play, still more
            // than there are voices, and two of those have a NaN velocity.
            for (int i = 0; i < 32; ++i)
                hits.push_back ({ 30 + i % 20, i % 8 == 7 ? std::numeric_limits<float>::quiet_NaN() : 1.0f, i * 3 });
            const auto out = renderHits (*kit, hits, 9600, 64);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                {
                    const float x = out.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= 2.0f) << rate << " " << x;
                }
        }
}

TEST (DrumKit, RendersWithoutAllocatingAndRestsWhenIdle)
{
    auto kit = preparedKit();
    juce::AudioBuffer<float> buffer (2, 512);
    std::vector<DrumHit> hits;
    for (int i = 0; i < 12; ++i)
        hits.push_back ({ 35 + i, 0.8f, i * 40 });

    long allocations = 0;
    for (int block = 0; block < 400; ++block)
    {
        buffer.clear();
        ScopedAllocationCount heap;
        kit->setParameters (DrumParams {});
        kit->render (buffer, hits.data(), block % 50 == 0 ? (int) hits.size() : 0);
        allocations += heap.allocations() + heap.releases();
    }
    EXPECT_EQ (allocations, 0);

    // Long after the last hit the kit adds nothing at all.
    for (int block = 0; block < 400; ++block)
    {
        buffer.clear();
        kit->render (buffer, nullptr, 0);
    }
    buffer.clear();
    kit->render (buffer, nullptr, 0);
    // JUCE drops a buffer's cleared flag as soon as a write pointer is asked for, so the flag
    // tells more than silent samples would.
    EXPECT_TRUE (buffer.hasBeenCleared()) << "the idle kit does not touch the buffer";

    // A reset silences a ringing kit at once.
    kit->render (buffer, hits.data(), 1);
    kit->reset (fs);
    buffer.clear();
    kit->render (buffer, nullptr, 0);
    EXPECT_TRUE (buffer.hasBeenCleared());
}

TEST (DrumParams, BlockRecordTakesTheOffsetsAndTheSkyPush)
{
    float sky[numSkySignals] {};
    sky[skyMoonPhase] = 0.5f;   // full moon: the most wobble
    sky[skyTension] = 1.0f;
    sky[skyKp] = 1.0f;
    sky[skySolarWind] = 1.0f;
    sky[skySeismic] = 1.0f;
    sky[skySunAlt] = 1.0f;

    const DrumParams raw;
    BlockModOffsets offsets;

    // Nothing moves with no amount, a tiny one or the lock bit.
    for (const auto& [influence, lock] : { std::pair { 0.0f, 0 }, { 0.001f, 0 }, { -1.0f, 0 }, { 2.0f, 512 }, { 1.0f, 1023 } })
    {
        const auto p = DrumParams::forBlock (raw, offsets, sky, influence, lock);
        EXPECT_EQ (p.wobble, raw.wobble) << influence << " " << lock;
        EXPECT_EQ (p.kickPitch, raw.kickPitch);
        EXPECT_EQ (p.hatTone, raw.hatTone);
        EXPECT_EQ (p.crush, raw.crush);
    }

    // Amounts above 1 count as 1.
    for (float influence : { 1.0f, 2.0f })
    {
        // 511 sets the nine bits below the lock bit, which must not hold the push back.
        const auto p = DrumParams::forBlock (raw, offsets, sky, influence, 511);
        EXPECT_FLOAT_EQ (p.wobble, 0.25f + 0.35f);
        EXPECT_FLOAT_EQ (p.punch, 0.9f);
        EXPECT_FLOAT_EQ (p.snap, 0.9f);
        EXPECT_FLOAT_EQ (p.crush, 0.35f);
        EXPECT_FLOAT_EQ (p.drive, 0.65f);
        EXPECT_FLOAT_EQ (p.kickPitch, 44.0f * std::exp2 (-5.0f / 12.0f));
        EXPECT_FLOAT_EQ (p.hatTone, 6500.0f * std::exp2 (0.4f));
        EXPECT_FLOAT_EQ (p.level, raw.level);
    }

    // Offsets: tone in octaves, the others added; each clamped.
    offsets.drumTone = 1.0f;
    offsets.drumDrive = 0.5f;
    offsets.drumCrush = -0.5f;
    offsets.drumWobble = 2.0f;
    auto p = DrumParams::forBlock (raw, offsets, sky, 0.0f, 0);
    EXPECT_FLOAT_EQ (p.tone, 12000.0f);
    EXPECT_FLOAT_EQ (p.drive, 0.85f);
    EXPECT_FLOAT_EQ (p.crush, 0.0f);
    EXPECT_FLOAT_EQ (p.wobble, 1.0f);
    offsets.drumTone = 2.0f;
    // Two octaves above the raw 6000 Hz would be 24000, cut to 16000; four below would be 375,
    // raised to 500.
    EXPECT_FLOAT_EQ (DrumParams::forBlock (raw, offsets, sky, 0.0f, 0).tone, 16000.0f);
    offsets.drumTone = -4.0f;
    EXPECT_FLOAT_EQ (DrumParams::forBlock (raw, offsets, sky, 0.0f, 0).tone, 500.0f);
}
