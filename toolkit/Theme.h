#pragma once

#include <array>

#include <juce_graphics/juce_graphics.h>

// What all drawing code of the instrument shares: the theme flag and its two
// palettes, the five embedded typefaces with their font helpers, the paper
// grain, the double-ruled frame, the hatching and two small text helpers.
// Everything here runs on the message thread; the objects behind it are built
// on first use and live until the process exits.

// Ten ARGB colours by index: 0 ground, 1 raised ground, 2 editor margin,
// 3 ink, 4 secondary ink, 5 faint rules, 6 accent, 7-9 further accents.
using Palette = std::array<juce::Colour, 10>;

// The process-wide theme flag: false (the day palette) until an editor sets
// it. Setting it repaints nothing; every paint routine reads the palette
// afresh, and the look and feel's colour table needs applyPalette().
bool isNightTheme();
void setNightTheme (bool night);

const Palette& nightPalette();
const Palette& dayPalette();

// The palette of the theme in force. Callers pick entries by index at paint
// time and never keep copies.
const Palette& getPalette();

// The five embedded faces, in this order. A member is null when its font file
// is missing or could not be read.
struct FontSet
{
    juce::Typeface::Ptr roman;      // display roman
    juce::Typeface::Ptr italic;     // display italic
    juce::Typeface::Ptr caps;       // display small capitals (lower case draws as small caps)
    juce::Typeface::Ptr text;       // text regular; carries the planet signs
    juce::Typeface::Ptr textItalic; // text italic
};

// The font set, built on the first call.
const FontSet& getFonts();

// A typeface made from the bytes of a TrueType or OpenType file (the typeface
// keeps its own copy), or null when the bytes are not a usable font file.
juce::Typeface::Ptr createTypefaceFromFontData (const void* data, size_t size);

// A font of the given height in the typeface; with a null typeface, a plain
// font of that height served by the look and feel's default typeface.
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height);

juce::Font makeRomanFont (float height);
juce::Font makeItalicFont (float height);
juce::Font makeCapsFont (float height); // extra kerning factor 0.1
juce::Font makeTextFont (float height);
juce::Font makeTextItalicFont (float height);

// The font narrowed (scaled horizontally) just enough for one line of the
// text to fit the width, but not below the minimum scale; the font as it is
// when the text fits. Labels with fixed places (page tabs, group titles) stay
// whole instead of being cut off.
juce::Font narrowedToFit (const juce::Font& font, const juce::String& text, float width, float minimumScale = 0.7f);

// Covers the area with the 128 x 128 paper-grain tile, its origin at the
// area's top-left corner.
void drawGrainTexture (juce::Graphics& g, juce::Rectangle<int> area);

// The double-ruled frame: the area's outline in ink (0.9 px) and, inset on
// every side, a faint inner rule (0.6 px). Leaves the colour at entry 5.
void drawInsetPanel (juce::Graphics& g, juce::Rectangle<float> area, float inset);

// The frame of a control group or instrument panel of the given size: the
// double-ruled frame over (2, 8, width - 4, height - 10) with inset 3, and the
// title in lower case (display small caps at 13, extra kerning 0.14, ink) in a
// tab of ground colour at (14, 0) that breaks the frame's top rule. A title
// too wide for the frame is narrowed so that its tab leaves as much of the
// top rule on its right as on its left.
void drawTitledFrame (juce::Graphics& g, float width, float height, const juce::String& title);

// Parallel lines across the area (clipped to it) in the current colour, one
// every `spacing` pixels; 0 degrees gives vertical lines, positive angles turn
// them clockwise. Draws nothing unless the spacing is greater than zero.
void fillHatched (juce::Graphics& g, juce::Rectangle<float> area,
                  float spacing, float angleDegrees, float thickness);

// The embedded credits and licence text; empty when none is compiled in.
juce::String getCreditsText();

// The decimal text of the value padded on the left with "0" to at least two
// characters: 7 gives "07", 123 stays "123", -5 stays "-5".
juce::String twoDigits (int value);
