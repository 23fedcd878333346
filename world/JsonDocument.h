#pragma once

#include <juce_core/juce_core.h>

// Parses a JSON document that comes from outside (a feed answer, a stored
// snapshot): void when it is no JSON object or array, when it nests more
// than maxJsonDepth arrays and objects inside one another, or when the text
// is not valid UTF-8 (see isValidUtf8). The framework's parser descends once
// per level on the calling thread's stack, so a few hundred kilobytes of
// brackets would overflow it; no document this instrument reads nests more
// than a handful of levels.
//
// A character beyond U+FFFF escaped as a UTF-16 pair (as the framework's
// writer escapes it) reads as that character; half a pair reads as U+FFFD.
//
// A number with a decimal point or an exponent reads as the double nearest to
// its digits (see JsonNumber), so that the digits JsonNumber writes read back
// to the same double. The framework reads a run of digits into a 64-bit
// integer without a bound (a longer run wraps), so a number read from the
// result is only as good as the reader's own range checks.
constexpr int maxJsonDepth = 256;

juce::var parseJsonDocument (const juce::String& text);
