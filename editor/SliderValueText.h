#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The value boxes under the knobs are small: a slider whose text carries a
// long fraction ("261.6256 Hz", "0.35000") gets the compact text of
// formatCompactValue instead, for the rest of its life. The component itself
// and then, depth first, every descendant is visited; each slider's text is
// refreshed, and replaced when it holds a "." followed by more than three
// characters. Sliders with shorter text keep the text their parameter gives
// them, and a second pass finds nothing more to change. Only the text
// changes: value, range and parameter stay, and typing into a value box is
// still read by the slider's own rule. Message thread only.
void compactLongSliderTexts (juce::Component& root);
