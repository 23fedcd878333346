#pragma once

#include <cstdint>

struct LoopLayer;

// The length, bars and tempo of a free loop, found when it ends: alone, its
// length sets the session's tempo; among other layers it is fitted to whole
// bars of theirs (audio thread).
struct FreeLoopFit
{
    enum Outcome : int32_t
    {
        kept = 0,
        noTempo = 1,        // no bar count of 1..8 gives it a tempo of 20..400
        underABar = 2       // among other layers, its capacity holds less than one bar
    };

    Outcome outcome = kept;
    int32_t frames = 0, bars = 4;
    double bpm = 120.0;
    bool setsTempo = true;  // alone: the session takes its tempo; else it takes the origin below
    double origin = 0.0;    // among other layers: the bar line nearest its start, at the layer's rate

    // Alone: the whole capture, at the bars and tempo its length is heard in.
    static FreeLoopFit alone (int capturedCount, double sampleRate) noexcept;

    // Among other layers: the whole bars of the session tempo nearest its
    // length (one at least), no more than its capacity holds.
    static FreeLoopFit amongOthers (int capturedCount, int capacity, int64_t captureStart, double sessionBpm, double sampleRate,
                                    double layerRate) noexcept;

    // The layer's frames, bars and tempo (and origin, among others).
    void applyTo (LoopLayer& layer) const noexcept;
};
