#pragma once

#include "core/FactoryPreset.h"

#include <juce_core/juce_core.h>

#include <vector>

// One parameter a preset loader sets, and the value it takes from the record
// (an int field as its float value).
struct PresetParameter
{
    juce::String parameterId;
    float (*valueOf) (const FactoryPreset&);

    // The groups the loaders set, each in the order it is set in.
    using Group = std::vector<PresetParameter>;

    static const Group& orbit();                // the eight orbit settings, then the nine body levels
    static const Group& oscillators();          // osc 1 then osc 2, each wave, octave, semi, fine, level, pw
    static const Group& oscillatorsByKind();    // the same twelve, both waves first, then both octaves, ...
    static const Group& filter();               // the filter, drive and the sources beside the oscillators
    static const Group& envelopes();            // amplitude, then filter
    static const Group& voice();                // drift, voice mode, glide, chord and unison
    static const Group& delay();
    static const Group& reverb();               // with the predelay every preset has
    static const Group& engineMode();
    static const Group& drums();                // the kit, from its level to its wobble
    static const Group& sequencer();
    static const Group& finish();               // free delay, sky amount, live off, trim
};
