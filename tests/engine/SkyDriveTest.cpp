// The sky's hold on the sound: the feed mask, the sky drive with its locks,
// its read-out for the views and the mask names.
#include "engine/SkyDrive.h"
#include "engine/SkyMasks.h"
#include "tests/support/NeutralSky.h"
#include "tests/support/SettingsEquality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
// The neutral sky, on which the drive moves nothing; the cases change a few
// signals from there.
using Sky = NeutralSky;

// One run's result: both settings structs start from their own defaults, so a plain Driven doubles
// as the undriven reference that the tests below compare with.
struct Driven
{
    VoiceSettings vs;
    FxSettings fx;
};

// Runs the drive on fresh settings. setUp goes in before the sky is applied, so it sets the values
// the sky pushes from, as a case near a ceiling needs. An empty setUp leaves the defaults, and a
// lockMask of 0 locks nothing.
Driven drive (const Sky& sky, float influence, int lockMask = 0, const std::function<void (Driven&)>& setUp = {})
{
    Driven d;
    if (setUp)
        setUp (d);
    applySkyDrive (sky.values, influence, lockMask, d.vs, d.fx);
    return d;
}


// A sky that moves every group of targets.
Sky everyGroupMoves()
{
    // The lock test expects each unlocked target to differ from its default, so these signals must
    // add up to a real push per target. Take care with the delay times: the moon phase shortens
    // the right one while the tide lengthens it, and values that cancelled out would fail the test
    // although the locks work.
    return Sky().with (skySunAlt, 0.9f).with (skyBzSouth, 0.8f).with (skyKp, 0.8f).with (skyTension, 0.6f)
                .with (skyMagField, 0.2f).with (skySeismic, 0.5f).with (skyF107, 0.5f).with (skyHarmony, 0.5f)
                .with (skyMoonPhase, 0.9f).with (skyXray, 0.5f).with (skyDensity, 0.5f).with (skyMagDecl, 0.7f)
                .with (skyTide, 0.8f).with (skyCloud, 0.5f).with (skyMoonAlt, 0.5f);
}
} // namespace

//==============================================================================
TEST (SkyDrive, FeedMaskPutsTheNeutralValuesInPlaceOfEverySwitchedOffGroup)
{
    // Neutral value and feed bit of each signal, in signal order.
    const float neutral[numSkySignals] { 0, 0, 0, 0.2f, 0.4f, 0, 0, 0, 0.5f, 0, 0, 0.35f, 0, 0, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0.3f };
    // Both tables are indexed by signal number, so a change in the signal order must be made in
    // both. Under mask 4, for example, signals 7, 17, 18 and 19 keep their value and the other
    // eighteen become neutral.
    const int bit[numSkySignals] { 1, 1, 1, 1, 1, 1, 1, 4, 2, 2, 2, 2, 2, 8, 8, 8, 8, 4, 4, 4, 16, 16 };

    // Five feed bits give 32 combinations, so groups are also checked together and not just one at
    // a time.
    for (int mask = 0; mask < 32; ++mask)
    {
        float signals[numSkySignals];
        // 0.9 equals none of the neutral values, so a kept signal can't be mistaken for a replaced
        // one. The array is refilled for each mask because applyFeedMask overwrites it in place.
        for (auto& v : signals)
            v = 0.9f;
        applyFeedMask (signals, mask);
        for (int i = 0; i < numSkySignals; ++i)
            EXPECT_EQ (signals[i], (mask & bit[i]) != 0 ? 0.9f : neutral[i]) << getSkySignalName (i) << " under mask " << mask;
    }
}

TEST (SkyDrive, NothingMovesWithoutSkyAmount)
{
    const Driven undriven;
    // Negative amounts must not turn the push around, and an amount that is not a number must not
    // reach the settings. Both have to leave exactly the defaults, as 0 does.
    for (float influence : { 0.0f, -0.5f, -3.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        const auto d = drive (everyGroupMoves(), influence);
        EXPECT_TRUE (settings_equality::same (d.vs, undriven.vs) && settings_equality::same (d.fx, undriven.fx)) << influence;
    }
    // The amount is at its upper limit here, so even a small push left over at the neutral values
    // would show at its largest.
    const auto atNeutral = drive (Sky(), 2.0f);
    EXPECT_TRUE (settings_equality::same (atNeutral.vs, undriven.vs) && settings_equality::same (atNeutral.fx, undriven.fx)) << "the neutral sky pushes nothing";
}

TEST (SkyDrive, EachLockBitKeepsItsOwnGroupFromTheSky)
{
    using Get = std::function<float (const Driven&)>;
    // The position in this list is the lock bit, so the order must match the lock numbering. A
    // group with several getters, such as the delay with four, is held as a whole by one bit. The
    // drum lock, bit 9, has no entry.
    const std::vector<std::vector<Get>> groups {
        { [] (const Driven& d) { return d.vs.cutoff; } },
        { [] (const Driven& d) { return d.vs.resonance; } },
        { [] (const Driven& d) { return d.vs.envAmount; } },
        { [] (const Driven& d) { return d.vs.driftPitch; }, [] (const Driven& d) { return d.vs.driftCutoff; } },
        { [] (const Driven& d) { return d.vs.oscillators[1].fine; } },
        { [] (const Driven& d) { return d.vs.oscillators[1].level; } },
        { [] (const Driven& d) { return d.vs.oscillators[0].pulseWidth; }, [] (const Driven& d) { return d.vs.oscillators[1].pulseWidth; } },
        { [] (const Driven& d) { return d.fx.delayFeedback; }, [] (const Driven& d) { return d.fx.delayMix; },
          [] (const Driven& d) { return d.fx.delayTimeL; }, [] (const Driven& d) { return d.fx.delayTimeR; } },
        { [] (const Driven& d) { return d.fx.reverbMix; }, [] (const Driven& d) { return d.fx.reverbSize; } },
    };

    const Driven undriven;
    for (int lockBit = 0; lockBit < numSkyLockBits; ++lockBit)
    {
        const auto d = drive (everyGroupMoves(), 1.0f, 1 << lockBit);
        for (size_t group = 0; group < groups.size(); ++group)
            for (const auto& get : groups[group])
            {
                // The unequal half matters as much as the equal one: it shows that the sky really
                // moved the target and that a lock does not spill over to its neighbours.
                if ((int) group == lockBit)
                    EXPECT_EQ (get (d), get (undriven)) << skyLockName (lockBit) << " is locked";
                else
                    EXPECT_NE (get (d), get (undriven)) << "group " << skyLockName ((int) group) << " under lock " << skyLockName (lockBit);
            }
    }

    // 1023 sets bits 0 to 9. With all of them locked, the whole structs must match the defaults,
    // including fields that no getter above reads.
    const auto allLocked = drive (everyGroupMoves(), 2.0f, 1023);
    EXPECT_TRUE (settings_equality::same (allLocked.vs, undriven.vs) && settings_equality::same (allLocked.fx, undriven.fx));
}

TEST (SkyDrive, EveryGroupFollowsItsSignals)
{
    using Get = std::function<float (const Driven&)>;
    // Where setUp is empty, expected builds on the default settings, such as a cutoff of 1400 or a
    // drift pitch of 6. Changing a default therefore changes the expected values too.
    struct Case { const char* what; Sky sky; float influence; std::function<void (Driven&)> setUp; Get get; float expected; };
    const Get cutoff = [] (const Driven& d) { return d.vs.cutoff; };
    const Get driftPitch = [] (const Driven& d) { return d.vs.driftPitch; };
    const Get driftCutoff = [] (const Driven& d) { return d.vs.driftCutoff; };
    const Get fine = [] (const Driven& d) { return d.vs.oscillators[1].fine; };
    const Get blend = [] (const Driven& d) { return d.vs.oscillators[1].level; };
    const Get timeL = [] (const Driven& d) { return d.fx.delayTimeL; };
    const Get timeR = [] (const Driven& d) { return d.fx.delayTimeR; };

    const Sky bright = Sky().with (skySunAlt, 0.85f).with (skySolarWind, 0.5f).with (skyCloud, 1.0f);
    // Tension at 0.5 alone gives a drift factor of 1.6, as the reading test below shows; Kp at 0.4
    // brings it to 2.1.
    const Sky restless = Sky().with (skyKp, 0.4f).with (skyTension, 0.5f);
    // The weak field multiplies both drifts by 1.3, while the quakes add 0.1 to the cutoff drift
    // alone, after that factor: 0.3 x 2.1 x 1.3 + 0.1 = 0.919.
    const Sky restlessLowField = Sky (restless).with (skyMagField, 0.0f).with (skySeismic, 0.2f);
    const Sky wild = Sky().with (skyKp, 1.0f).with (skyTension, 1.0f).with (skyMagField, 0.0f);

    // The ceiling rows start where the push overshoots. A cutoff of 5000 raised by 3.2 octaves
    // would be about 45900 and is held at 20000; a fine tune of 100 plus 64 cents is held at 120.
    // The full moon moves the two delay times in opposite directions, the tide lengthens the right
    // one as well.
    const Case cases[] {
        { "cutoff 1.6 octaves up", bright, 1.0f, {}, cutoff, 1400.0f * std::exp2 (1.6f) },
        { "the amount counts up to 2", bright, 3.0f, {}, cutoff, 1400.0f * std::exp2 (3.2f) },
        { "cutoff ceiling", bright, 2.0f, [] (Driven& d) { d.vs.cutoff = 5000.0f; }, cutoff, 20000.0f },
        { "envelope", Sky().with (skyBzSouth, 1.0f), 0.5f, {}, [] (const Driven& d) { return d.vs.envAmount; }, 0.55f },
        { "drift pitch", restless, 1.0f, {}, driftPitch, 6.0f * 2.1f },
        { "drift cutoff", restless, 1.0f, {}, driftCutoff, 0.3f * 2.1f },
        { "drift pitch, low field", restlessLowField, 1.0f, {}, driftPitch, 6.0f * 2.1f * 1.3f },
        { "drift cutoff, quakes", restlessLowField, 1.0f, {}, driftCutoff, 0.3f * 2.1f * 1.3f + 0.1f },
        { "drift pitch to 100 cents", wild, 2.0f, [] (Driven& d) { d.vs.driftPitch = 50.0f; }, driftPitch, 100.0f },
        { "drift cutoff to 3", wild, 2.0f, {}, driftCutoff, 3.0f },
        { "resonance", Sky().with (skyF107, 0.5f).with (skyTension, 0.5f), 1.0f, {}, [] (const Driven& d) { return d.vs.resonance; }, 3.15f },
        { "detune", Sky().with (skyTension, 0.5f), 1.0f, {}, fine, 16.0f },
        { "detune beyond the knob", Sky().with (skyTension, 1.0f), 2.0f, [] (Driven& d) { d.vs.oscillators[1].fine = 100.0f; }, fine, 120.0f },
        { "blend", Sky().with (skyHarmony, 0.5f), 1.0f, {}, blend, 0.95f },
        { "blend ceiling", Sky().with (skyHarmony, 1.0f), 1.0f, {}, blend, 1.0f },
        { "pulse width 1", Sky().with (skyMoonPhase, 1.0f), 1.0f, {}, [] (const Driven& d) { return d.vs.oscillators[0].pulseWidth; }, 0.68f },
        { "pulse width 2", Sky().with (skyMoonPhase, 0.0f), 2.0f, {}, [] (const Driven& d) { return d.vs.oscillators[1].pulseWidth; }, 0.14f },
        { "delay feedback", Sky().with (skyXray, 1.0f), 1.0f, {}, [] (const Driven& d) { return d.fx.delayFeedback; }, 0.7f },
        { "delay mix", Sky().with (skyDensity, 1.0f), 1.0f, {}, [] (const Driven& d) { return d.fx.delayMix; }, 0.37f },
        { "full moon spreads the left time", Sky().with (skyMoonPhase, 1.0f), 1.0f, {}, timeL, 0.35f * 1.15f },
        { "and the right", Sky().with (skyMoonPhase, 1.0f), 1.0f, {}, timeR, 0.5f * 0.85f },
        { "declination spreads too", Sky().with (skyMagDecl, 1.0f), 1.0f, {}, timeR, 0.5f * 0.9f },
        { "high tide stretches", Sky().with (skyTide, 1.0f), 1.0f, {}, timeR, 0.5f * 1.15f },
        { "delay time ceiling", Sky().with (skyTide, 1.0f), 1.0f, [] (Driven& d) { d.fx.delayTimeL = 2.0f; }, timeL, 2.0f },
        { "reverb mix", Sky().with (skyCloud, 1.0f).with (skyMoonAlt, 0.5f), 1.0f, {}, [] (const Driven& d) { return d.fx.reverbMix; }, 0.55f },
        { "reverb size", Sky().with (skyHarmony, 1.0f), 1.0f, {}, [] (const Driven& d) { return d.fx.reverbSize; }, 0.85f },
    };

    // The tolerance is relative above 1 and absolute below it: about 0.42 for a cutoff of 4244,
    // but 0.0001 for a blend of 0.95. A fixed one would be too strict for the cutoff or too loose
    // for the mixes.
    for (const auto& c : cases)
        EXPECT_NEAR (c.get (drive (c.sky, c.influence, 0, c.setUp)), c.expected, 1.0e-4f * std::max (1.0f, c.expected)) << c.what;
}

TEST (SkyDrive, ReadingAndReadOut)
{
    struct Case { Sky sky; float influence; const char* text; };
    // The texts are compared whole, so spacing, signs and rounding are part of the contract: 32
    // cents x 0.6 is 19.2 and reads as +19c.
    const Case cases[] {
        { Sky(), 0.5f, "sky drive:  cutoff +0.0 oct   reso +0.0   det +0c   drift x1.0" },
        { Sky().with (skySunAlt, 0.1f).with (skyCloud, 1.0f).with (skyTension, 0.6f).with (skyF107, 0.3f).with (skyKp, 0.6f), 1.0f,
          "sky drive:  cutoff -1.4 oct   reso +2.1   det +19c   drift x2.7" },
        { Sky().with (skySunAlt, 0.9f).with (skySolarWind, 0.5f), 3.0f, "sky drive:  cutoff +4.9 oct   reso +0.0   det +0c   drift x1.0" },
        // Below the horizon with no amount: no minus sign on a zero.
        { Sky().with (skySunAlt, 0.1f), 0.0f, "sky drive:  cutoff +0.0 oct   reso +0.0   det +0c   drift x1.0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (skyDriveReadout (c.sky.values, c.influence).toStdString(), std::string (c.text));

    // The field is at 0 on purpose. applySkyDrive would widen the drift by 1.3 for it, but the
    // reading stays at 1.6.
    const auto r = computeSkyDrive (Sky().with (skyTension, 0.5f).with (skyMagField, 0.0f).values, 1.0f);
    EXPECT_FLOAT_EQ (r.detuneCents, 16.0f);
    EXPECT_FLOAT_EQ (r.resonance, 1.25f);
    EXPECT_FLOAT_EQ (r.driftFactor, 1.6f) << "the field's share is not in the reading";
    // A negative amount counts as none; otherwise this would be -16 cents.
    EXPECT_FLOAT_EQ (computeSkyDrive (Sky().with (skyTension, 0.5f).values, -1.0f).detuneCents, 0.0f);
}

TEST (SkyMasks, NamesAndBits)
{
    const char* feeds[] { "SUN", "SKY", "WX", "EARTH", "QUAKE" };
    const char* locks[] { "cut", "res", "env", "drf", "det", "bln", "pw", "dly", "rev", "drm" };
    for (int bit = 0; bit < 5; ++bit)
        EXPECT_STREQ (skyFeedName (bit), feeds[bit]);
    for (int bit = 0; bit < 10; ++bit)
        EXPECT_STREQ (skyLockName (bit), locks[bit]);
    // 10 is the first index past the last lock. Indices outside the range give a printable name
    // rather than a read beyond the table.
    for (int bit : { -1, 10, 31 })
        EXPECT_STREQ (skyLockName (bit), "?");
    for (int bit : { -1, 5 })
        EXPECT_STREQ (skyFeedName (bit), "?");

    EXPECT_TRUE (isSkyMaskBitClear (31 & ~skyGroupWx, 2));
    EXPECT_FALSE (isSkyMaskBitClear (31, 2));
    EXPECT_FALSE (isSkyMaskBitClear (skyLockDrums, 9));
    EXPECT_TRUE (isSkyMaskBitClear (1023, 10));
    // -1 has all its bits set, yet bit 32 must count as clear: an int has no such bit, and
    // shifting by that much is undefined, so the index has to be checked before the shift.
    EXPECT_TRUE (isSkyMaskBitClear (-1, 32));

    std::atomic<int> mask { 1023 };
    EXPECT_EQ (copySkyMask (mask), 1023);
}
