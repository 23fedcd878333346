#pragma once

#include "engine/BlockModOffsets.h"
#include "engine/FxSettings.h"
#include "engine/VoiceSettings.h"
#include "world/SkyFeatures.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// The modulation matrix: eight slots, each a source, a depth and a
// destination.
//
// Sources: 0 "Off", 1 "LFO 1" (a sine), 2 "LFO 2" (sample and hold), 3 "Pulse"
// (a sine at the pulse rate), 4..25 the 22 sky signals under their own names,
// 26 "Wheel". The three modulators swing -1..1; the sky signals and the wheel
// give 0..1, not centred.
//
// Destinations: 0 "Off", 1..13 the voice settings, 14..18 the effect
// settings, 19..26 the block offsets of the drums and the world layers. Each
// slot acts on the running value and clamps it at once, so slots on the same
// destination stack in slot order.
//
// An LFO or pulse slot aimed at a voice destination is deferred: the render
// path applies it again to every 32-sample sub-block from the advanced
// phases, so that it moves within the block. Every other slot acts once per
// block with the block-start values.
constexpr int numModSources = 27;
constexpr int numModDestinations = 27;

enum ModSource : int
{
    modSourceOff = 0, modSourceLfo1, modSourceLfo2, modSourcePulse,
    modSourceFirstSky, modSourceWheel = modSourceFirstSky + numSkySignals
};

enum ModDestination : int
{
    modOff = 0, modCutoff, modResonance, modEnvAmount, modPitch, modOsc2Fine, modPulseWidth,
    modOsc1Level, modOsc2Level, modUniDetune, modUniSpread, modDriftPitch, modDriftCutoff,
    modPulseDepth, modDelayTime, modDelayFeedback, modDelayMix, modReverbSize, modReverbMix,
    modDrumDrive, modDrumCrush, modDrumWobble, modDrumTone, modRainLevel, modStormLevel,
    modQuakeLevel, modAuxLevel
};

// Display names, empty outside the lists. The parameter choices use them.
const char* getModSourceName (int source) noexcept;
const char* getModDestinationName (int destination) noexcept;

// A slot the render path applies per sub-block: source 1..3, destination 1..13.
struct ModSlot
{
    int32_t source = 0;
    int32_t destination = 0;
    float depth = 0.0f;
};

// Destination 1..13 is a voice destination.
bool isValidModDestination (int destination) noexcept;

// Applies a voice destination (1..13) with amount a = depth x source value to
// the record and returns true; any other destination changes nothing and
// returns false.
bool applyModDestination (int destination, float amount, VoiceSettings&) noexcept;

// Applies any destination 1..26 to whichever record it belongs to; false
// (nothing changed) for the others.
bool applyModDestination (int destination, float amount, VoiceSettings&, FxSettings&, BlockModOffsets&) noexcept;

// An LFO rate: 1 / (the sync choice's beats x seconds per beat) while the
// choice is synced, else the free rate in Hz.
float syncedRateHz (double secondsPerBeat, float freeRate, float syncIndex) noexcept;

// The matrix's block-to-block state (LFO 1 and pulse phases, the sample and
// hold) and one block's deferred slots. Audio thread only. The phases and the
// sample and hold run on for the life of the processor: preparing for a new
// rate does not reset them.
class ModMatrix
{
public:
    static constexpr int numSlots = 8;
    static constexpr int subBlockLength = 32;

    // What one block reads of the parameters, as raw values.
    struct BlockInput
    {
        struct Slot
        {
            float source = 0.0f, depth = 0.0f, destination = 0.0f;
        };

        Slot slots[numSlots];
        float lfo1Rate = 0.4f, lfo1Sync = 0.0f;
        float lfo2Rate = 1.2f, lfo2Sync = 0.0f;
        float modWheel = 0.0f;
        double secondsPerBeat = 0.5;
    };

    ModMatrix();

    // The block part: the LFO rates, then every slot in order, immediate or
    // deferred. The pulse source runs at the record's pulse rate as it stands
    // (before any tempo sync). Returns the number of deferred slots.
    int applyBlock (const BlockInput&, const float (&signals)[numSkySignals],
                    VoiceSettings&, FxSettings&, BlockModOffsets&) noexcept;

    // Moves the LFO 1 and pulse phases and the sample and hold on by
    // numSamples at the given rate.
    void advance (int numSamples, double sampleRate) noexcept;

    // The deferred slots of this block, in order, with the modulators where
    // they stand now.
    void applyDeferred (VoiceSettings&) const noexcept;

    int getNumDeferred() const noexcept { return numDeferred; }
    const ModSlot& getDeferred (int index) const noexcept { return deferred[index]; }

    // The sub-block part over a block of n samples: with deferred slots,
    // sub-blocks of 32 (the last one shorter), each advanced first and then
    // given its own copy of the block's settings with the deferred slots
    // applied; without, the whole block at once with the block's settings.
    // render (start, length, settings) is called for each.
    template <typename RenderSubBlock>
    void forEachSubBlock (int n, double sampleRate, const VoiceSettings& block, RenderSubBlock&& render)
    {
        if (numDeferred == 0)
        {
            advance (n, sampleRate);
            render (0, n, block);
            return;
        }

        for (int start = 0; start < n; start += subBlockLength)
        {
            const int m = juce::jmin (subBlockLength, n - start);
            advance (m, sampleRate);
            VoiceSettings sub = block;
            applyDeferred (sub);
            render (start, m, static_cast<const VoiceSettings&> (sub));
        }
    }

    // Block-to-block state. Phases 0..1.
    double lfo1Phase = 0.0;
    double pulsePhase = 0.0;
    double sampleHoldCountdown = 0.0;       // samples
    float sampleHoldValue = 0.5f;           // 0..1
    juce::Random sampleHoldRandom;          // seeded randomly

private:
    // The three modulators' values 0..1 from the current state.
    float lfo1Value() const noexcept;
    float pulseValue() const noexcept;
    float modulatorValue (int source) const noexcept;

    ModSlot deferred[numSlots];
    int numDeferred = 0;
    float lfo1Rate = 0.0f, lfo2Rate = 0.0f, pulseRate = 0.0f;
};
