#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What a component asks to be repainted, as a window gathers it: set as the
// component's cached image, its repaints come here instead of going to a
// window, and a benchmark paints the component with the clip held to them.
struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c) : owner (c) {}

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override { asked.add (owner.getLocalBounds()); return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { asked.add (area); return false; }
    void releaseResources() override {}

    juce::Component& owner;
    juce::RectangleList<int> asked;
};
