// The drum kit and the constellation voices as the render path plays them:
// offline blocks through the real processor.
#include "core/BlockSettings.h"
#include "core/CorvaneProcessor.h"
#include "engine/ConstellationLineSet.h"

#include "tests/support/SignalProbe.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Slot = RawParameterTable::Slot;

// Writes the stored value directly, in the parameter's own unit and without limiting it, so a test
// can also set values the code must clamp itself.
void setRaw (CorvaneProcessor& p, int slot, float value) { p.raw.handle (slot)->store (value); }

// A processor at unity master gain without the ceiling, so that what the kit
// renders reaches the output unchanged; its engine thread stopped, so that
// only the test changes the sky.
std::unique_ptr<CorvaneProcessor> preparedProcessor (double fs, int blockSize)
{
    auto p = std::make_unique<CorvaneProcessor>();
    p->astro.shutdown();
    // Both settings are stored before prepareToPlay so that the preparation already sees them. The
    // master gain is in dB, hence 0 for unity.
    setRaw (*p, Slot::masterGain, 0.0f);
    setRaw (*p, Slot::ceilingOn, 0.0f);
    p->setRateAndBufferSizeDetails (fs, blockSize);
    p->prepareToPlay (fs, blockSize);
    return p;
}

// Renders numSamples in blocks with the MIDI in the first block; the left
// channel comes back. Every sample must be finite and within +-1.
std::vector<float> renderLeft (CorvaneProcessor& p, const juce::MidiBuffer& midi, int numSamples, int blockSize, long* heapCalls = nullptr)
{
    // Whole blocks are rendered, so the result can be longer than numSamples: 16384 samples in
    // blocks of 1000 take 17 blocks and return 17000. Events in midi must lie within the first
    // blockSize samples, as later ones are not copied.
    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer block;
    // Room for the events is set aside before the counting starts, so filling the block does not
    // depend on growing the buffer.
    block.ensureSize (1024);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        block.clear();
        if (start == 0)
            block.addEvents (midi, 0, blockSize, 0);
        // Counting begins after the MIDI is copied and is read straight after processBlock, before
        // the vector grows below, so the total holds the processor's own heap calls. It adds to
        // *heapCalls, so a caller reusing the variable must set it back to 0.
        ScopedAllocationCount heap;
        p.processBlock (buffer, block);
        if (heapCalls != nullptr)
            *heapCalls += heap.allocations() + heap.releases();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = buffer.getSample (ch, i);
                EXPECT_TRUE (std::isfinite (x) && std::abs (x) <= 1.0f) << x;
                // Stops at the first bad sample; otherwise one broken block would report a failure
                // for nearly every sample after it.
                if (! std::isfinite (x) || std::abs (x) > 1.0f)
                    return left;
            }
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return left;
}

juce::MidiBuffer noteOn (int key)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 110), 0);
    return midi;
}

// Compares exactly, without a tolerance, so both sides must do the same arithmetic from the same
// random seed. Both buffers need two channels of at least n samples.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int n)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}
} // namespace

//==============================================================================
TEST (DrumAndConstellationPath, DrumModePlaysAKickLowAndHatsHighAtEveryRateAndBlockSize)
{
    struct Case { double fs; int block; };
    const Case cases[] { { 44100.0, 64 }, { 44100.0, 512 }, { 48000.0, 1 }, { 48000.0, 512 }, { 48000.0, 1000 }, { 96000.0, 128 }, { 96000.0, 4096 } };
    for (const auto& c : cases)
    {
        // Each key gets a new processor, so the kick's tail cannot leak into the hat's spectrum.
        // The block size of 1 still receives its note, since the event sits at sample 0.
        const auto play = [&] (int key) {
            auto p = preparedProcessor (c.fs, c.block);
            setRaw (*p, Slot::engineMode, 1.0f);
            long heapCalls = 0;
            const auto left = renderLeft (*p, noteOn (key), 16384, c.block, &heapCalls);
            EXPECT_EQ (heapCalls, 0) << c.fs << " Hz, block " << c.block;
            return left;
        };

        // Key 48 plays drum 36 (the kick), key 54 drum 42 (the closed hat).
        const auto kick = play (48);
        const auto hat = play (54);
        // The centroid is the spectrum's weighted mean frequency, a single number that tells a low
        // drum from a bright one. The peak checks further down make sure that it was measured on
        // sound and not on silence.
        const double kickCentre = SignalProbe::spectralCentroid (kick, c.fs);
        const double hatCentre = SignalProbe::spectralCentroid (hat, c.fs);
        EXPECT_LT (kickCentre, 300.0) << c.fs << " Hz, block " << c.block;
        EXPECT_GT (hatCentre, 4000.0) << c.fs << " Hz, block " << c.block;
        EXPECT_GT (*std::max_element (kick.begin(), kick.end()), 0.1f);
        EXPECT_GT (*std::max_element (hat.begin(), hat.end()), 0.01f);
    }
}

TEST (DrumAndConstellationPath, WithoutSkyAmountOrWithTheDrumLockTheKitPlaysItsParameters)
{
    // A sky that would push every drum setting.
    const auto strongSky = [] (CorvaneProcessor& p) {
        // Sets current and target value together, so the ramps stand at the strong sky from the
        // first sample instead of moving there during the one block that is compared.
        for (int s : { (int) skyMoonPhase, (int) skyTension, (int) skyKp, (int) skySolarWind, (int) skySeismic, (int) skySunAlt })
            p.skyRamps[s].setCurrentAndTargetValue (s == skyMoonPhase ? 0.5f : 1.0f);
    };

    // Renders one block of the kit through the whole processor. The drum send is 0 so that no
    // effect return is mixed in, and the seed matches the reference's, as the drums' noise would
    // otherwise differ.
    const auto play = [&] (float influence, int lock) {
        auto p = preparedProcessor (48000.0, 512);
        setRaw (*p, Slot::engineMode, 1.0f);
        setRaw (*p, Slot::drumSend, 0.0f);
        setRaw (*p, Slot::astroInfluence, influence);
        p->skyLockMask.store (lock);
        strongSky (*p);
        p->drums.random.setSeed (99);

        juce::AudioBuffer<float> out (2, 512);
        juce::MidiBuffer midi;
        // Keys 48, 50, 54 and 58 fall on samples 0, 2, 6 and 10 and play drums 36, 38, 42 and 46,
        // twelve lower. The reference's hits repeat these numbers and positions, with the velocity
        // as 100 / 127.
        for (int key : { 48, 50, 54, 58 })
            midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), key - 48);
        p->processBlock (out, midi);
        return out;
    };

    // The kit alone with the parameter values as the processor holds them.
    auto holder = preparedProcessor (48000.0, 512);
    const auto& raw = holder->raw;
    DrumParams parameters;
    // The order of these pointers must match the 14 consecutive slots from drumLevel on, because
    // the loop pairs them by index. The checks on tone, the fourth, and width, the last, would
    // catch a shift between the two lists.
    float* fields[] { &parameters.level, &parameters.tune, &parameters.decay, &parameters.tone, &parameters.kickPitch,
                      &parameters.punch, &parameters.click, &parameters.snareBody, &parameters.snap, &parameters.hatTone,
                      &parameters.drive, &parameters.crush, &parameters.wobble, &parameters.width };
    for (int i = 0; i < 14; ++i)
        *fields[i] = raw.get (Slot::drumLevel + i);
    EXPECT_NEAR (parameters.tone, 6000.0f, 0.01f);
    EXPECT_NEAR (parameters.width, 0.35f, 1.0e-6f);

    DrumKit reference;
    reference.random.setSeed (99);
    reference.reset (48000.0);
    reference.setParameters (parameters);
    juce::AudioBuffer<float> expected (2, 512);
    expected.clear();
    const DrumHit hits[] { { 36, 100 / 127.0f, 0 }, { 38, 100 / 127.0f, 2 }, { 42, 100 / 127.0f, 6 }, { 46, 100 / 127.0f, 10 } };
    reference.render (expected, hits, 4);

    EXPECT_TRUE (sameSamples (play (0.0f, 0), expected, 512)) << "Sky Amount 0";
    // 512 is the drum lock's bit; it wins even with the influence at 2.
    EXPECT_TRUE (sameSamples (play (2.0f, 512), expected, 512)) << "the drum lock";
    // 511 sets the nine bits below the drum lock. The output must differ here, which proves that
    // the strong sky does move an unlocked kit and that the two matches above mean something.
    EXPECT_FALSE (sameSamples (play (1.0f, 511), expected, 512)) << "every lock but the drums'";
}

TEST (DrumAndConstellationPath, TheBlockRecordTakesTheParametersTheSkyAndTheOffsets)
{
    auto p = preparedProcessor (48000.0, 512);
    setRaw (*p, Slot::drumKickPitch, 60.0f);
    setRaw (*p, Slot::drumTone, 20000.0f);
    setRaw (*p, Slot::drumWidth, 0.8f);
    setRaw (*p, Slot::astroInfluence, 1.0f);
    // Signals other than the seismic one stay 0, so the change in kick pitch below can be put down
    // to it.
    float sky[numSkySignals] {};
    sky[skySeismic] = 1.0f;
    BlockModOffsets offsets;
    offsets.drumDrive = 0.1f;

    DrumParams params;
    BlockSettings::buildDrumParams (*p, sky, offsets, params);
    // A full seismic signal lowers the kick by five semitones, from 60 Hz to about 44.95 Hz.
    EXPECT_FLOAT_EQ (params.kickPitch, 60.0f * std::exp2 (-5.0f / 12.0f));
    // The raw 20000 is beyond the range and is held at 16000.
    EXPECT_FLOAT_EQ (params.tone, 16000.0f);
    EXPECT_FLOAT_EQ (params.width, 0.8f);
    // 0.1 of this is the offset given above; the other 0.35 comes from the parameter and the sky.
    EXPECT_FLOAT_EQ (params.drive, 0.45f);
    EXPECT_FLOAT_EQ (params.level, 0.9f);
}

TEST (DrumAndConstellationPath, MatrixSlotsReachTheKit)
{
    // The wheel at full on "Drum Tone" (1.5 octaves per unit of depth) and on
    // "Drum Wobble" (0.5 per unit).
    struct Case { int destination; float depth; float DrumParams::*field; float expected; };
    // At depth 1 the tone would be 6000 x 2^1.5, about 16971, and is held at 16000; at -0.5 it
    // falls by 0.75 octaves to about 3568. For the wobble, -0.3 x 0.5 takes 0.15 away and leaves
    // 0.1.
    const Case cases[] {
        { 22, 1.0f, &DrumParams::tone, 16000.0f },
        { 22, -0.5f, &DrumParams::tone, 6000.0f * std::exp2 (-0.75f) },
        { 21, -0.3f, &DrumParams::wobble, 0.1f },
        { 19, 1.0f, &DrumParams::drive, 0.85f },
        { 20, 0.5f, &DrumParams::crush, 0.25f },
    };
    for (const auto& c : cases)
    {
        auto p = preparedProcessor (48000.0, 512);
        // With the influence at 0 the sky adds nothing, so a field differs from its parameter by
        // the matrix slot alone.
        setRaw (*p, Slot::astroInfluence, 0.0f);
        setRaw (*p, Slot::mtx1Src, 26.0f);
        setRaw (*p, Slot::mtx1Dest, (float) c.destination);
        setRaw (*p, Slot::mtx1Depth, c.depth);
        juce::MidiBuffer wheel;
        wheel.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0);
        renderLeft (*p, wheel, 512, 512);
        // One block is enough, since the kit takes its settings while that block is rendered. The
        // tolerance is a thousandth of the expected value, as tone runs in the thousands and the
        // other fields below 1.
        EXPECT_NEAR (p->drums.getParameters().*c.field, c.expected, c.expected * 1.0e-3f) << "destination " << c.destination;
        EXPECT_EQ (p->layerDrums[2].getParameters().*c.field, p->drums.getParameters().*c.field) << "the layer kits alike";
    }
}

//==============================================================================
namespace
{
// Skies some days apart until their line sets differ.
std::pair<int64_t, int64_t> twoMomentsWithDifferentLines (CorvaneProcessor& p)
{
    // Times are in milliseconds, and 86400000 of them make a day. The search moves on in steps of
    // five days and asks for bodies in both sets, so that the two hashes don't differ merely
    // because one sky is empty. It leaves the processor at the last time tried, so the caller must
    // set the time it wants.
    const int64_t first = 1700000000000;
    p.astro.setSkyTime (first);
    ConstellationLineSet a, b;
    buildConstellationLines (a, p.astro.getState(), 0.15f);
    for (int day = 5; day < 400; day += 5)
    {
        const int64_t other = first + (int64_t) day * 86400000;
        p.astro.setSkyTime (other);
        buildConstellationLines (b, p.astro.getState(), 0.15f);
        if (hashConstellationLines (a) != hashConstellationLines (b) && a.bodyCount > 0 && b.bodyCount > 0)
            return { first, other };
    }
    // This failure does not end the test; two equal times come back, and the caller's own check
    // for different lines then fails as well.
    ADD_FAILURE() << "no two skies with different lines";
    return { first, first };
}

// Builds the lines afresh from the engine's present sky, as an expected value independent of what
// the constellation holds. The 0.15 has to agree with the value the processor builds its lines
// with, or the hashes would not match.
uint64_t hashOfEngineSky (CorvaneProcessor& p)
{
    ConstellationLineSet set;
    buildConstellationLines (set, p.astro.getState(), 0.15f);
    return hashConstellationLines (set);
}
} // namespace

TEST (DrumAndConstellationPath, TheConstellationPlaysTheSkysAspects)
{
    for (const auto& [fs, block] : { std::pair { 44100.0, 64 }, { 48000.0, 512 }, { 96000.0, 480 } })
    {
        auto p = preparedProcessor (fs, block);
        // Dry, so that switching off leaves no echo to hear, and the synth
        // silent (no oscillator level, and no sky to raise one), so that what
        // sounds is the constellation.
        setRaw (*p, Slot::dlyOn, 0.0f);
        setRaw (*p, Slot::revOn, 0.0f);
        setRaw (*p, Slot::osc1Level, 0.0f);
        setRaw (*p, Slot::osc2Level, 0.0f);
        setRaw (*p, Slot::astroInfluence, 0.0f);
        p->astro.setSkyTime (1700000000000);
        setRaw (*p, Slot::constOn, 1.0f);
        setRaw (*p, Slot::constBlend, 1.0f);

        long heapCalls = 0;
        // A first block without notes lets the constellation take up the new sky, so its lines can
        // be checked before the note is played. Its heap calls are not judged; the count goes back
        // to 0 before the half second that is.
        renderLeft (*p, {}, block, block, &heapCalls);
        EXPECT_EQ (hashConstellationLines (p->constellation.currentLines()), hashOfEngineSky (*p));
        ASSERT_GT (p->constellation.currentLines().bodyCount, 0);

        heapCalls = 0;
        const auto sound = renderLeft (*p, noteOn (60), (int) fs / 2, block, &heapCalls);
        EXPECT_EQ (heapCalls, 0) << fs;
        EXPECT_GT (*std::max_element (sound.begin(), sound.end()), 0.01f) << fs;

        // Switched off: the voices stop at once.
        setRaw (*p, Slot::constOn, 0.0f);
        // The very next block must already be at zero, with no fade. The loop after it checks that
        // the voices were really ended and not just muted.
        const auto off = renderLeft (*p, {}, block, block);
        EXPECT_EQ (*std::max_element (off.begin(), off.end()), 0.0f) << fs;
        for (const auto& v : p->constellation.voices)
            EXPECT_FALSE (v.active);
    }
}

TEST (DrumAndConstellationPath, HoldKeepsTheLinesThroughNewSkiesAndTheReleaseCatchesUp)
{
    auto p = preparedProcessor (48000.0, 512);
    const auto [first, second] = twoMomentsWithDifferentLines (*p);
    setRaw (*p, Slot::constOn, 1.0f);

    // The search left the engine at the second sky, so the first has to be set again before its
    // lines are taken.
    p->astro.setSkyTime (first);
    renderLeft (*p, {}, 512, 512);
    const auto held = hashConstellationLines (p->constellation.currentLines());
    ASSERT_EQ (held, hashOfEngineSky (*p));

    setRaw (*p, Slot::constHold, 1.0f);
    // Hold is switched on for one block before the sky changes, so the processor has seen it while
    // the first sky's lines were still current.
    renderLeft (*p, {}, 512, 512);
    p->astro.setSkyTime (second);
    // Four blocks pass under the new sky, giving the lines several chances to change if the hold
    // did not keep them.
    renderLeft (*p, {}, 2048, 512);
    EXPECT_EQ (hashConstellationLines (p->constellation.currentLines()), held) << "held through a new sky";

    setRaw (*p, Slot::constHold, 0.0f);
    renderLeft (*p, {}, 512, 512);
    EXPECT_EQ (hashConstellationLines (p->constellation.currentLines()), hashOfEngineSky (*p)) << "the first block after the hold";
    // Rules out that the lines match simply because both skies give the same set.
    EXPECT_NE (hashConstellationLines (p->constellation.currentLines()), held);
}
