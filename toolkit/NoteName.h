#pragma once

#include <juce_core/juce_core.h>

// The one way every view names a note: sharps and the octave number, middle C
// (note 60) being "C4", so that the on-screen keyboard, the computer keys'
// label, the note picker and the sequencer agree about every key.

// The octave number middle C carries (the on-screen keyboard is told it too).
constexpr int middleCOctave = 4;

// "C4" for 60, "A#-1" for 10; empty outside 0..127.
juce::String noteName (int note);
