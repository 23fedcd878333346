// The per-block settings records: built from the raw parameter values, the
// masks and the block's sky signals.
#include "OfflineProcessor.h"
#include "core/BlockSettings.h"
#include "tests/support/NeutralSky.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Slot = RawParameterTable::Slot;

using Signals = NeutralSky;

// Copies just the first chordCount entries, so what lies behind them in the interval array can't
// affect a comparison; a count of 0 gives an empty vector, which is how the Chords table writes
// "no chord".
std::vector<int> chordOf (const VoiceSettings& vs)
{
    return std::vector<int> (vs.chordIntervals, vs.chordIntervals + vs.chordCount);
}
} // namespace

TEST (BlockSettings, DefaultRecords)
{
    const VoiceSettings vs;
    EXPECT_EQ (vs.oscillators[1].wave, OscillatorSettings::saw);
    EXPECT_FLOAT_EQ (vs.oscillators[0].level, 0.8f);
    EXPECT_FLOAT_EQ (vs.cutoff, 1400.0f);
    EXPECT_FLOAT_EQ (vs.ampAttack, 0.005f);
    EXPECT_EQ (vs.unisonVoices, 3);
    EXPECT_FLOAT_EQ (vs.pulseRate, 7.83f);
    EXPECT_FLOAT_EQ (vs.sunAmount, 0.3f);
    EXPECT_FLOAT_EQ (vs.orbitLevels[8], 1.0f);
    EXPECT_FLOAT_EQ (vs.sky.brightnessGain[4], 1.0f);
    EXPECT_EQ (vs.orbitTable, nullptr);

    const FxSettings fx;
    EXPECT_TRUE (fx.delayOn);
    EXPECT_FLOAT_EQ (fx.delayTimeR, 0.5f);
    EXPECT_FLOAT_EQ (fx.reverbPredelay, 0.02f);
    EXPECT_FLOAT_EQ (fx.skySunHeight, 0.5f);
    EXPECT_FLOAT_EQ (fx.skyActivity, 0.0f);
}

TEST (BlockSettings, VoiceRecordFromTheParameters)
{
    CorvaneProcessor p;
    setRaw (p, Slot::osc1Wave, 4.9f);
    setRaw (p, Slot::osc1Octave, -1.5f);
    setRaw (p, Slot::osc2Semi, 2.5f);
    setRaw (p, Slot::uniVoices, 2.5f);
    setRaw (p, Slot::osc2Fine, 6.25f);
    setRaw (p, Slot::filtType, 3.0f);
    setRaw (p, Slot::voiceMode, 0.6f);
    setRaw (p, Slot::orbitFold, 0.4f);
    // The orbit levels sit in consecutive slots, so orbitLvl0 + 6 must land in orbitLevels[6];
    // reordering the slots would break this addressing.
    setRaw (p, Slot::orbitLvl0 + 6, 0.125f);
    setRaw (p, Slot::aenvRelease, 1.75f);
    setRaw (p, Slot::pulseDepth, 1.0f);

    VoiceSettings vs;
    // A leftover from an earlier block. The build must clear it, since the chord is filled in
    // later by the block steps and a stale count would keep old intervals sounding.
    vs.chordCount = 4;
    BlockSettings::buildVoiceSettings (p, vs);

    EXPECT_EQ (vs.oscillators[0].wave, 4) << "choices truncate";
    EXPECT_EQ (vs.oscillators[0].octave, -2) << "halves round away from zero";
    EXPECT_EQ (vs.oscillators[1].semitones, 3);
    EXPECT_EQ (vs.unisonVoices, 3);
    EXPECT_FLOAT_EQ (vs.oscillators[1].fine, 6.25f);
    EXPECT_FLOAT_EQ (vs.oscillators[1].level, 0.5f);
    EXPECT_EQ (vs.filterType, 3);
    // Cutoff was not set above, so this is the parameter's own default. It differs from the 1400
    // of a default record, which shows that the build really reads the parameter; the attack of
    // 0.25 against 0.005 does the same.
    EXPECT_FLOAT_EQ (vs.cutoff, 1100.0f);
    EXPECT_TRUE (vs.mono);
    EXPECT_FALSE (vs.orbitFold);
    EXPECT_EQ (vs.orbitTonic, 9);
    EXPECT_FLOAT_EQ (vs.orbitLevels[6], 0.125f);
    EXPECT_FLOAT_EQ (vs.ampRelease, 1.75f);
    EXPECT_FLOAT_EQ (vs.ampAttack, 0.25f);
    EXPECT_FLOAT_EQ (vs.pulseDepth, 0.0f) << "a block step, not the parameter";
    EXPECT_EQ (vs.chordCount, 0) << "built from scratch";
    EXPECT_FLOAT_EQ (vs.pressureToCutoff, 0.5f);
}

TEST (BlockSettings, WithTheSkyFeedOffOrbitSkyIsZero)
{
    CorvaneProcessor p;
    setRaw (p, Slot::orbitSky, 0.7f);
    VoiceSettings vs;
    BlockSettings::buildVoiceSettings (p, vs);
    EXPECT_FLOAT_EQ (vs.orbitSky, 0.7f);

    // 31 has the five lowest bits set, and clearing skyGroupSky switches off that one feed while
    // the others stay on. The parameter still holds 0.7, so the zero below comes from the mask
    // alone.
    p.skyFeedMask.store (31 & ~skyGroupSky);
    BlockSettings::buildVoiceSettings (p, vs);
    EXPECT_EQ (vs.orbitSky, 0.0f);
}

TEST (BlockSettings, EffectRecordFromTheParameters)
{
    CorvaneProcessor p;
    setRaw (p, Slot::dlyOn, 0.0f);
    setRaw (p, Slot::dlyFeedback, 0.9f);
    setRaw (p, Slot::revTone, 0.3f);
    setRaw (p, Slot::revMode, 1.0f);
    FxSettings fx;
    // Stale on purpose, like the chord count in the voice test: the build starts from a fresh
    // record, so the twilight goes back to 0 until the sky values are set.
    fx.skyTwilight = 0.6f;
    BlockSettings::buildFxSettings (p, fx);
    EXPECT_FALSE (fx.delayOn);
    EXPECT_FLOAT_EQ (fx.delayFeedback, 0.9f);
    EXPECT_FLOAT_EQ (fx.reverbTone, 0.3f);
    EXPECT_FLOAT_EQ (fx.delayTone, 4000.0f);
    EXPECT_EQ (fx.reverbMode, 0) << "set after the sky drive";
    EXPECT_FLOAT_EQ (fx.skyTwilight, 0.0f);
}

// Modes 1 to 6 are fixed chords, given in semitones above the played note. Mode 7 picks its chord
// from harmony and tension: 0.6 and 0.5 give a major ninth, 0.4 and 0.8 a half-diminished seventh.
// The mode is truncated, so 3.9 is still mode 3, and held to the list, so 12 acts as 7 and -3 as
// 0.
TEST (BlockSettings, Chords)
{
    struct Case { float mode, harmony, tension; std::vector<int> intervals; };
    const Case cases[] {
        { 0.0f, 0.0f, 0.0f, {} },
        { 1.0f, 0.0f, 0.0f, { 0, 7, 12 } },
        { 2.0f, 0.0f, 0.0f, { 0, 4, 7 } },
        { 3.9f, 0.0f, 0.0f, { 0, 3, 7 } },
        { 4.0f, 0.0f, 0.0f, { 0, 4, 7, 11 } },
        { 5.0f, 0.0f, 0.0f, { 0, 3, 7, 10 } },
        { 6.0f, 0.0f, 0.0f, { 0, 5, 7 } },
        { 7.0f, 0.6f, 0.5f, { 0, 4, 7, 11, 14 } },
        { 7.0f, 0.4f, 0.8f, { 0, 3, 6, 10 } },
        { 7.0f, 0.3f, 0.3f, { 0, 4, 7, 14 } },
        { 7.0f, 0.9f, 0.1f, { 0, 4, 7, 11 } },
        { 12.0f, 0.9f, 0.1f, { 0, 4, 7, 11 } },     // beyond the list: "Sky"
        { -3.0f, 0.9f, 0.1f, {} },
    };
    for (const auto& c : cases)
    {
        VoiceSettings vs;
        BlockSettings::setChord (vs, c.mode, 0.02f, c.harmony, c.tension);
        EXPECT_EQ (chordOf (vs), c.intervals) << "mode " << c.mode << " H " << c.harmony << " T " << c.tension;
        EXPECT_FLOAT_EQ (vs.chordStrum, 0.02f);
    }
}

// Of an amount of 0.8, no quakes and a middling tide leave the floor of 35 %, 0.28. A seismic
// value of 0.25 lifts the factor to 0.35 + 0.65 x 0.3 = 0.545, so 0.436, and the last row reaches
// the full 0.8 without passing it.
TEST (BlockSettings, PulseDepthFollowsQuakesAndTides)
{
    EXPECT_FLOAT_EQ (BlockSettings::skyPulseDepth (0.8f, Signals().with (skySeismic, 0.0f).with (skyTide, 0.5f).values), 0.8f * 0.35f);
    EXPECT_FLOAT_EQ (BlockSettings::skyPulseDepth (0.8f, Signals().with (skySeismic, 0.25f).with (skyTide, 0.5f).values), 0.8f * (0.35f + 0.65f * 0.3f));
    EXPECT_FLOAT_EQ (BlockSettings::skyPulseDepth (0.8f, Signals().with (skySeismic, 0.3f).with (skyTide, 0.0f).values), 0.8f);
}

// Influence blends from the resting values, height 0.5 and activity 0.2, towards the sky's. In the
// second row height is 0.5 + 0.5 x (0.8 - 0.5) = 0.65 and activity 0.2 + 0.5 x (0.7 - 0.2) = 0.45.
// Twilight fits 1 - 2 x |0.8 - 0.5| = 0.4, taken from the unblended height and then halved to 0.2.
// With the sky feed off the height rests at 0.5, which makes twilight 1; the reverb lock forces it
// to 0 instead.
TEST (BlockSettings, ReverbSkyValues)
{
    struct Case { float sunAlt, kp, xray, influence; int feedMask, lockMask; float height, activity, twilight; };
    const Case cases[] {
        { 0.8f, 0.5f, 0.1f, 1.0f, 31, 0, 0.8f, 0.3f, 0.4f },
        { 0.8f, 0.5f, 0.7f, 0.5f, 31, 0, 0.65f, 0.45f, 0.2f },
        { 0.8f, 0.5f, 0.7f, 3.0f, 31, 0, 0.8f, 0.7f, 0.4f },        // influence counts up to 1
        { 0.8f, 0.5f, 0.7f, 1.0f, 31 & ~skyGroupSky, 0, 0.5f, 0.7f, 1.0f },
        { 0.8f, 0.5f, 0.7f, 1.0f, 31 & ~skyGroupSun, 0, 0.8f, 0.2f, 0.4f },
        { 0.8f, 0.5f, 0.7f, 1.0f, 31, 256, 0.5f, 0.2f, 0.0f },       // reverb locked
        { 0.8f, 0.5f, 0.7f, 1.0f, 31, 1023, 0.5f, 0.2f, 0.0f },
    };
    for (const auto& c : cases)
    {
        FxSettings fx;
        BlockSettings::setFxSkyValues (fx, Signals().with (skySunAlt, c.sunAlt).with (skyKp, c.kp).with (skyXray, c.xray).values,
                                       c.influence, c.feedMask, c.lockMask);
        EXPECT_NEAR (fx.skySunHeight, c.height, 1.0e-6f) << c.influence << " " << c.feedMask << " " << c.lockMask;
        EXPECT_NEAR (fx.skyActivity, c.activity, 1.0e-6f);
        EXPECT_NEAR (fx.skyTwilight, c.twilight, 1.0e-6f);
    }
}

// Both rows fit weights of 0.6 for the sunspots and 0.4 for F10.7: 0.6 x 0.5 + 0.4 x 0.25 = 0.4.
// As the weights add up to 1, two full signals give exactly 1.
TEST (BlockSettings, SunAmount)
{
    EXPECT_FLOAT_EQ (BlockSettings::skySunAmount (Signals().with (skySunspots, 0.5f).with (skyF107, 0.25f).values), 0.4f);
    EXPECT_FLOAT_EQ (BlockSettings::skySunAmount (Signals().with (skySunspots, 1.0f).with (skyF107, 1.0f).values), 1.0f);
}

TEST (BlockSettings, ALongXrayRiseCountsOneFlare)
{
    CorvaneProcessor p;
    VoiceSettings vs;
    FxSettings fx;
    const auto blockWithXray = [&] (float x) {
        // The voice record is new for each block, so the flare count and intensity seen afterwards
        // must have been carried over in the processor.
        vs = VoiceSettings {};
        BlockSettings::applyBlockSteps (p, Signals().with (skyXray, x).values, vs, fx);
    };

    blockWithXray (0.5f);
    EXPECT_EQ (vs.flareCount, 0);
    EXPECT_EQ (vs.flareIntensity, 0.0f);

    // Values that stay above 0.6 belong to the same flare. The intensity is taken at the rise and
    // kept, which is why it remains 0.65 although 0.9 follows.
    for (float x : { 0.65f, 0.9f, 0.7f, 0.61f })
        blockWithXray (x);
    EXPECT_EQ (vs.flareCount, 1) << "one rise, however long it stays up";
    EXPECT_FLOAT_EQ (vs.flareIntensity, 0.65f);

    // Exactly 0.6 already counts as down and ends the flare; without that the next block would not
    // be a new rise. The 1.5 after it is limited to an intensity of 1.
    blockWithXray (0.6f);
    blockWithXray (1.5f);
    EXPECT_EQ (vs.flareCount, 2);
    EXPECT_FLOAT_EQ (vs.flareIntensity, 1.0f);
    EXPECT_EQ (p.flareCount, 2);
}

TEST (BlockSettings, BlockStepsReadTheMpeAndReverbModeParameters)
{
    CorvaneProcessor p;
    setRaw (p, Slot::mpePressAmp, 0.25f);
    setRaw (p, Slot::mpePressCut, 1.5f);
    setRaw (p, Slot::mpeTimbCut, 2.0f);
    setRaw (p, Slot::revMode, 1.0f);
    setRaw (p, Slot::chordMode, 2.0f);
    VoiceSettings vs;
    FxSettings fx;
    // No build runs before this, so the values below come from the block steps themselves. That
    // includes the reverb mode, which buildFxSettings leaves at 0.
    BlockSettings::applyBlockSteps (p, Signals().values, vs, fx);
    EXPECT_FLOAT_EQ (vs.pressureToAmp, 0.25f);
    EXPECT_FLOAT_EQ (vs.pressureToCutoff, 1.5f);
    EXPECT_FLOAT_EQ (vs.timbreToCutoff, 2.0f);
    EXPECT_EQ (fx.reverbMode, 1);
    EXPECT_EQ (chordOf (vs), (std::vector<int> { 0, 4, 7 }));
}
