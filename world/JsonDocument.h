#pragma once

#include <juce_core/juce_core.h>

// Parses a JSON document that comes from outside (a feed answer, a stored
// snapshot): void when it is no JSON object or array, or when it nests more
// than maxJsonDepth arrays and objects inside one another. The framework's
// parser descends once per level on the calling thread's stack, so a few
// hundred kilobytes of brackets would overflow it; no document this
// instrument reads nests more than a handful of levels.
constexpr int maxJsonDepth = 256;

juce::var parseJsonDocument (const juce::String& text);
