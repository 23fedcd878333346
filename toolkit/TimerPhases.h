#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Starts once more, in one moment, every running timer among a component and
// the components inside it (those that are a juce::Timer through a public
// base), each at its own interval. Timers of one interval that start together
// come due together, and the framework's timer thread then wakes once for
// all of them rather than once for each: the control groups of the editor's
// pages, a dozen of them at 83 ms, started one after another while the
// editor is built, would otherwise wake it a dozen times per period. Message
// thread only.
void restartTimersTogether (juce::Component& root);
