/*
 * Decides whether two settings records hold equal values, through overloads named same and a
 * helper for fixed arrays. The overload for VoiceSettings hands its two oscillators and its sky
 * part to the overloads for those types and compares the rest itself; FxSettings and
 * BlockModOffsets stand alone. Nothing is stored or changed, and a comparison ends at the first
 * difference. The nested overloads must stay above the one that calls them, since an ordinary
 * function finds only what is declared before it.
 */
#pragma once

#include "engine/BlockModOffsets.h"
#include "engine/FxSettings.h"
#include "engine/VoiceSettings.h"

#include <algorithm>
#include <iterator>

// Field-by-field equality of the per-block settings records. Comparing their
// bytes is not enough: the switches leave padding whose contents nobody sets,
// so two records with equal fields can differ byte for byte.
//
// A field added to a record must be added here too: the size checks below
// stop the build until it is.
namespace settings_equality
{
// Both arrays are taken by reference with one deduced N, so pointers or arrays of unequal length
// do not compile and std::equal cannot run past the end of b.
template <typename T, size_t N>
bool sameArray (const T (&a)[N], const T (&b)[N]) { return std::equal (std::begin (a), std::end (a), std::begin (b)); }

// There is no size check here, but VoiceSettings holds at least two of these: four bytes more in
// this record add eight or more there and trip the check on 432.
inline bool same (const OscillatorSettings& a, const OscillatorSettings& b)
{
    return a.wave == b.wave && a.octave == b.octave && a.semitones == b.semitones
        && a.fine == b.fine && a.level == b.level && a.pulseWidth == b.pulseWidth;
}

inline bool same (const SkyModRecord& a, const SkyModRecord& b)
{
    return sameArray (a.orbitPhase, b.orbitPhase) && sameArray (a.brightnessGain, b.brightnessGain)
        && sameArray (a.elevation, b.elevation) && a.frameRotation == b.frameRotation;
}

inline bool same (const FxSettings& a, const FxSettings& b)
{
    // The 17 fields compared below come to 68 bytes at four each; one more float would make 72.
    // The check sees the size alone, so extend the comparison first and the number last.
    static_assert (sizeof (FxSettings) == 68, "compare the new field too");
    return a.delayOn == b.delayOn && a.delayTimeL == b.delayTimeL && a.delayTimeR == b.delayTimeR
        && a.delayFeedback == b.delayFeedback && a.delayTone == b.delayTone && a.delayMix == b.delayMix
        && a.delayCross == b.delayCross && a.delayWow == b.delayWow && a.reverbOn == b.reverbOn
        && a.reverbSize == b.reverbSize && a.reverbMix == b.reverbMix && a.reverbPredelay == b.reverbPredelay
        && a.reverbTone == b.reverbTone && a.reverbMode == b.reverbMode && a.skySunHeight == b.skySunHeight
        && a.skyActivity == b.skyActivity && a.skyTwilight == b.skyTwilight;
}

inline bool same (const BlockModOffsets& a, const BlockModOffsets& b)
{
    // Nine fields of four bytes each give the 36.
    static_assert (sizeof (BlockModOffsets) == 36, "compare the new field too");
    return a.delayTime == b.delayTime && a.drumDrive == b.drumDrive && a.drumCrush == b.drumCrush
        && a.drumWobble == b.drumWobble && a.drumTone == b.drumTone && a.rainLevel == b.rainLevel
        && a.stormLevel == b.stormLevel && a.quakeLevel == b.quakeLevel && a.auxLevel == b.auxLevel;
}

inline bool same (const VoiceSettings& a, const VoiceSettings& b)
{
    static_assert (sizeof (VoiceSettings) == 432, "compare the new field too");
    // The whole chordIntervals array is compared whatever chordCount says, so two records that
    // differ only in entries past the count are unequal. As everywhere here, a floating-point NaN
    // makes a record differ even from its own copy, while 0.0 and -0.0 are equal.
    return same (a.oscillators[0], b.oscillators[0]) && same (a.oscillators[1], b.oscillators[1])
        && a.filterType == b.filterType && a.cutoff == b.cutoff && a.resonance == b.resonance
        && a.envAmount == b.envAmount && a.keytrack == b.keytrack && a.ring == b.ring && a.noise == b.noise
        && a.sub == b.sub && a.pitchEnvAmount == b.pitchEnvAmount && a.drive == b.drive
        && a.velocityAmount == b.velocityAmount && a.dynamics == b.dynamics
        && a.filterAttack == b.filterAttack && a.filterDecay == b.filterDecay
        && a.filterSustain == b.filterSustain && a.filterRelease == b.filterRelease
        && a.ampAttack == b.ampAttack && a.ampDecay == b.ampDecay && a.ampSustain == b.ampSustain
        && a.ampRelease == b.ampRelease && a.driftRate == b.driftRate && a.driftPitch == b.driftPitch
        && a.driftCutoff == b.driftCutoff && a.mono == b.mono && a.glideTime == b.glideTime
        && a.unisonVoices == b.unisonVoices && a.unisonDetune == b.unisonDetune
        && a.unisonSpread == b.unisonSpread && a.bendSemitones == b.bendSemitones && a.modPitch == b.modPitch
        && a.pressureToAmp == b.pressureToAmp && a.pressureToCutoff == b.pressureToCutoff
        && a.timbreToCutoff == b.timbreToCutoff && a.pulseRate == b.pulseRate && a.pulseDepth == b.pulseDepth
        && a.pulseTarget == b.pulseTarget && a.rumbleBoost == b.rumbleBoost
        && sameArray (a.chordIntervals, b.chordIntervals) && a.chordCount == b.chordCount
        && a.chordStrum == b.chordStrum && a.sunAmount == b.sunAmount && a.flareIntensity == b.flareIntensity
        && a.flareCount == b.flareCount && a.orbitTonic == b.orbitTonic && a.orbitFrame == b.orbitFrame
        && a.orbitLaw == b.orbitLaw && a.orbitSoften == b.orbitSoften
        && a.orbitEccentricity == b.orbitEccentricity && a.orbitFold == b.orbitFold && a.orbitSky == b.orbitSky
        && a.orbitWidth == b.orbitWidth && sameArray (a.orbitLevels, b.orbitLevels) && same (a.sky, b.sky)
        && a.orbitTable == b.orbitTable;
}
} // namespace settings_equality
