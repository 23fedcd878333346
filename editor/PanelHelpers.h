#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the instrument panels share (the matrix, the kit designer, the rain
// card): the framed card with its title tab, the group headings over their
// columns and rows, and the rectangles of their layouts.

// The whole panel in ground colour, the double-ruled frame over
// (2, 8, w - 4, h - 10) with inset 3 and the title in its tab.
void drawPanelCard (juce::Graphics& g, const juce::Component& panel, const juce::String& title);

// A lower-case heading (small caps at 11.5, extra kerning 0.1, accent)
// centred in the area, between two thin rules that run out to 6 px inside the
// area's edges when the area is more than 40 px wider than the text.
void drawGroupHeading (juce::Graphics& g, const juce::String& title, juce::Rectangle<float> area);

// Layout lengths are clamped at 0: a rectangle whose width or height came
// out negative is laid out as empty.
juce::Rectangle<int> nonNegative (int x, int y, int width, int height);
