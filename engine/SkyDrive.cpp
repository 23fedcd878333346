/*
 * Turns sky signals into shifts of synth and effect settings. computeSkyDrive holds the four
 * formulas that applySkyDrive applies and skyDriveReadout prints, so both work from the same
 * figures. applySkyDrive changes the settings in place and clamps each result, so a second call on
 * the same structs pushes them again; start from unpushed settings each time. applyFeedMask
 * overwrites the signals themselves, so it has to run before the drive to affect it.
 */
#include "engine/SkyDrive.h"

#include "engine/SkyMasks.h"

#include <cmath>

void applyFeedMask (float (&signals)[numSkySignals], int feedMask) noexcept
{
    for (int i = 0; i < numSkySignals; ++i)
        if ((feedMask & getSkySignalGroup (i)) == 0)
            signals[i] = getSkySignalNeutral (i);
}

SkyDriveReading computeSkyDrive (const float (&s)[numSkySignals], float influence) noexcept
{
    // Written so that a NaN amount counts as none.
    const float g = influence > 0.0f ? std::min (influence, 2.0f) : 0.0f;

    SkyDriveReading r;
    r.cutoffOctaves = ((s[skySunAlt] - 0.35f) * 2.8f + s[skySolarWind] * 1.8f - s[skyCloud] * 0.7f) * g;
    r.resonance = (s[skyF107] * 2.0f + s[skyTension] * 2.5f) * g;
    r.detuneCents = s[skyTension] * 32.0f * g;
    // At no amount the factor is 1. With both signals at 0 and an amount of 2 it is -0.5 * 2 + 1 =
    // 0, which stops the pitch drift.
    r.driftFactor = (s[skyKp] * 2.5f - 0.5f + s[skyTension] * 1.2f) * g + 1.0f;
    return r;
}

void applySkyDrive (const float (&s)[numSkySignals], float influence, int lockMask, VoiceSettings& vs, FxSettings& fx) noexcept
{
    // Catches NaN as well as amounts of 0 or below, and leaves the settings untouched, without
    // even the clamps.
    if (! (influence > 0.0f))
        return;

    const float g = std::min (influence, 2.0f);
    const auto drive = computeSkyDrive (s, influence);
    const auto free = [lockMask] (int group) { return (lockMask & group) == 0; };
    auto& osc2 = vs.oscillators[1];

    // A shift in octaves multiplies the frequency: 1000 Hz becomes 2000 Hz at +1 and 500 Hz at -1.
    if (free (skyLockCutoff))
        vs.cutoff = juce::jlimit (20.0f, 20000.0f, vs.cutoff * std::exp2 (drive.cutoffOctaves));

    if (free (skyLockEnvelope))
        vs.envAmount = juce::jlimit (-1.0f, 1.0f, vs.envAmount + s[skyBzSouth] * 0.4f * g);

    // m scales both drifts, so a pitch drift of 0 stays 0, whereas the seismic share is added and
    // can bring in cutoff drift where there was none.
    if (free (skyLockDrift))
    {
        const float m = drive.driftFactor * ((0.5f - s[skyMagField]) * 0.6f * g + 1.0f);
        vs.driftPitch = juce::jlimit (0.0f, 100.0f, m * vs.driftPitch);
        vs.driftCutoff = juce::jlimit (0.0f, 3.0f, m * vs.driftCutoff + s[skySeismic] * 0.5f * g);
    }

    if (free (skyLockResonance))
        vs.resonance = juce::jlimit (0.5f, 20.0f, vs.resonance + drive.resonance);

    if (free (skyLockDetune))
        osc2.fine = juce::jlimit (-120.0f, 120.0f, osc2.fine + drive.detuneCents);

    if (free (skyLockBlend))
        osc2.level = juce::jlimit (0.0f, 1.0f, osc2.level + s[skyHarmony] * 0.3f * g);

    if (free (skyLockPulseWidth))
    {
        const float d = (s[skyMoonPhase] - 0.5f) * 0.36f * g;
        for (auto& osc : vs.oscillators)
            osc.pulseWidth = juce::jlimit (0.05f, 0.95f, osc.pulseWidth + d);
    }

    if (free (skyLockDelay))
    {
        fx.delayFeedback = juce::jlimit (0.0f, 0.95f, fx.delayFeedback + s[skyXray] * 0.35f * g);
        fx.delayMix = juce::jlimit (0.0f, 1.0f, fx.delayMix + s[skyDensity] * 0.15f * g);
        // The moon and the declination pull the two sides apart; the tide
        // stretches both.
        const float spread = ((s[skyMoonPhase] * 2.0f - 1.0f) * 0.15f + (s[skyMagDecl] - 0.5f) * 0.2f) * g;
        const float stretch = (s[skyTide] - 0.5f) * 0.3f * g + 1.0f;
        // With stretch 1 and spread 0.15, two delays of 0.4 s become 0.46 s and 0.34 s.
        fx.delayTimeL = juce::jlimit (0.001f, 2.0f, stretch * fx.delayTimeL * (1.0f + spread));
        fx.delayTimeR = juce::jlimit (0.001f, 2.0f, stretch * fx.delayTimeR * (1.0f - spread));
    }

    if (free (skyLockReverb))
    {
        fx.reverbMix = juce::jlimit (0.0f, 1.0f, fx.reverbMix + (s[skyCloud] * 0.25f + s[skyMoonAlt] * 0.2f) * g);
        fx.reverbSize = juce::jlimit (0.0f, 1.0f, fx.reverbSize + s[skyHarmony] * 0.35f * g);
    }
}

juce::String skyDriveReadout (const float (&signals)[numSkySignals], float influence)
{
    const auto r = computeSkyDrive (signals, influence);
    // A shift of exactly nothing may come out as -0 (a falling sky times no
    // amount); it reads "+0.0", not "+-0.0".
    const float octaves = r.cutoffOctaves + 0.0f;
    // The cast drops the fraction of the cents, so 9.8 prints as 9.
    return juce::String ("sky drive:  cutoff ") + (octaves >= 0.0f ? "+" : "")
         + juce::String (octaves, 1) + " oct"
         + "   reso +" + juce::String (r.resonance, 1)
         + "   det +" + juce::String ((int) r.detuneCents) + "c"
         + "   drift x" + juce::String (r.driftFactor, 1);
}
