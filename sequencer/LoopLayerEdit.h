#pragma once

#include <cstdint>

struct LoopLayer;

// The loop edits the panel offers, each building a complete new layer from a
// slot's layer on the message thread (the audio thread then swaps it in, and
// UNDO brings the old one back).
class LoopLayerEdit
{
public:
    // The part of a layer a trim keeps: from start, length samples.
    struct Span
    {
        int64_t start = 0, length = 0;
        bool changes = false;       // false: nothing would change, or under 2048 samples
    };

    // The span from fraction a to fraction b of the source's used length: an
    // end past the loop adds silence, at most 120 s from the layer's start;
    // the span is at least 0.05 s.
    static Span trimSpan (const LoopLayer& source, double a, double b) noexcept;

    // Fills trimmed (its audio sized to span.length and cleared) with the
    // span of the source: its audio (silence past the old end), its settings,
    // its MIDI moved to the new start with the notes it cuts ended at the new
    // end, bars and tempo fitted to the new length, and its peaks.
    static void fillTrimmed (const LoopLayer& source, Span span, LoopLayer& trimmed);

    // Fills edited (its audio sized as the source's) with the source, the
    // note whose note-on and note-off (-1 when it has none) are at those
    // indices of its MIDI given a new pitch (below 0 deletes it) and both
    // moved by shift samples, within the loop; a note that had no note-off
    // gets one at its next event of the same note, else at the loop's last
    // sample.
    static void fillNoteEdited (const LoopLayer& source, int noteOn, int noteOff, int pitch, int64_t shift, LoopLayer& edited);
};
