#pragma once

#include "sequencer/SequencerPattern.h"

#include <juce_core/juce_core.h>

// The pattern's one stored form, kept in the state property "seqPattern":
// "v3#" then the header (current page, chain on, chain digits, mute mask,
// solo mask) and four page sections of length; 256 levels; 32 notes; 256
// ratchets; 32 ties; 256 probabilities. Every step of every page is written,
// levels with two decimals and notes with one.
juce::String serializePattern (const SequencerPattern& pattern);

// Replaces the whole pattern with what the text says, starting from the
// reset pattern: "v3#" and "v2#" texts, or a plain comma list of page 0's
// levels and notes. Values out of range are clamped; anything missing keeps
// its reset value, and text that is not valid UTF-8 is read as no text.
// Never fails.
void parsePattern (SequencerPattern& pattern, const juce::String& text);

// Where a pattern text that came from a file holds something that is no
// pattern: a value of a field parsePattern reads that is no finite number
// ("zz", "nan", "inf", "1x", an empty value between two commas), or text
// that is not valid UTF-8. Empty when every value is a number; otherwise a
// few words for a status line ("\"zz\" in the header is no number").
// What parsePattern reads without a value (a field left empty, a page with
// fewer than five fields, values past the last) and numbers out of range,
// which it clamps, are no fault.
juce::String findPatternTextFault (const juce::String& text);
