#pragma once

#include "engine/FloatLanes.h"

#include <cstdint>

struct SynthVoice;

// The last stage of four synth voices at once, one voice to a float lane:
// the state-variable filter of one or two stages, the gain with its
// declick ramp and the tail of a retriggered note, and the mix into the
// output. A voice's filter runs in series, sample after sample, so one voice
// alone keeps the processor waiting on each result; four side by side fill
// that time. Each lane does exactly what the voice alone did, and the
// outputs are added in voice order, so the sound is the same to the last bit.
//
// A voice first renders a stretch (SynthVoice::renderSource) into its lane
// of a Group: what goes into the filter, the gain and the filter's settings
// for every sample. Audio thread only.
struct VoiceLanes
{
    static constexpr int width = FloatLanes::size;
    static constexpr int maxRun = 32;

    // Each voice's stretch, one row per field, sample after sample: a voice
    // writes its own rows a vector at a time, and the last stage turns four
    // samples of four voices at once into four samples of the lanes. A row
    // holds whole lanes past maxRun, so that a run ending anywhere may be
    // written in whole lanes (the samples past it are written again by the
    // next run, or never read).
    struct Group
    {
        static constexpr int rowLength = maxRun + FloatLanes::size;

        struct Rows
        {
            alignas (16) float left[rowLength];
            alignas (16) float right[rowLength];
            alignas (16) float gain[rowLength];         // amplitude envelope x velocity gain x pulse gain
            alignas (16) float g[rowLength];
            alignas (16) float k[rowLength];
            alignas (16) float h[rowLength];
        };

        // The filter's kind, which changes only at a control update: a
        // stretch no longer than a control period meets at most one.
        struct FilterKind
        {
            float band;         // 1 where the filter gives its band-pass
            float high;         // 1 where it gives its high-pass
            float twoStages;    // 1 where it runs two stages

            bool operator== (const FilterKind& o) const noexcept { return band == o.band && high == o.high && twoStages == o.twoStages; }
        };

        Rows lanes[width];
        alignas (16) float pressureGain[width];
        int32_t length[width];                          // samples the voice sounded
        FilterKind kindFirst[width];                    // the kind the stretch starts with
        FilterKind kindThen[width];                     // from sample kindChangesAt on
        int32_t kindChangesAt[width];                   // 0 where the kind holds all through
    };

    // The filters, gains and tails of the group's count voices (voice j in
    // lane j) over n samples, each voice's output added into out (two
    // channels) or their mean into left alone (right null).
    static void finish (Group& group, SynthVoice* const* voices, int count, int n, float* left, float* right) noexcept;

    // The same for up to eight voices in two groups (voice j in lane j % 4
    // of group j / 4): on processors with 256-bit float registers (AVX2),
    // eight lanes at once, each lane's arithmetic the four lanes'; elsewhere
    // one group after the other. Either way the same to the last bit.
    static void finishTwo (Group* groups, SynthVoice* const* voices, int count, int n, float* left, float* right) noexcept;

    // Whether finishTwo may use the eight lanes of the processors that have
    // them (on by default; tests turn it off to hear the other way too).
    static void allowWideLanes (bool allowed) noexcept;
};
