// The modulation matrix and the sky drive inside the render path: what the
// voice bank, the effect units and the views get, block by block.
#include "OfflineProcessor.h"
#include "core/BlockSettings.h"
#include "engine/SkyMasks.h"
#include "tests/support/SettingsEquality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using Slot = RawParameterTable::Slot;

float getRaw (const CorvaneProcessor& p, int slot) { return p.raw.get (slot); }

void setMatrixSlot (CorvaneProcessor& p, int index, int source, float depth, int destination)
{
    setRaw (p, Slot::mtx1Src + index, (float) source);
    setRaw (p, Slot::mtx1Depth + index, depth);
    setRaw (p, Slot::mtx1Dest + index, (float) destination);
}

void render (CorvaneProcessor& p, int numSamples, juce::MidiBuffer midi = {})
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    p.processBlock (buffer, midi);
}

EffectiveSettings::Record published (const CorvaneProcessor& p)
{
    EffectiveSettings::Record shown;
    EXPECT_TRUE (p.effectiveSettings.read (shown));
    return shown;
}

// Holds every sky ramp at a value (no publication comes while the engine
// thread is stopped).
void holdSky (CorvaneProcessor& p, const float (&signals)[numSkySignals])
{
    for (int i = 0; i < numSkySignals; ++i)
        p.skyRamps[i].setCurrentAndTargetValue (signals[i]);
}

// A sky far from neutral in every signal the drive reads.
void restlessSky (float (&s)[numSkySignals])
{
    for (auto& v : s)
        v = 0.8f;
    s[skyMagField] = 0.1f;
}

juce::MidiBuffer wheelAt (int value)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, value), 0);
    return midi;
}
} // namespace

//==============================================================================
TEST (Modulation, AnLfoOnCutoffReachesTheBankPerSubBlockAndOnDelayMixOncePerBlock)
{
    auto p = preparedProcessor();
    setRaw (*p, Slot::astroInfluence, 0.0f);
    setRaw (*p, Slot::lfo1Rate, 4.0f);
    setMatrixSlot (*p, 0, 1, 1.0f, 1);      // LFO 1 on Cutoff
    setMatrixSlot (*p, 1, 1, 0.5f, 16);     // LFO 1 on Delay Mix
    p->modulation.lfo1Phase = 0.25;

    const float cutoff = getRaw (*p, Slot::filtCutoff);
    const float mix = getRaw (*p, Slot::dlyMix);
    render (*p, 512);

    // The bank was handed the settings of the last sub-block, from the phase
    // advanced over the whole block.
    const double phase = 0.25 + 512.0 * 4.0 / 48000.0;
    const float l1 = (float) std::sin (juce::MathConstants<double>::twoPi * phase) * 0.5f + 0.5f;
    EXPECT_FLOAT_EQ (p->voices.settings.cutoff, juce::jlimit (20.0f, 20000.0f, cutoff * std::exp2 (3.0f * (l1 - 0.5f) * 2.0f)));
    EXPECT_NEAR (p->modulation.lfo1Phase, phase, 1.0e-12);

    // Delay Mix took the block-start value (+1) once; the views see the
    // settings before the sub-blocks.
    EXPECT_FLOAT_EQ (p->masterFx.settings.delayMix, juce::jlimit (0.0f, 1.0f, mix + 0.3f * 0.5f));
    const auto shown = published (*p);
    EXPECT_FLOAT_EQ (shown.fx.delayMix, p->masterFx.settings.delayMix);
    EXPECT_FLOAT_EQ (shown.voice.cutoff, cutoff);
}

TEST (Modulation, TheWheelDrivesItsSlotsFromTheBlockItMoves)
{
    auto p = preparedProcessor();
    setRaw (*p, Slot::astroInfluence, 0.0f);
    for (int i = 0; i < 4; ++i)
        setMatrixSlot (*p, i, 26, 1.0f, 4);     // Wheel on Pitch, four times
    setMatrixSlot (*p, 4, 26, 1.0f, 14);        // Wheel on Delay Time

    render (*p, 256, wheelAt (127));
    EXPECT_FLOAT_EQ (p->voices.settings.modPitch, 48.0f);
    EXPECT_FLOAT_EQ (p->masterFx.settings.delayTimeL, getRaw (*p, Slot::dlyTimeL) + 0.3f);
    EXPECT_FLOAT_EQ (p->masterFx.settings.delayTimeR, getRaw (*p, Slot::dlyTimeR) + 0.3f);

    // The offset comes on top of the tempo sync: a quarter note at 120 bpm.
    setRaw (*p, Slot::dlySync, 7.0f);
    render (*p, 256);
    EXPECT_FLOAT_EQ (p->masterFx.settings.delayTimeL, 0.8f);

    render (*p, 256, wheelAt (0));
    EXPECT_EQ (p->voices.settings.modPitch, 0.0f);
    EXPECT_FLOAT_EQ (p->masterFx.settings.delayTimeL, 0.5f);
}

TEST (Modulation, PrepareToPlayLeavesTheLfosWhereTheyAre)
{
    auto p = preparedProcessor();
    setRaw (*p, Slot::lfo1Rate, 3.0f);
    setRaw (*p, Slot::lfo2Rate, 5.0f);
    setRaw (*p, Slot::pulseRate, 2.0f);
    for (int b = 0; b < 37; ++b)
        render (*p, 512);

    const double lfo1 = p->modulation.lfo1Phase, pulse = p->modulation.pulsePhase, countdown = p->modulation.sampleHoldCountdown;
    const float held = p->modulation.sampleHoldValue;
    ASSERT_GT (lfo1, 0.0);
    ASSERT_GT (pulse, 0.0);
    ASSERT_NE (held, 0.5f);

    p->prepareToPlay (96000.0, 128);
    EXPECT_EQ (p->modulation.lfo1Phase, lfo1);
    EXPECT_EQ (p->modulation.pulsePhase, pulse);
    EXPECT_EQ (p->modulation.sampleHoldCountdown, countdown);
    EXPECT_EQ (p->modulation.sampleHoldValue, held);
}

TEST (Modulation, AllTenLocksKeepEverySettingFromTheSky)
{
    CorvaneProcessor p;
    p.astro.shutdown();
    float sky[numSkySignals];
    restlessSky (sky);

    const auto blockSteps = [&] (float influence, int lockMask, VoiceSettings& vs, FxSettings& fx, DrumParams& drums) {
        setRaw (p, Slot::astroInfluence, influence);
        p.skyLockMask.store (lockMask);
        BlockSettings::buildVoiceSettings (p, vs);
        BlockSettings::buildFxSettings (p, fx);
        BlockSettings::applyBlockSteps (p, sky, vs, fx);
        BlockSettings::buildDrumParams (p, sky, BlockModOffsets {}, drums);
    };
    // What the sky's drum push moves.
    const auto samePush = [] (const DrumParams& a, const DrumParams& b) {
        return a.wobble == b.wobble && a.punch == b.punch && a.snap == b.snap && a.crush == b.crush
            && a.drive == b.drive && a.kickPitch == b.kickPitch && a.hatTone == b.hatTone;
    };

    VoiceSettings quiet, locked, free;
    FxSettings quietFx, lockedFx, freeFx;
    DrumParams quietDrums, lockedDrums, freeDrums;
    blockSteps (0.0f, 0, quiet, quietFx, quietDrums);
    blockSteps (2.0f, 1023, locked, lockedFx, lockedDrums);
    blockSteps (2.0f, 0, free, freeFx, freeDrums);

    EXPECT_TRUE (settings_equality::same (locked, quiet));
    EXPECT_TRUE (settings_equality::same (lockedFx, quietFx));
    EXPECT_EQ (lockedFx.skySunHeight, 0.5f);
    EXPECT_EQ (lockedFx.skyActivity, 0.2f);
    EXPECT_EQ (lockedFx.skyTwilight, 0.0f);
    EXPECT_TRUE (samePush (lockedDrums, quietDrums)) << "no drum push";

    // The same sky unlocked moves them.
    EXPECT_NE (free.cutoff, quiet.cutoff);
    EXPECT_NE (freeFx.reverbMix, quietFx.reverbMix);
    EXPECT_NE (freeFx.skyActivity, 0.2f);
    EXPECT_FALSE (samePush (freeDrums, quietDrums));
}

TEST (Modulation, WithTheCutoffLockedOnlyTheMatrixMovesTheCutoff)
{
    for (int lockMask : { (int) skyLockCutoff, 0 })
    {
        auto p = preparedProcessor();
        float sky[numSkySignals];
        restlessSky (sky);
        holdSky (*p, sky);
        setRaw (*p, Slot::astroInfluence, 2.0f);
        setRaw (*p, Slot::filtCutoff, 1000.0f);
        p->skyLockMask.store (lockMask);
        setMatrixSlot (*p, 0, 26, 1.0f / 3.0f, 1);      // Wheel on Cutoff, one octave

        render (*p, 256, wheelAt (127));
        const float shown = published (*p).voice.cutoff;
        if (lockMask != 0)
            EXPECT_FLOAT_EQ (shown, 2000.0f);
        else
            EXPECT_GT (shown, 2000.0f * 1.5f) << "the sky lifts it too";
    }
}
