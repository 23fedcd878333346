/*
 * Converts between single oscillators and the group's side-by-side arrays. Preparing gathers a
 * slot into a VoiceOscillator, lets that do the work and scatters the result back, so the setup
 * rules stay in one class. A field added to the oscillator's state has to be carried in both
 * directions.
 */
#include "engine/UnisonGroup.h"

#include <algorithm>

UnisonGroup::UnisonGroup() noexcept
{
    // The arrays have no initialisers, so this fills them; the frequency is set first so that the
    // values derived from it are copied too.
    VoiceOscillator fresh;
    fresh.setFrequency (440.0f);
    for (int k = 0; k < maxSlots; ++k)
        take (k, fresh);
}

void UnisonGroup::prepare (float newSampleRate, const SkyWavetable* table) noexcept
{
    for (int k = 0; k < maxSlots; ++k)
    {
        // This is a copy: nothing reaches the lanes until take.
        auto o = oscillator (k);
        o.prepare (newSampleRate, table);
        take (k, o);
    }
}

VoiceOscillator UnisonGroup::oscillator (int k) const noexcept
{
    VoiceOscillator o;
    o.wavetable = wavetable;
    o.sampleRate = sampleRate;
    o.frequency = frequency[k];
    o.phase = lanes.phase[k];
    o.increment = lanes.increment[k];
    // Not stored in the group, but rebuilt as half the curvature gain.
    o.dpwScale = 0.5 * (double) lanes.gain[k];
    o.pulseWidth = lanes.width[k];
    o.warmup = (int32_t) lanes.warm[k];
    o.band = band[k];
    o.wave = wave[k];
    o.previousPhase = lanes.previous[k];
    o.stepBefore = lanes.stepBefore[k];
    o.curvatureGain = lanes.gain[k];
    o.stepTolerance = lanes.tolerance[k];
    o.edgeWidth = edgeWidth[k];
    o.edgeHigh = lanes.edgeHigh[k];
    o.edgeLow = lanes.edgeLow[k];
    o.widthOffset = lanes.offset[k];
    return o;
}

void UnisonGroup::take (int k, const VoiceOscillator& o) noexcept
{
    // The slots share a table and a rate, as a voice's oscillators do.
    wavetable = o.wavetable;
    sampleRate = o.sampleRate;
    frequency[k] = o.frequency;
    lanes.phase[k] = o.phase;
    lanes.increment[k] = o.increment;
    lanes.width[k] = o.pulseWidth;
    // Held as a float and capped at 2, so a count of 5 comes back from oscillator as 2.
    lanes.warm[k] = (float) std::min (o.warmup, 2);
    band[k] = o.band;
    wave[k] = o.wave;
    lanes.previous[k] = o.previousPhase;
    lanes.stepBefore[k] = o.stepBefore;
    lanes.gain[k] = o.curvatureGain;
    lanes.tolerance[k] = o.stepTolerance;
    edgeWidth[k] = o.edgeWidth;
    lanes.edgeHigh[k] = o.edgeHigh;
    lanes.edgeLow[k] = o.edgeLow;
    lanes.offset[k] = o.widthOffset;
}
