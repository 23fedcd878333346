#pragma once

#include <juce_core/juce_core.h>

// The first child of folder named name + suffix that does not exist yet;
// when that is taken, name + " (2)" + suffix, " (3)" and so on. Used for the
// session folders and the exports, so that a save never lands on an earlier
// one.
juce::File firstFreeChild (const juce::File& folder, const juce::String& name, const juce::String& suffix);
