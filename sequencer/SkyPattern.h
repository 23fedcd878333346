#pragma once

#include "sequencer/SkyGrid.h"
#include "world/AstroState.h"

#include <cstdint>

class AstroEngine;
class LoopRecorder;
class StepSequencer;

// The pattern the sky plays. The Sun picks the kick, the Moon the snare,
// Mercury the closed hats (backwards while it is retrograde), Jupiter places
// the open hat, Venus a rim shot when the sky is harmonious, Mars a tom fill
// when it is angular or tense, and Saturn the SYNTH line with its notes. A
// body's house and whether it stands above the horizon set how loud it plays;
// the full Moon and a tense sky add accents; each hit is humanised by a hash
// of its body's longitude, so one sky always gives the same pattern.
//
// Pure: reads only the snapshot, any thread. A snapshot with values no sky
// has (a corrupt restore) still picks entries of the tables.
SkyGrid buildSkyPattern (const AstroState& state);

// One 16-character rhythm into a row: each digit d of 1..9 a hit of d / 9 x
// scale x the humanise factor of (seed, step), never softer than what the
// cell already holds, and within 0.05..1; '0' leaves the step alone.
void applyPatternString (SkyGrid& grid, int row, const char* text, float scale, uint32_t seed);

// The ORBIT action (message thread): the engine's current sky written into
// the page being edited. The freeze flags are cleared so that it is heard,
// the page is cleared, and steps 0..15 take the grid's hits (SYNTH notes
// with them), each write a pattern edit of its own. Steps 16..31 stay clear;
// the page length is kept.
void fillPatternFromSky (StepSequencer& sequencer, LoopRecorder& recorder, const AstroEngine& engine);
