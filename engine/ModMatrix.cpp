/*
 * Moves voice, effect and block settings by the matrix slots, using one table that says which
 * field a destination moves, how far and within what range. For each block applyBlock comes first:
 * it stores the rates, applies the immediate slots and collects the deferred ones. The sub-block
 * loop then alternates advance, which moves the modulators, with applyDeferred, which puts their
 * new values on a fresh copy of the settings. Both rely on the rates and the deferred list left by
 * the latest applyBlock.
 */
#include "engine/ModMatrix.h"

#include "engine/TempoSync.h"

#include <cmath>
#include <limits>

namespace
{
// As a limit this turns the clamp into a no-op, for destinations without a range of their own
// here.
constexpr float unbounded = std::numeric_limits<float>::infinity();

// One destination: which record and field it moves, by how much per unit of
// amount, and the range the running value is clamped to. "Cutoff" moves in
// octaves (a factor of 2^(scale x amount)); every other destination adds.
struct DestinationRow
{
    // The record decides which of the four member pointers is read. The row helpers set that one
    // and leave the others null, so a row whose record and pointer disagree would dereference
    // null.
    enum Record { none, voice, oscillator1, oscillator2, bothOscillators, effects, offsets };

    const char* name;
    Record record;
    float scale, low, high;
    bool octaves;
    float VoiceSettings::* voiceField;
    float OscillatorSettings::* oscillatorField;
    float FxSettings::* fxField;
    float BlockModOffsets::* offsetField;
};

constexpr DestinationRow off (const char* name)
{
    return { name, DestinationRow::none, 0.0f, 0.0f, 0.0f, false, nullptr, nullptr, nullptr, nullptr };
}

constexpr DestinationRow voiceRow (const char* name, float VoiceSettings::* field, float scale, float low, float high, bool octaves = false)
{
    return { name, DestinationRow::voice, scale, low, high, octaves, field, nullptr, nullptr, nullptr };
}

constexpr DestinationRow oscillatorRow (const char* name, DestinationRow::Record which, float OscillatorSettings::* field, float scale, float low, float high)
{
    return { name, which, scale, low, high, false, nullptr, field, nullptr, nullptr };
}

constexpr DestinationRow effectRow (const char* name, float FxSettings::* field, float scale, float low, float high)
{
    return { name, DestinationRow::effects, scale, low, high, false, nullptr, nullptr, field, nullptr };
}

// The offsets are clamped where they are consumed.
constexpr DestinationRow offsetRow (const char* name, float BlockModOffsets::* field, float scale)
{
    return { name, DestinationRow::offsets, scale, -unbounded, unbounded, false, nullptr, nullptr, nullptr, field };
}

using R = DestinationRow;
using V = VoiceSettings;
using O = OscillatorSettings;
using F = FxSettings;
using B = BlockModOffsets;

// Indexed by the ModDestination number, so rows and enum must keep the same order. Delay Time
// stands among the effects but moves a block offset, not an FxSettings field.
constexpr DestinationRow destinations[numModDestinations] {
    off ("Off"),
    voiceRow ("Cutoff", &V::cutoff, 3.0f, 20.0f, 20000.0f, true),
    voiceRow ("Resonance", &V::resonance, 4.0f, 0.5f, 20.0f),
    voiceRow ("Env Amount", &V::envAmount, 0.6f, -1.0f, 1.0f),
    voiceRow ("Pitch", &V::modPitch, 12.0f, -unbounded, unbounded),
    oscillatorRow ("Osc2 Fine", R::oscillator2, &O::fine, 50.0f, -100.0f, 100.0f),
    oscillatorRow ("Pulse Width", R::bothOscillators, &O::pulseWidth, 0.3f, 0.05f, 0.95f),
    oscillatorRow ("Osc1 Level", R::oscillator1, &O::level, 1.0f, 0.0f, 1.0f),
    oscillatorRow ("Osc2 Level", R::oscillator2, &O::level, 1.0f, 0.0f, 1.0f),
    voiceRow ("Uni Detune", &V::unisonDetune, 25.0f, 0.0f, 60.0f),
    voiceRow ("Uni Spread", &V::unisonSpread, 0.5f, 0.0f, 1.0f),
    voiceRow ("Drift Pitch", &V::driftPitch, 20.0f, 0.0f, 50.0f),
    voiceRow ("Drift Cutoff", &V::driftCutoff, 0.8f, 0.0f, 2.0f),
    voiceRow ("Pulse Depth", &V::pulseDepth, 0.5f, 0.0f, 1.0f),
    offsetRow ("Delay Time", &B::delayTime, 0.3f),
    effectRow ("Delay Feedb", &F::delayFeedback, 0.4f, 0.0f, 0.95f),
    effectRow ("Delay Mix", &F::delayMix, 0.3f, 0.0f, 1.0f),
    effectRow ("Reverb Size", &F::reverbSize, 0.4f, 0.0f, 1.0f),
    effectRow ("Reverb Mix", &F::reverbMix, 0.3f, 0.0f, 1.0f),
    offsetRow ("Drum Drive", &B::drumDrive, 0.5f),
    offsetRow ("Drum Crush", &B::drumCrush, 0.5f),
    offsetRow ("Drum Wobble", &B::drumWobble, 0.5f),
    offsetRow ("Drum Tone", &B::drumTone, 1.5f),
    offsetRow ("Rain Level", &B::rainLevel, 1.0f),
    offsetRow ("Storm Level", &B::stormLevel, 1.0f),
    offsetRow ("Quake Level", &B::quakeLevel, 1.0f),
    offsetRow ("Aux Level", &B::auxLevel, 0.5f),
};

const char* const modulatorNames[] { "Off", "LFO 1", "LFO 2", "Pulse" };

bool inRange (int index, int size) noexcept { return index >= 0 && index < size; }

// Cutoff at 1000 Hz with amount 0.5 becomes 1000 x 2^1.5, about 2828 Hz. Because each step clamps,
// order matters: a level of 0.8 moved by +0.5 and then -0.5 ends at 0.5, but in reverse order at
// 0.8.
void move (const DestinationRow& row, float& value, float amount) noexcept
{
    const float moved = row.octaves ? value * std::exp2 (row.scale * amount) : value + row.scale * amount;
    value = juce::jlimit (row.low, row.high, moved);
}

// The one place that reads the table for changes. Null fx or offsets mean the caller has no such
// record, and a destination needing it returns false with nothing changed.
bool apply (int destination, float amount, VoiceSettings& vs, FxSettings* fx, BlockModOffsets* offsets) noexcept
{
    if (! inRange (destination, numModDestinations))
        return false;

    const auto& row = destinations[destination];
    switch (row.record)
    {
        case R::voice:           move (row, vs.*row.voiceField, amount); return true;
        case R::oscillator1:     move (row, vs.oscillators[0].*row.oscillatorField, amount); return true;
        case R::oscillator2:     move (row, vs.oscillators[1].*row.oscillatorField, amount); return true;
        case R::bothOscillators:
            // Each oscillator moves from its own width: at amount 1, widths of 0.5 and 0.7 become
            // 0.8 and 0.95, the second one clamped.
            for (auto& osc : vs.oscillators)
                move (row, osc.*row.oscillatorField, amount);
            return true;
        case R::effects:
            if (fx == nullptr)
                return false;
            move (row, fx->*row.fxField, amount);
            return true;
        case R::offsets:
            if (offsets == nullptr)
                return false;
            move (row, offsets->*row.offsetField, amount);
            return true;
        case R::none:
            break;
    }
    return false;
}

// A sine of a phase 0..1, as a value 0..1.
float unipolarSine (double phase) noexcept
{
    return (float) std::sin (juce::MathConstants<double>::twoPi * phase) * 0.5f + 0.5f;
}

// Rounds down, not towards zero, so the result stays in 0..1 for negative input too: -0.25 gives
// 0.75.
double fractionOf (double x) noexcept { return x - std::floor (x); }
} // namespace

const char* getModSourceName (int source) noexcept
{
    if (inRange (source, modSourceFirstSky))
        return modulatorNames[source];
    if (source == modSourceWheel)
        return "Wheel";
    // Numbers outside the list arrive here as well, negative or from 23 up after the subtraction,
    // so their empty name rests on getSkySignalName.
    return getSkySignalName (source - modSourceFirstSky);
}

const char* getModDestinationName (int destination) noexcept
{
    return inRange (destination, numModDestinations) ? destinations[destination].name : "";
}

bool isValidModDestination (int destination) noexcept
{
    // Relies on the voice destinations being contiguous in the enum; a new one has to go between
    // these two ends.
    return destination >= modCutoff && destination <= modPulseDepth;
}

bool applyModDestination (int destination, float amount, VoiceSettings& vs) noexcept
{
    // The range test runs first, so the null records are never needed.
    return isValidModDestination (destination) && apply (destination, amount, vs, nullptr, nullptr);
}

bool applyModDestination (int destination, float amount, VoiceSettings& vs, FxSettings& fx, BlockModOffsets& offsets) noexcept
{
    return apply (destination, amount, vs, &fx, &offsets);
}

float syncedRateHz (double secondsPerBeat, float freeRate, float syncIndex) noexcept
{
    // A beat count of 0 or less means the choice is not synced. With 4 beats of 0.5 s each the
    // rate is 1 / 2 s = 0.5 Hz.
    const double beats = TempoSync::lfoBeats ((int) syncIndex);
    return beats > 0.0 ? (float) (1.0 / (beats * secondsPerBeat)) : freeRate;
}

//==============================================================================
ModMatrix::ModMatrix() = default;

float ModMatrix::lfo1Value() const noexcept  { return unipolarSine (lfo1Phase); }
float ModMatrix::pulseValue() const noexcept { return unipolarSine (pulsePhase); }

float ModMatrix::modulatorValue (int source) const noexcept
{
    switch (source)
    {
        case modSourceLfo1:  return lfo1Value();
        case modSourceLfo2:  return sampleHoldValue;
        case modSourcePulse: return pulseValue();
        // The midpoint, which becomes 0 once callers rescale 0..1 to -1..1, so an unknown source
        // moves nothing.
        default:             return 0.5f;
    }
}

int ModMatrix::applyBlock (const BlockInput& in, const float (&signals)[numSkySignals],
                           VoiceSettings& vs, FxSettings& fx, BlockModOffsets& offsets) noexcept
{
    // Kept as members because advance needs them after this call; until the first block they are 0
    // and both sine phases stand still.
    lfo1Rate = syncedRateHz (in.secondsPerBeat, in.lfo1Rate, in.lfo1Sync);
    lfo2Rate = syncedRateHz (in.secondsPerBeat, in.lfo2Rate, in.lfo2Sync);
    pulseRate = vs.pulseRate;

    // The list belongs to one block; without this, slots from the previous block would be applied
    // again.
    numDeferred = 0;
    for (const auto& slot : in.slots)
    {
        const int src = (int) slot.source;
        const int dst = (int) slot.destination;
        const float depth = slot.depth;
        // Written so that a NaN depth counts as none.
        if (src == modSourceOff || dst == modOff || ! (std::abs (depth) >= 0.001f))
            continue;

        const bool modulator = src >= modSourceLfo1 && src <= modSourcePulse;
        // Deferring changes the stacking order: when an LFO slot comes before a wheel slot on
        // Cutoff, the wheel still acts first, here, and the LFO then moves the result in each
        // sub-block. Modulators aimed at effects or offsets go on below with their block-start
        // value.
        if (modulator && isValidModDestination (dst) && numDeferred < numSlots)
        {
            deferred[numDeferred++] = { src, dst, depth };
            continue;
        }

        // A source outside the list leaves this at 0. The slot then adds nothing, though the
        // destination's value is still clamped to its range.
        float v = 0.0f;
        if (modulator)
            v = (modulatorValue (src) - 0.5f) * 2.0f;
        else if (src == modSourceWheel)
            v = in.modWheel;
        else if (src >= modSourceFirstSky && src < modSourceWheel)
            v = signals[src - modSourceFirstSky];

        applyModDestination (dst, depth * v, vs, fx, offsets);
    }
    return numDeferred;
}

void ModMatrix::advance (int numSamples, double sampleRate) noexcept
{
    const float m = (float) numSamples;
    // Only the fraction is kept, so the phase does not lose precision over a long session. At 1.5
    // Hz and 48 kHz, 32 samples add 0.001 of a cycle.
    lfo1Phase = fractionOf (lfo1Phase + (double) (m * lfo1Rate) / sampleRate);
    pulsePhase = fractionOf (pulsePhase + (double) (m * pulseRate) / sampleRate);

    sampleHoldCountdown -= numSamples;
    // The countdown starts at 0, so the first call draws a value at once. A call draws at most
    // one, however many samples it covers.
    if (sampleHoldCountdown <= 0.0)
    {
        sampleHoldValue = juce::jmin (sampleHoldRandom.nextFloat(), 0.9999999f);
        // Adding the period instead of assigning it carries the overshoot along: at 2 Hz and 48
        // kHz, a countdown of -12 becomes 23988, not 24000. The floor of 0.02 Hz avoids a division
        // by zero and limits the wait to 50 s.
        sampleHoldCountdown += sampleRate / juce::jmax ((double) lfo2Rate, 0.02);
    }
}

// Acts on the values it finds, so it needs a fresh copy of the block's settings each time; a
// second call on the same record would add the modulation twice.
void ModMatrix::applyDeferred (VoiceSettings& vs) const noexcept
{
    for (int i = 0; i < numDeferred; ++i)
    {
        const auto& slot = deferred[i];
        // A pulse phase of 0.25 gives the value 1, so a depth of 0.5 yields the amount (1 - 0.5) x
        // 0.5 x 2 = 0.5; at phase 0.75 it is -0.5.
        applyModDestination (slot.destination, (modulatorValue (slot.source) - 0.5f) * slot.depth * 2.0f, vs);
    }
}
