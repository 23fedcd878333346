#pragma once

#include <juce_core/juce_core.h>

// The tempo-synced choices of the LFOs ("lfo1_sync", "lfo2_sync"), the delay
// ("dly_sync") and the pulse ("pulse_sync"): each choice's name and its note
// length in beats. Choice 0 runs free (0 beats), as does an index outside the
// list. The parameter layout takes its choice names from here.
struct TempoSync
{
    enum Table { lfo, delay, pulse };

    static double beats (Table, int index) noexcept;
    static juce::StringArray choiceNames (Table);

    static double lfoBeats (int index) noexcept   { return beats (lfo, index); }
    static double delayBeats (int index) noexcept { return beats (delay, index); }
    static double pulseBeats (int index) noexcept { return beats (pulse, index); }
};
