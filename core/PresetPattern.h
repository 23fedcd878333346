#pragma once

class StepSequencer;

// Writes a preset's pattern text into the sequencer's current page through
// its ordinary edits, each of which stores the pattern (one undoable pattern
// text per written cell).
//
// The text is rows separated by "/". The first eight are the step rows: on
// steps 0..15, a digit d of 1..9 sets the level d / 9, and anything else
// leaves the cell alone. The ninth is the SYNTH lane's notes: 1..9 and A..O
// give the notes 1..24; 0 and anything else leave the note alone. Longer rows
// and further rows are ignored; fewer rows fill only those.
void writePresetPattern (StepSequencer& sequencer, const char* pattern);
