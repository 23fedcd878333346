#pragma once

#include "sequencer/StepSequencer.h"

#include <vector>

// A preset's pattern text as the cells it writes into the sequencer's current
// page, in text order.
//
// The text is rows separated by "/". The first eight are the step rows: on
// steps 0..15, a digit d of 1..9 sets the level d / 9, and anything else
// leaves the cell alone. The ninth is the SYNTH lane's notes (cells of row 8):
// 1..9 and A..O give the notes 1..24; 0 and anything else leave the note
// alone. Longer rows and further rows are ignored; fewer rows fill only those.
std::vector<StepSequencer::StepCell> readPresetPattern (const char* pattern);

// Writes the cells into the sequencer's current page as one edit, which
// stores the pattern once (one undoable pattern text for the whole pattern).
void writePresetPattern (StepSequencer& sequencer, const char* pattern);
