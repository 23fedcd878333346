// The modulation matrix on its own: destinations, slots, deferral, the LFO
// phases, the sample and hold and the sub-block sequence the render path runs.
#include "engine/ModMatrix.h"
#include "tests/support/SettingsEquality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using Input = ModMatrix::BlockInput;

// Default-constructed, so every expected value below is counted from the records' own defaults,
// for example cutoff 1400, resonance 0.9 and delay mix 0.22. Changing a default shifts the
// expectations in this file.
struct Records
{
    VoiceSettings vs;
    FxSettings fx;
    BlockModOffsets offsets;
};

// Zero for every sky signal. The array is shared by the tests and is not const, so a test that
// needs other values passes its own array instead of writing here.
float neutralSignals[numSkySignals] {};

// Fills the slots from index 0 in list order, which matters because slots act in that order. Slots
// past the end of the list keep their defaults. The index is not checked, so the list must fit the
// input's slot array.
Input withSlots (std::initializer_list<Input::Slot> slots)
{
    Input in;
    int i = 0;
    for (const auto& slot : slots)
        in.slots[i++] = slot;
    return in;
}

// A slot stores source and destination as floats. The casts are required, since a braced
// initialiser refuses to narrow an int variable to float. Note the order: source, depth,
// destination.
Input::Slot slot (int source, float depth, int destination)
{
    return { (float) source, depth, (float) destination };
}

// One block part on default records.
Records applied (ModMatrix& matrix, const Input& in, const float (&signals)[numSkySignals] = neutralSignals,
                 const std::function<void (Records&)>& setUp = {})
{
    Records r;
    if (setUp)
        setUp (r);
    // Runs after setUp, so the slots act on the changed settings. The count that applyBlock
    // returns is dropped here; tests that need it ask getNumDeferred or call applyBlock
    // themselves.
    matrix.applyBlock (in, signals, r.vs, r.fx, r.offsets);
    return r;
}
} // namespace

//==============================================================================
TEST (ModMatrix, EachDestinationMovesItsTargetAndClampsIt)
{
    using Get = std::function<float (const Records&)>;
    // The amount goes straight to the destination, with no source or depth involved. The getter
    // picks the field to read, which lets one row watch a neighbouring field that must stay put.
    struct Case { int destination; float amount; Get get; float expected; };
    const Get cutoff = [] (const Records& r) { return r.vs.cutoff; };
    const Get osc2Fine = [] (const Records& r) { return r.vs.oscillators[1].fine; };
    const Get pw1 = [] (const Records& r) { return r.vs.oscillators[0].pulseWidth; };
    const Get pw2 = [] (const Records& r) { return r.vs.oscillators[1].pulseWidth; };
    const Get level1 = [] (const Records& r) { return r.vs.oscillators[0].level; };
    const Get level2 = [] (const Records& r) { return r.vs.oscillators[1].level; };

    // Cutoff moves in octaves, three per unit: a third gives 1400 x 2 = 2800 and -1 gives 1400 / 8
    // = 175. Resonance moves linearly, 0.9 + 4 x 1 = 4.9. Large amounts such as 10 or -3 show the
    // limits at either end. Rows that read the other oscillator expect its untouched default, such
    // as 0.8 for a level.
    const Case cases[] {
        { modCutoff, 1.0f / 3.0f, cutoff, 2800.0f },
        { modCutoff, -1.0f, cutoff, 175.0f },
        { modCutoff, 10.0f, cutoff, 20000.0f },
        { modCutoff, -10.0f, cutoff, 20.0f },
        { modResonance, 1.0f, [] (const Records& r) { return r.vs.resonance; }, 4.9f },
        { modResonance, 10.0f, [] (const Records& r) { return r.vs.resonance; }, 20.0f },
        { modResonance, -1.0f, [] (const Records& r) { return r.vs.resonance; }, 0.5f },
        { modEnvAmount, 1.0f, [] (const Records& r) { return r.vs.envAmount; }, 0.95f },
        { modEnvAmount, 3.0f, [] (const Records& r) { return r.vs.envAmount; }, 1.0f },
        { modEnvAmount, -3.0f, [] (const Records& r) { return r.vs.envAmount; }, -1.0f },
        { modPitch, 10.0f, [] (const Records& r) { return r.vs.modPitch; }, 120.0f },
        { modOsc2Fine, 1.0f, osc2Fine, 50.0f },
        { modOsc2Fine, 3.0f, osc2Fine, 100.0f },
        { modOsc2Fine, -3.0f, osc2Fine, -100.0f },
        { modOsc2Fine, 1.0f, [] (const Records& r) { return r.vs.oscillators[0].fine; }, 0.0f },
        { modPulseWidth, 1.0f, pw1, 0.8f },
        { modPulseWidth, 1.0f, pw2, 0.8f },
        { modPulseWidth, -2.0f, pw1, 0.05f },
        { modPulseWidth, 2.0f, pw2, 0.95f },
        { modOsc1Level, 0.1f, level1, 0.9f },
        { modOsc1Level, 1.0f, level1, 1.0f },
        { modOsc1Level, 1.0f, level2, 0.8f },
        { modOsc2Level, -1.0f, level2, 0.0f },
        { modOsc2Level, -1.0f, level1, 0.8f },
        { modUniDetune, 1.0f, [] (const Records& r) { return r.vs.unisonDetune; }, 37.0f },
        { modUniDetune, 3.0f, [] (const Records& r) { return r.vs.unisonDetune; }, 60.0f },
        { modUniDetune, -1.0f, [] (const Records& r) { return r.vs.unisonDetune; }, 0.0f },
        { modUniSpread, 0.2f, [] (const Records& r) { return r.vs.unisonSpread; }, 0.8f },
        { modUniSpread, 1.0f, [] (const Records& r) { return r.vs.unisonSpread; }, 1.0f },
        { modDriftPitch, 1.0f, [] (const Records& r) { return r.vs.driftPitch; }, 26.0f },
        { modDriftPitch, 3.0f, [] (const Records& r) { return r.vs.driftPitch; }, 50.0f },
        { modDriftCutoff, 1.0f, [] (const Records& r) { return r.vs.driftCutoff; }, 1.1f },
        { modDriftCutoff, 3.0f, [] (const Records& r) { return r.vs.driftCutoff; }, 2.0f },
        { modPulseDepth, 1.0f, [] (const Records& r) { return r.vs.pulseDepth; }, 0.5f },
        { modPulseDepth, -1.0f, [] (const Records& r) { return r.vs.pulseDepth; }, 0.0f },
        { modDelayTime, 1.0f, [] (const Records& r) { return r.offsets.delayTime; }, 0.3f },
        { modDelayTime, 10.0f, [] (const Records& r) { return r.offsets.delayTime; }, 3.0f },
        { modDelayFeedback, 1.0f, [] (const Records& r) { return r.fx.delayFeedback; }, 0.75f },
        { modDelayFeedback, 2.0f, [] (const Records& r) { return r.fx.delayFeedback; }, 0.95f },
        { modDelayMix, 1.0f, [] (const Records& r) { return r.fx.delayMix; }, 0.52f },
        { modDelayMix, -1.0f, [] (const Records& r) { return r.fx.delayMix; }, 0.0f },
        { modReverbSize, 1.0f, [] (const Records& r) { return r.fx.reverbSize; }, 0.9f },
        { modReverbSize, 2.0f, [] (const Records& r) { return r.fx.reverbSize; }, 1.0f },
        { modReverbMix, 1.0f, [] (const Records& r) { return r.fx.reverbMix; }, 0.5f },
        { modReverbMix, -1.0f, [] (const Records& r) { return r.fx.reverbMix; }, 0.0f },
        { modDrumDrive, 1.0f, [] (const Records& r) { return r.offsets.drumDrive; }, 0.5f },
        { modDrumCrush, 1.0f, [] (const Records& r) { return r.offsets.drumCrush; }, 0.5f },
        { modDrumWobble, -4.0f, [] (const Records& r) { return r.offsets.drumWobble; }, -2.0f },
        { modDrumTone, 1.0f, [] (const Records& r) { return r.offsets.drumTone; }, 1.5f },
        { modRainLevel, 3.0f, [] (const Records& r) { return r.offsets.rainLevel; }, 3.0f },
        { modStormLevel, 1.0f, [] (const Records& r) { return r.offsets.stormLevel; }, 1.0f },
        { modQuakeLevel, -1.0f, [] (const Records& r) { return r.offsets.quakeLevel; }, -1.0f },
        { modAuxLevel, 1.0f, [] (const Records& r) { return r.offsets.auxLevel; }, 0.5f },
    };

    for (const auto& c : cases)
    {
        // Fresh records for each row, so that one row's change does not carry into the next.
        Records r;
        EXPECT_TRUE (applyModDestination (c.destination, c.amount, r.vs, r.fx, r.offsets));
        // The tolerance is relative above 1 and absolute below it: a cutoff of 20000 may be off by
        // 2, a mix of 0.5 by 0.0001.
        EXPECT_NEAR (c.get (r), c.expected, 1.0e-4f * std::max (1.0f, std::abs (c.expected)))
            << getModDestinationName (c.destination) << " by " << c.amount;
    }
}

TEST (ModMatrix, OnlyTheThirteenVoiceDestinationsActOnTheVoiceRecordAlone)
{
    // The range starts below zero and runs past the last destination, so the numbers just outside
    // the list are tried along with the real ones.
    for (int destination = -2; destination <= numModDestinations + 1; ++destination)
    {
        // The voice destinations must stay numbered 1 to 13 without gaps. Moving one out of that
        // block in the enumeration breaks this test.
        const bool voice = destination >= 1 && destination <= 13;
        EXPECT_EQ (isValidModDestination (destination), voice) << destination;

        VoiceSettings vs;
        const VoiceSettings before = vs;
        EXPECT_EQ (applyModDestination (destination, 0.5f, vs), voice) << destination;
        // Works in both directions: a voice destination has to change something, and any other
        // number has to leave the whole record as it was. The amount 0.5 is small enough that no
        // default already sitting at a limit hides the change.
        EXPECT_EQ (settings_equality::same (vs, before), ! voice) << destination;
    }

    // The overload with all three records also takes the effect and offset destinations, so only
    // numbers below 1 or past the end are refused, and a refusal must leave all three records
    // untouched.
    Records r;
    const Records before = r;
    for (int destination : { -1, 0, numModDestinations })
        EXPECT_FALSE (applyModDestination (destination, 1.0f, r.vs, r.fx, r.offsets));
    EXPECT_TRUE (settings_equality::same (r.vs, before.vs) && settings_equality::same (r.fx, before.fx) && settings_equality::same (r.offsets, before.offsets));
}

TEST (ModMatrix, ADepthBelowOneThousandthDoesNothing)
{
    // The threshold applies to the depth's magnitude and is inclusive: 0.001 and -0.001 act,
    // 0.0009 does not.
    struct Case { float depth; bool acts; };
    for (const auto& c : { Case { 0.0009f, false }, Case { -0.0009f, false }, Case { 0.001f, true }, Case { -0.001f, true } })
    {
        ModMatrix matrix;
        auto in = withSlots ({ slot (modSourceWheel, c.depth, modCutoff) });
        // With the wheel fully up the slot's contribution equals its depth, so a depth of 0.001
        // gives 1400 x 2^0.003, about 1402.9.
        in.modWheel = 1.0f;
        const auto r = applied (matrix, in);
        if (c.acts)
            EXPECT_FLOAT_EQ (r.vs.cutoff, 1400.0f * std::exp2 (3.0f * c.depth)) << c.depth;
        else
            EXPECT_EQ (r.vs.cutoff, 1400.0f) << c.depth;
    }

    // An LFO slot below the threshold is not even deferred.
    ModMatrix matrix;
    // LFO 1 on cutoff is a pairing that would otherwise be deferred, so a count of zero shows that
    // the threshold is tested before the slot is queued. A queued slot would split the block for
    // nothing.
    applied (matrix, withSlots ({ slot (modSourceLfo1, 0.0009f, modCutoff) }));
    EXPECT_EQ (matrix.getNumDeferred(), 0);
}

TEST (ModMatrix, TwoCutoffSlotsMultiplyAndEachClampsTheRunningValue)
{
    ModMatrix matrix;
    auto in = withSlots ({ slot (modSourceWheel, 1.0f, modCutoff), slot (modSourceWheel, 1.0f, modCutoff) });
    in.modWheel = 1.0f;
    // Each slot raises the cutoff three octaves, a factor of 8, so 100 x 8 x 8 = 6400. The low
    // start keeps the product clear of the ceiling.
    EXPECT_FLOAT_EQ (applied (matrix, in, neutralSignals, [] (Records& r) { r.vs.cutoff = 100.0f; }).vs.cutoff, 6400.0f);
    EXPECT_FLOAT_EQ (applied (matrix, in).vs.cutoff, 20000.0f) << "1400 x 64, then the clamp";

    // Up to the ceiling first, then down: the clamp acted in between.
    in.slots[1].depth = -1.0f;
    // 3000 x 8 = 24000 is held to 20000, and 20000 / 8 = 2500. Clamping once after both slots
    // would give 3000 back, so the order of the slots matters.
    EXPECT_FLOAT_EQ (applied (matrix, in, neutralSignals, [] (Records& r) { r.vs.cutoff = 3000.0f; }).vs.cutoff, 2500.0f);
}

TEST (ModMatrix, PitchIsNotClamped)
{
    ModMatrix matrix;
    // Four slots at full depth add 12 each, which makes 48.
    auto in = withSlots ({ slot (modSourceWheel, 1.0f, modPitch), slot (modSourceWheel, 1.0f, modPitch),
                           slot (modSourceWheel, 1.0f, modPitch), slot (modSourceWheel, 1.0f, modPitch) });
    in.modWheel = 1.0f;
    EXPECT_FLOAT_EQ (applied (matrix, in).vs.modPitch, 48.0f);
}

TEST (ModMatrix, EverySourceGivesItsValue)
{
    // Every signal gets a different value, 0.01, 0.02 and so on, so a source that reads the wrong
    // index shows up.
    float signals[numSkySignals];
    for (int i = 0; i < numSkySignals; ++i)
        signals[i] = 0.01f * (float) (i + 1);

    struct Case { int source; float v; };
    // The held value 0.75 becomes (0.75 - 0.5) x 2 = 0.5, because held values lie in 0 to 1 while
    // the modulation runs from -1 to 1. Source numbers outside the list contribute zero.
    std::vector<Case> cases {
        { modSourceLfo1, 1.0f },        // phase 0.25
        { modSourceLfo2, 0.5f },        // held 0.75
        { modSourcePulse, -1.0f },      // phase 0.75
        { modSourceWheel, 0.6f },
        { numModSources, 0.0f },
        { -3, 0.0f },
    };
    for (int i = 0; i < numSkySignals; ++i)
        cases.push_back ({ modSourceFirstSky + i, signals[i] });

    for (const auto& c : cases)
    {
        ModMatrix matrix;
        matrix.lfo1Phase = 0.25;
        matrix.sampleHoldValue = 0.75f;
        matrix.pulsePhase = 0.75;
        // Delay Mix takes every source at once, the modulators with their
        // block-start values.
        auto in = withSlots ({ slot (c.source, 0.5f, modDelayMix) });
        in.modWheel = 0.6f;
        // Full modulation moves the mix by 0.3. LFO 1 at its crest with depth 0.5 therefore gives
        // 0.22 + 0.3 x 0.5 = 0.37.
        EXPECT_NEAR (applied (matrix, in, signals).fx.delayMix, 0.22f + 0.3f * 0.5f * c.v, 1.0e-6f) << getModSourceName (c.source);
        EXPECT_EQ (matrix.getNumDeferred(), 0);
    }
}

TEST (ModMatrix, ModulatorsOnVoiceDestinationsAreDeferredInSlotOrder)
{
    ModMatrix matrix;
    // At its crest LFO 1 is worth 1, so its cutoff slot would show if it were applied too early:
    // 11200 would fall to about 6660.
    matrix.lfo1Phase = 0.25;
    // The eight slots cover each way a slot can go. The wheel and the sky signal act at once, LFO
    // 2 on delay mix acts at once because that is no voice destination, a slot with its source or
    // destination off is dropped, and the remaining three wait for the sub-blocks.
    auto in = withSlots ({ slot (modSourceWheel, 1.0f, modCutoff),
                           slot (modSourcePulse, 0.5f, modPitch),
                           slot (modSourceLfo2, 1.0f, modDelayMix),
                           slot (modSourceFirstSky + skyKp, 1.0f, modResonance),
                           slot (modSourceLfo1, -0.25f, modCutoff),
                           slot (modSourceOff, 1.0f, modCutoff),
                           slot (modSourceLfo1, 1.0f, modOff),
                           slot (modSourceLfo2, 0.75f, modPulseDepth) });
    in.modWheel = 1.0f;
    float signals[numSkySignals] {};
    signals[skyKp] = 0.5f;
    const auto r = applied (matrix, in, signals);

    // An assertion that stops the test, since the loop below reads three deferred entries.
    ASSERT_EQ (matrix.getNumDeferred(), 3);
    // ModSlot lists source, destination, depth, whereas the slot helper above takes the depth
    // second.
    const ModSlot expected[] { { modSourcePulse, modPitch, 0.5f }, { modSourceLfo1, modCutoff, -0.25f }, { modSourceLfo2, modPulseDepth, 0.75f } };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (matrix.getDeferred (i).source, expected[i].source) << i;
        EXPECT_EQ (matrix.getDeferred (i).destination, expected[i].destination) << i;
        EXPECT_EQ (matrix.getDeferred (i).depth, expected[i].depth) << i;
    }

    // The block part applied only the immediate slots.
    EXPECT_FLOAT_EQ (r.vs.cutoff, 1400.0f * 8.0f);
    // The signal 0.5 at full depth adds 4 x 0.5 = 2.
    EXPECT_FLOAT_EQ (r.vs.resonance, 0.9f + 2.0f);
    // Pitch and pulse depth are reached only by deferred slots here, so both still hold their
    // defaults.
    EXPECT_EQ (r.vs.modPitch, 0.0f);
    EXPECT_EQ (r.vs.pulseDepth, 0.0f);
    EXPECT_NEAR (r.fx.delayMix, 0.22f + 0.3f * 0.0f, 1.0e-6f) << "LFO 2 holds 0.5 at first";
}

TEST (ModMatrix, AnLfoOnCutoffMovesEvery32SamplesWhileOnDelayMixItActsOncePerBlock)
{
    // At 4 Hz and 48 kHz a sub-block of 32 samples turns the phase by about 0.0027, and all 512
    // samples by about 0.043. Starting from the crest at 0.25, the sine falls throughout, which
    // the comparison between neighbours below relies on.
    constexpr double fs = 48000.0;
    constexpr float rate = 4.0f;
    ModMatrix matrix;
    matrix.lfo1Phase = 0.25;
    auto in = withSlots ({ slot (modSourceLfo1, 1.0f, modCutoff), slot (modSourceLfo1, 1.0f, modDelayMix) });
    in.lfo1Rate = rate;
    Records r;
    // The return value counts only the cutoff slot; the delay mix slot has already been applied.
    ASSERT_EQ (matrix.applyBlock (in, neutralSignals, r.vs, r.fx, r.offsets), 1);
    EXPECT_FLOAT_EQ (r.fx.delayMix, 0.52f) << "the block-start value, +1";
    EXPECT_EQ (r.vs.cutoff, 1400.0f) << "left to the sub-blocks";

    struct Sub { int start, length; float cutoff, delayMixSeen; };
    std::vector<Sub> subs;
    matrix.forEachSubBlock (512, fs, r.vs, [&] (int start, int m, const VoiceSettings& s) {
        subs.push_back ({ start, m, s.cutoff, r.fx.delayMix });
    });

    ASSERT_EQ (subs.size(), 16u);
    double phase = 0.25;
    for (size_t k = 0; k < subs.size(); ++k)
    {
        // The phase advances before the value is taken, so a sub-block uses the phase at its own
        // end. The first one already sits at about 0.2527, not at the crest.
        phase += (double) (32.0f * rate) / fs;
        EXPECT_EQ (subs[k].start, 32 * (int) k);
        EXPECT_EQ (subs[k].length, 32);
        // The sine is rounded to float in its 0 to 1 form and mapped back to -1 to 1 in the next
        // line. The first sub-block comes to about 11197, just under the full 1400 x 8 = 11200.
        const float l1 = (float) std::sin (juce::MathConstants<double>::twoPi * phase) * 0.5f + 0.5f;
        EXPECT_FLOAT_EQ (subs[k].cutoff, 1400.0f * std::exp2 (3.0f * ((l1 - 0.5f) * 1.0f * 2.0f))) << k;
        EXPECT_FLOAT_EQ (subs[k].delayMixSeen, 0.52f);
        if (k > 0)
        {
            EXPECT_LT (subs[k].cutoff, subs[k - 1].cutoff) << "past the crest, falling every sub-block";
        }
    }
    EXPECT_EQ (r.vs.cutoff, 1400.0f) << "each sub-block works on a copy";
    EXPECT_NEAR (matrix.lfo1Phase, 0.25 + 512.0 * rate / fs, 1.0e-12);

    // The last sub-block of an uneven block is shorter.
    subs.clear();
    // No new applyBlock is needed: the deferred slot is still queued and the phase carries on. 100
    // samples split into three times 32 and a rest of 4.
    matrix.forEachSubBlock (100, fs, r.vs, [&] (int start, int m, const VoiceSettings& s) { subs.push_back ({ start, m, s.cutoff, 0.0f }); });
    ASSERT_EQ (subs.size(), 4u);
    EXPECT_EQ (subs[3].start, 96);
    EXPECT_EQ (subs[3].length, 4);
}

TEST (ModMatrix, WithoutDeferredSlotsTheBlockRendersAtOnceAndTheLfosStillRun)
{
    ModMatrix matrix;
    auto in = withSlots ({ slot (modSourceLfo1, 1.0f, modDelayMix) });
    in.lfo1Rate = 2.0f;
    Records r;
    // Set before applyBlock, which takes the pulse rate from the voice record, while the LFO rates
    // come from the block input.
    r.vs.pulseRate = 3.0f;
    ASSERT_EQ (matrix.applyBlock (in, neutralSignals, r.vs, r.fx, r.offsets), 0);

    int calls = 0;
    // With nothing deferred, no setting changes inside the block, so there is no reason to split
    // it.
    matrix.forEachSubBlock (480, 48000.0, r.vs, [&] (int start, int m, const VoiceSettings& s) {
        ++calls;
        EXPECT_EQ (start, 0);
        EXPECT_EQ (m, 480);
        EXPECT_EQ (&s, &r.vs) << "the block's own settings, no copy";
    });
    EXPECT_EQ (calls, 1);
    // 480 samples are 0.01 s, so 2 Hz turns the phase by 0.02 and the pulse's 3 Hz by 0.03. If the
    // phases stood still on this path, an LFO on delay mix would repeat the same block-start value
    // forever.
    EXPECT_NEAR (matrix.lfo1Phase, 480.0 * 2.0 / 48000.0, 1.0e-12);
    EXPECT_NEAR (matrix.pulsePhase, 480.0 * 3.0 / 48000.0, 1.0e-12) << "the pulse runs at the record's rate";
}

TEST (ModMatrix, PhasesWrapAndTheSyncFollowsTheTempo)
{
    ModMatrix matrix;
    Records r;
    r.vs.pulseRate = 7.0f;
    auto in = withSlots ({});
    in.lfo1Rate = 10.0f;
    // Has to come before advance, which is given only a sample count and a sample rate and relies
    // on the rates set here.
    matrix.applyBlock (in, neutralSignals, r.vs, r.fx, r.offsets);
    // LFO 1 makes about 75.5 turns and the pulse about 52.9, so both wrap many times. The
    // tolerance of 1e-9 leaves room for the rounding that a thousand additions gather.
    for (int i = 0; i < 1000; ++i)
        matrix.advance (333, 44100.0);
    EXPECT_GE (matrix.lfo1Phase, 0.0);
    EXPECT_LT (matrix.lfo1Phase, 1.0);
    EXPECT_NEAR (matrix.lfo1Phase, std::fmod (333000.0 * 10.0 / 44100.0, 1.0), 1.0e-9);
    EXPECT_NEAR (matrix.pulsePhase, std::fmod (333000.0 * 7.0 / 44100.0, 1.0), 1.0e-9);

    struct Case { double secondsPerBeat; float freeRate, sync, hz; };
    // A beat is a quarter note. At 0.5 s per beat, 1/16 lasts 0.125 s and gives 8 Hz, 1/8T lasts a
    // third of a beat and gives 6 Hz, and 2/1 lasts eight beats, 4 s, and gives 0.25 Hz.
    const Case cases[] {
        { 0.5, 3.0f, 0.0f, 3.0f },       // Free
        { 0.5, 3.0f, 1.0f, 8.0f },       // 1/16 at 120 bpm
        { 0.5, 3.0f, 2.0f, 6.0f },       // 1/8T
        { 0.5, 3.0f, 3.0f, 4.0f },       // 1/8
        { 0.5, 3.0f, 4.0f, 2.0f },       // 1/4
        { 0.5, 3.0f, 5.0f, 1.0f },       // 1/2
        { 0.5, 3.0f, 6.0f, 0.5f },       // 1/1
        { 0.5, 3.0f, 7.9f, 0.25f },      // 2/1, the index truncated
        { 1.0, 3.0f, 4.0f, 1.0f },       // 1/4 at 60 bpm
        { 0.5, 3.0f, 8.0f, 3.0f },       // beyond the list: free
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (syncedRateHz (c.secondsPerBeat, c.freeRate, c.sync), c.hz) << c.sync << " at " << c.secondsPerBeat;

    // A synced LFO 1 through the block part: a quarter note at 120 bpm turns
    // the phase twice a second.
    ModMatrix synced;
    in.lfo1Sync = 4.0f;
    in.secondsPerBeat = 0.5;
    synced.applyBlock (in, neutralSignals, r.vs, r.fx, r.offsets);
    // 12000 samples are 0.25 s, half a turn at 2 Hz.
    synced.advance (12000, 48000.0);
    EXPECT_NEAR (synced.lfo1Phase, 0.5, 1.0e-9);
}

TEST (ModMatrix, SampleAndHoldHoldsEachValueForOnePeriodAndAtMostFiftySeconds)
{
    struct Case { float rate; int64_t holdSamples; };
    // The hold is 48000 / rate samples. At 0.01 Hz that would be 4800000, but the limit of 50 s
    // cuts it to 2400000.
    for (const auto& c : { Case { 10.0f, 4800 }, Case { 0.5f, 96000 }, Case { 0.01f, 2400000 } })
    {
        ModMatrix matrix;
        // A fixed seed makes the draws repeatable. The test sees a change only when the value
        // differs, so two equal draws in a row would go uncounted.
        matrix.sampleHoldRandom.setSeed (7);
        auto in = withSlots ({});
        in.lfo2Rate = c.rate;
        Records r;
        matrix.applyBlock (in, neutralSignals, r.vs, r.fx, r.offsets);

        // A new value at the first step (the countdown starts at 0 and goes
        // one sample below), then one per period, to the sample.
        std::vector<int64_t> changes;
        float last = matrix.sampleHoldValue;
        // Three periods and a little more hold exactly four changes: the first step and the ends
        // of periods one, two and three.
        const int64_t total = 3 * c.holdSamples + 10;
        for (int64_t t = 1; t <= total; ++t)
        {
            // Advancing one sample at a time is what lets a change be placed to the exact sample.
            matrix.advance (1, 48000.0);
            if (matrix.sampleHoldValue != last)
                changes.push_back (t);
            last = matrix.sampleHoldValue;
            ASSERT_GE (last, 0.0f);
            ASSERT_LT (last, 1.0f);
        }
        ASSERT_EQ (changes.size(), 4u) << c.rate;
        // At 10 Hz the changes fall at 1, 4800, 9600 and 14400. The first gap is one sample short
        // because the countdown's overshoot at the first step is carried into the next period, so
        // no drift builds up.
        for (size_t i = 0; i < changes.size(); ++i)
            EXPECT_EQ (changes[i], i == 0 ? 1 : (int64_t) i * c.holdSamples) << c.rate << " change " << i;
    }
}
