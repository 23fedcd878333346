#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The cached value handles the audio thread reads: one atomic plain value per
// slot, resolved once when the processor is built. The slot order groups what
// the render path reads together; it is not the host's parameter order.
// "astro_live" has no slot: the processor follows it through a listener.
class RawParameterTable
{
public:
    static constexpr int numSlots = 148;

    enum Slot : int
    {
        osc1Wave = 0,
        osc2Wave = 1,
        osc1Octave = 2,
        osc2Octave = 3,
        osc1Semi = 4,
        osc2Semi = 5,
        osc1Fine = 6,
        osc2Fine = 7,
        osc1Level = 8,
        osc2Level = 9,
        osc1Pw = 10,
        osc2Pw = 11,
        filtType = 12,
        filtCutoff = 13,
        filtReso = 14,
        filtEnvAmt = 15,
        filtKeytrack = 16,
        oscRing = 17,
        oscNoise = 18,
        oscSub = 19,
        pitchEnvAmt = 20,
        filtDrive = 21,
        filtVelAmt = 22,
        ampDyn = 23,
        fenvAttack = 24,
        fenvDecay = 25,
        fenvSustain = 26,
        fenvRelease = 27,
        aenvAttack = 28,
        aenvDecay = 29,
        aenvSustain = 30,
        aenvRelease = 31,
        driftRate = 32,
        driftPitch = 33,
        driftCutoff = 34,
        voiceMode = 35,
        glideTime = 36,
        chordMode = 37,
        chordStrum = 38,
        uniVoices = 39,
        uniDetune = 40,
        uniSpread = 41,
        pulseRate = 42,
        pulseDepth = 43,
        pulseTarget = 44,
        rainLevel = 45,
        quakeLevel = 46,
        stormLevel = 47,
        engineMode = 48,
        drumLevel = 49,
        drumTune = 50,
        drumDecay = 51,
        drumTone = 52,
        drumKickPitch = 53,
        drumKickPunch = 54,
        drumKickClick = 55,
        drumSnareBody = 56,
        drumSnareSnap = 57,
        drumHatTone = 58,
        drumDrive = 59,
        drumCrush = 60,
        drumWobble = 61,
        drumWidth = 62,
        drumSend = 63,
        seqOn = 64,
        seqSwing = 65,
        seqBpm = 66,
        seqRoot = 67,
        seqScale = 68,
        auxLevel = 69,
        auxTone = 70,
        orbitTonic = 71,
        orbitFrame = 72,
        orbitLaw = 73,
        orbitSoften = 74,
        orbitEcc = 75,
        orbitFold = 76,
        orbitSky = 77,
        orbitWidth = 78,
        orbitLvl0 = 79,
        orbitLvl1 = 80,
        orbitLvl2 = 81,
        orbitLvl3 = 82,
        orbitLvl4 = 83,
        orbitLvl5 = 84,
        orbitLvl6 = 85,
        orbitLvl7 = 86,
        orbitLvl8 = 87,
        constOn = 88,
        constBlend = 89,
        constIntensity = 90,
        constHold = 91,
        revMode = 92,
        bendRange = 93,
        ceilingOn = 94,
        mtx1Src = 95,
        mtx2Src = 96,
        mtx3Src = 97,
        mtx4Src = 98,
        mtx5Src = 99,
        mtx6Src = 100,
        mtx7Src = 101,
        mtx8Src = 102,
        mtx1Depth = 103,
        mtx2Depth = 104,
        mtx3Depth = 105,
        mtx4Depth = 106,
        mtx5Depth = 107,
        mtx6Depth = 108,
        mtx7Depth = 109,
        mtx8Depth = 110,
        mtx1Dest = 111,
        mtx2Dest = 112,
        mtx3Dest = 113,
        mtx4Dest = 114,
        mtx5Dest = 115,
        mtx6Dest = 116,
        mtx7Dest = 117,
        mtx8Dest = 118,
        lfo1Rate = 119,
        lfo2Rate = 120,
        lfo1Sync = 121,
        lfo2Sync = 122,
        mpePressAmp = 123,
        mpePressCut = 124,
        mpeTimbCut = 125,
        dlySync = 126,
        pulseSync = 127,
        rainMode = 128,
        rainColor = 129,
        rainTrack = 130,
        rainDrive = 131,
        dlyOn = 132,
        dlyTimeL = 133,
        dlyTimeR = 134,
        dlyFeedback = 135,
        dlyTone = 136,
        dlyMix = 137,
        dlyCross = 138,
        dlyWow = 139,
        revTone = 140,
        revOn = 141,
        revSize = 142,
        revPredelay = 143,
        revMix = 144,
        synthTrim = 145,
        astroInfluence = 146,
        masterGain = 147
    };

    // The parameter ID of a slot, or an empty string outside 0..147.
    static juce::String slotParameterId (int slot);

    // Looks every slot's handle up in the parameter tree; an unknown ID leaves
    // a null handle.
    void bind (juce::AudioProcessorValueTreeState& tree);

    std::atomic<float>* handle (int slot) const noexcept { return handles[(size_t) slot]; }

    // One atomic load; 0 for a slot without a handle.
    float get (int slot) const noexcept
    {
        auto* h = handles[(size_t) slot];
        return h != nullptr ? h->load (std::memory_order_relaxed) : 0.0f;
    }

private:
    std::array<std::atomic<float>*, numSlots> handles {};
};
