#pragma once

#include "engine/OscillatorSettings.h"
#include "world/SkyModRecord.h"

#include <cstdint>

struct OrbitPartialTable;

// What every synth voice bank reads for one block: the parameters, the sky
// and the modulation condensed into one plain record. Built from scratch on
// the audio thread in every block; it carries no history. The defaults are
// those of a record nobody has filled.
struct VoiceSettings
{
    OscillatorSettings oscillators[2];
    int32_t filterType = 0;             // 0 Low, 1 Band, 2 High, 3 Low 24
    float cutoff = 1400.0f;             // Hz
    float resonance = 0.9f;
    float envAmount = 0.35f;            // -1..1
    float keytrack = 0.0f;
    float ring = 0.0f;
    float noise = 0.0f;
    float sub = 0.0f;
    float pitchEnvAmount = 0.0f;        // semitones
    float drive = 0.0f;
    float velocityAmount = 0.35f;
    float dynamics = 1.0f;
    float filterAttack = 0.01f, filterDecay = 0.25f, filterSustain = 0.4f, filterRelease = 0.3f;
    float ampAttack = 0.005f, ampDecay = 0.15f, ampSustain = 0.8f, ampRelease = 0.25f;
    float driftRate = 0.4f;             // Hz
    float driftPitch = 6.0f;            // cents
    float driftCutoff = 0.3f;
    bool mono = false;
    float glideTime = 0.05f;            // s
    int32_t unisonVoices = 3;
    float unisonDetune = 12.0f;         // cents
    float unisonSpread = 0.7f;
    float bendSemitones = 0.0f;         // written by the voice bank from its pitch wheel
    float modPitch = 0.0f;              // semitones, from the matrix
    float pressureToAmp = 0.5f;
    float pressureToCutoff = 0.5f;
    float timbreToCutoff = 0.7f;
    float pulseRate = 7.83f;            // Hz
    float pulseDepth = 0.0f;            // 0..1
    int32_t pulseTarget = 0;            // 0 Filter, 1 Pitch, 2 Amp, 3 Tone
    float rumbleBoost = 0.0f;           // 0..1
    int32_t chordIntervals[6] { 0, 0, 0, 0, 0, 0 };    // semitones
    int32_t chordCount = 0;             // 0..6
    float chordStrum = 0.0f;            // s
    float sunAmount = 0.3f;             // 0..1
    float flareIntensity = 0.0f;        // 0.2..1 once a flare was seen
    int32_t flareCount = 0;
    int32_t orbitTonic = 0;             // 0..9
    float orbitFrame = 1.0f;
    float orbitLaw = 2.0f;
    float orbitSoften = 0.25f;
    float orbitEccentricity = 1.0f;
    bool orbitFold = false;
    float orbitSky = 1.0f;
    float orbitWidth = 1.0f;
    float orbitLevels[9] { 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    SkyModRecord sky;
    const OrbitPartialTable* orbitTable = nullptr;     // the bank's table, set just before it renders
};
