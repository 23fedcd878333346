#pragma once

// The bars and tempo a loop of a given length is heard in, and the tempo
// range every loop and pattern clock keeps to.
struct LoopTempo
{
    int bars = 4;
    double bpm = 120.0;
    bool fits = false;      // false: no bar count of 1..8 gives a tempo of 20..400
};

// A length in seconds as bars of four beats at a tempo the loop is heard
// in. The preferred choices are 1, 2, 4 or 8 bars at 50..200 bpm, scored by
// their distance from 110 bpm with a penalty of 8 for every bar count but 4
// (the first wins a tie). Loops too short or too long for those (below 1.2 s,
// above 38.4 s) take the bar count of 1..8 whose tempo lies within 20..400
// and nearest to 110; a loop that no bar count fits (below 0.6 s, above 96 s,
// or no length at all) does not fit.
LoopTempo pickLoopTempo (double seconds) noexcept;

// A tempo that can be divided by: 20..400 bpm, 120 for a value that is no
// number.
double usableTempo (double bpm) noexcept;
