/*
 * Lays the sound of a block down in layers. The two build functions for voices and effects reset
 * their record and fill it from the parameters; applyBlockSteps then writes the sky's share, the
 * chord and the flare state over it, so it has to come after them, and before the matrix
 * modulation and tempo sync that processBlock adds. buildDrumParams comes later still, since it
 * needs the matrix offsets. applySkySteps serves both the block and buildSkyFxSettings, which
 * keeps the tail told to the host in line with what plays. Only applyBlockSteps changes the
 * processor.
 */
#include "core/BlockSettings.h"

#include "core/CorvaneProcessor.h"
#include "engine/SkyDrive.h"
#include "engine/SkyMasks.h"

#include <algorithm>
#include <cmath>

namespace
{
using Slot = RawParameterTable::Slot;

int32_t truncated (float v) noexcept { return (int32_t) v; }
// A whole number that arrives as -0.9999 still becomes -1 here, where truncated would give 0.
int32_t rounded (float v) noexcept { return (int32_t) std::lround (v); }
bool switchedOn (float v) noexcept { return v > 0.5f; }

// Chord shapes of "chord_mode" 0..6 (Off, Power, Major, Minor, Maj 7, Min 7, Sus 4).
struct ChordShape
{
    // How many of the intervals count; the zeros after them are filler, not further notes at the
    // root. Intervals are semitones above the root.
    int32_t count;
    int32_t intervals[6];
};

constexpr ChordShape chordShapes[] {
    { 0, { 0, 0, 0, 0, 0, 0 } },
    { 3, { 0, 7, 12, 0, 0, 0 } },
    { 3, { 0, 4, 7, 0, 0, 0 } },
    { 3, { 0, 3, 7, 0, 0, 0 } },
    { 4, { 0, 4, 7, 11, 0, 0 } },
    { 4, { 0, 3, 7, 10, 0, 0 } },
    { 3, { 0, 5, 7, 0, 0, 0 } },
};
// One past the last index of the table above. setChord looks up every smaller index there, so a
// shape added to the table has to move this number too.
constexpr int skyChord = 7;
} // namespace

void BlockSettings::buildVoiceSettings (const CorvaneProcessor& p, VoiceSettings& out) noexcept
{
    const auto& raw = p.raw;
    out = VoiceSettings {};

    // The slots are reached by offset: each second-oscillator slot must directly follow its
    // first-oscillator one. Reordering them would still compile but read the wrong parameter.
    for (int i = 0; i < 2; ++i)
    {
        auto& osc = out.oscillators[i];
        osc.wave = truncated (raw.get (Slot::osc1Wave + i));
        osc.octave = rounded (raw.get (Slot::osc1Octave + i));
        osc.semitones = rounded (raw.get (Slot::osc1Semi + i));
        osc.fine = raw.get (Slot::osc1Fine + i);
        osc.level = raw.get (Slot::osc1Level + i);
        osc.pulseWidth = raw.get (Slot::osc1Pw + i);
    }

    out.orbitTonic = truncated (raw.get (Slot::orbitTonic));
    out.orbitFrame = raw.get (Slot::orbitFrame);
    out.orbitLaw = raw.get (Slot::orbitLaw);
    out.orbitSoften = raw.get (Slot::orbitSoften);
    out.orbitEccentricity = raw.get (Slot::orbitEcc);
    out.orbitFold = switchedOn (raw.get (Slot::orbitFold));
    out.orbitSky = (copySkyMask (p.skyFeedMask) & skyGroupSky) != 0 ? raw.get (Slot::orbitSky) : 0.0f;
    out.orbitWidth = raw.get (Slot::orbitWidth);
    // Relies on nine level slots in a row, starting at orbitLvl0.
    for (int i = 0; i < 9; ++i)
        out.orbitLevels[i] = raw.get (Slot::orbitLvl0 + i);

    // processBlock refreshes this copy from the published record just before it builds the
    // settings.
    out.sky = p.audioSkyMod;

    out.filterType = truncated (raw.get (Slot::filtType));
    out.cutoff = raw.get (Slot::filtCutoff);
    out.resonance = raw.get (Slot::filtReso);
    out.envAmount = raw.get (Slot::filtEnvAmt);
    out.keytrack = raw.get (Slot::filtKeytrack);
    out.ring = raw.get (Slot::oscRing);
    out.noise = raw.get (Slot::oscNoise);
    out.sub = raw.get (Slot::oscSub);
    out.pitchEnvAmount = raw.get (Slot::pitchEnvAmt);
    out.drive = raw.get (Slot::filtDrive);
    out.velocityAmount = raw.get (Slot::filtVelAmt);
    out.dynamics = raw.get (Slot::ampDyn);
    out.filterAttack = raw.get (Slot::fenvAttack);
    out.filterDecay = raw.get (Slot::fenvDecay);
    out.filterSustain = raw.get (Slot::fenvSustain);
    out.filterRelease = raw.get (Slot::fenvRelease);
    out.ampAttack = raw.get (Slot::aenvAttack);
    out.ampDecay = raw.get (Slot::aenvDecay);
    out.ampSustain = raw.get (Slot::aenvSustain);
    out.ampRelease = raw.get (Slot::aenvRelease);
    out.driftRate = raw.get (Slot::driftRate);
    out.driftPitch = raw.get (Slot::driftPitch);
    out.driftCutoff = raw.get (Slot::driftCutoff);
    out.mono = switchedOn (raw.get (Slot::voiceMode));
    out.glideTime = raw.get (Slot::glideTime);
    out.unisonVoices = rounded (raw.get (Slot::uniVoices));
    out.unisonDetune = raw.get (Slot::uniDetune);
    out.unisonSpread = raw.get (Slot::uniSpread);
    out.pulseRate = raw.get (Slot::pulseRate);
    out.pulseTarget = truncated (raw.get (Slot::pulseTarget));
}

void BlockSettings::buildFxSettings (const CorvaneProcessor& p, FxSettings& out) noexcept
{
    const auto& raw = p.raw;
    out = FxSettings {};
    // The delay times are the free ones; processBlock puts the tempo-synced times over them only
    // after it has published the settings for the views.
    out.delayOn = switchedOn (raw.get (Slot::dlyOn));
    out.delayTimeL = raw.get (Slot::dlyTimeL);
    out.delayTimeR = raw.get (Slot::dlyTimeR);
    out.delayFeedback = raw.get (Slot::dlyFeedback);
    out.delayTone = raw.get (Slot::dlyTone);
    out.delayMix = raw.get (Slot::dlyMix);
    out.delayCross = raw.get (Slot::dlyCross);
    out.delayWow = raw.get (Slot::dlyWow);
    out.reverbOn = switchedOn (raw.get (Slot::revOn));
    out.reverbSize = raw.get (Slot::revSize);
    out.reverbMix = raw.get (Slot::revMix);
    out.reverbPredelay = raw.get (Slot::revPredelay);
    out.reverbTone = raw.get (Slot::revTone);
}

void BlockSettings::buildDrumParams (const CorvaneProcessor& p, const float (&s)[numSkySignals], const BlockModOffsets& offsets, DrumParams& out) noexcept
{
    const auto& raw = p.raw;
    DrumParams params;
    params.level = raw.get (Slot::drumLevel);
    params.tune = raw.get (Slot::drumTune);
    params.decay = raw.get (Slot::drumDecay);
    params.tone = raw.get (Slot::drumTone);
    params.kickPitch = raw.get (Slot::drumKickPitch);
    params.punch = raw.get (Slot::drumKickPunch);
    params.click = raw.get (Slot::drumKickClick);
    params.snareBody = raw.get (Slot::drumSnareBody);
    params.snap = raw.get (Slot::drumSnareSnap);
    params.hatTone = raw.get (Slot::drumHatTone);
    params.drive = raw.get (Slot::drumDrive);
    params.crush = raw.get (Slot::drumCrush);
    params.wobble = raw.get (Slot::drumWobble);
    params.width = raw.get (Slot::drumWidth);

    out = DrumParams::forBlock (params, offsets, s, raw.get (Slot::astroInfluence), copySkyMask (p.skyLockMask));
}

float BlockSettings::skyPulseDepth (float pulseDepth, const float (&s)[numSkySignals]) noexcept
{
    // The tide counts by its distance from 0.5, in either direction. A quiet sky (seismic 0, tide
    // 0.5) leaves 35% of the depth; seismic 0.5 at the same tide gives 0.6, so 74%; the limit of 1
    // keeps the result within the set depth.
    const float sky = std::min (1.0f, 1.2f * s[skySeismic] + 1.4f * std::abs (s[skyTide] - 0.5f));
    return pulseDepth * (0.35f + 0.65f * sky);
}

void BlockSettings::setFxSkyValues (FxSettings& fx, const float (&s)[numSkySignals], float influence, int feedMask, int lockMask) noexcept
{
    // How far the values leave their resting points of 0.5, 0.2 and 0; the reverb lock holds them
    // there. With influence 0.5 and a sun altitude of 0.9, the height becomes 0.7 and the twilight
    // 0.1.
    const float g = (lockMask & skyLockReverb) != 0 ? 0.0f : juce::jlimit (0.0f, 1.0f, influence);
    const float h = (feedMask & skyGroupSky) != 0 ? s[skySunAlt] : 0.5f;
    const float a = (feedMask & skyGroupSun) != 0 ? std::max (s[skyKp] * 0.6f, s[skyXray]) : 0.2f;

    fx.skySunHeight = (h - 0.5f) * g + 0.5f;
    fx.skyActivity = (a - 0.2f) * g + 0.2f;
    // Greatest at a height of 0.5 and zero at 0 and 1.
    fx.skyTwilight = (1.0f - 2.0f * std::abs (h - 0.5f)) * g;
}

void BlockSettings::setChord (VoiceSettings& vs, float chordMode, float chordStrum, float harmony, float tension) noexcept
{
    const int index = juce::jlimit (0, skyChord, truncated (chordMode));
    vs.chordStrum = chordStrum;

    if (index < skyChord)
    {
        const auto& shape = chordShapes[index];
        vs.chordCount = shape.count;
        // All six intervals are copied, so the unused places are zeroed as well.
        std::copy (std::begin (shape.intervals), std::end (shape.intervals), vs.chordIntervals);
        return;
    }

    // "Sky": a triad that the aspects colour, a seventh when they lean one
    // way, and a ninth when harmony and tension balance.
    auto& iv = vs.chordIntervals;
    iv[0] = 0;
    iv[1] = harmony >= tension ? 4 : 3;
    iv[2] = tension > 0.75f ? 6 : 7;
    int count = 3;
    // Tension is asked first and wins when both are high: harmony 0.7 and tension 0.65 give 0, 4,
    // 7, 10 and, being within 0.12 of each other, 14. Harmony 0.6 with tension 0.2 gives 0, 4, 7,
    // 11. The count stays between 3 and 5.
    if (tension > 0.55f)
        iv[count++] = 10;
    else if (harmony > 0.55f)
        iv[count++] = 11;
    if (std::abs (harmony - tension) < 0.12f)
        iv[count++] = 14;
    vs.chordCount = count;
}

float BlockSettings::skySunAmount (const float (&s)[numSkySignals]) noexcept
{
    return juce::jlimit (0.0f, 1.0f, 0.6f * s[skySunspots] + 0.4f * s[skyF107]);
}

namespace
{
// The sky's part of the block steps: the sky drive, the reverb mode and the
// reverb's sky values.
void applySkySteps (const CorvaneProcessor& p, const float (&s)[numSkySignals], VoiceSettings& vs, FxSettings& fx) noexcept
{
    const auto& raw = p.raw;
    const int lockMask = copySkyMask (p.skyLockMask);
    const float influence = raw.get (Slot::astroInfluence);

    applySkyDrive (s, influence, lockMask, vs, fx);
    fx.reverbMode = truncated (raw.get (Slot::revMode));
    BlockSettings::setFxSkyValues (fx, s, influence, copySkyMask (p.skyFeedMask), lockMask);
}
} // namespace

void BlockSettings::buildSkyFxSettings (const CorvaneProcessor& p, const float (&s)[numSkySignals], FxSettings& out) noexcept
{
    buildFxSettings (p, out);
    // The sky drive writes to both records; the tail needs only the effects, so the voice half is
    // thrown away.
    VoiceSettings unused;
    applySkySteps (p, s, unused, out);
}

// Call this once per block: it advances the flare state in the processor, and a second call would
// compare the signal with itself.
void BlockSettings::applyBlockSteps (CorvaneProcessor& p, const float (&s)[numSkySignals], VoiceSettings& vs, FxSettings& fx) noexcept
{
    const auto& raw = p.raw;

    vs.pulseDepth = skyPulseDepth (raw.get (Slot::pulseDepth), s);
    applySkySteps (p, s, vs, fx);

    vs.pressureToAmp = raw.get (Slot::mpePressAmp);
    vs.pressureToCutoff = raw.get (Slot::mpePressCut);
    vs.timbreToCutoff = raw.get (Slot::mpeTimbCut);

    setChord (vs, raw.get (Slot::chordMode), raw.get (Slot::chordStrum), s[skyHarmony], s[skyTension]);
    vs.sunAmount = skySunAmount (s);

    // A flare counts when the X-ray signal rises through 0.6; it has to fall
    // back to 0.6 or below before the next one counts.
    const float xray = s[skyXray];
    // Comparing with the previous block makes this fire on the crossing only: 0.5, 0.7, 0.8, 0.6,
    // 0.65 counts two flares, at 0.7 and at 0.65. The intensity is the value at the crossing, so
    // the later 0.8 does not raise it.
    if (xray > 0.6f && p.previousXray <= 0.6f)
    {
        ++p.flareCount;
        p.flareIntensity = juce::jlimit (0.2f, 1.0f, xray);
    }
    p.previousXray = xray;
    // Copied in every block, because the voice record starts from its defaults each time; the last
    // intensity stands until the next flare.
    vs.flareCount = p.flareCount;
    vs.flareIntensity = p.flareIntensity;
}
