#pragma once

#include <juce_core/juce_core.h>

#include <string>

// The text handling of the place search: case folding and the normalised
// form of place names, compared in place against the atlas's UTF-8 texts
// without building Strings.
namespace PlaceNameText
{
using Text = std::basic_string<juce::juce_wchar>;

// Case folding with the plain letters done in line: the scans fold every
// letter of every place name, and the library call per letter would cost
// most of a search.
juce::juce_wchar lowerCase (juce::juce_wchar c) noexcept;
juce::juce_wchar upperCase (juce::juce_wchar c) noexcept;
bool isSpace (juce::juce_wchar c) noexcept;
juce::CharPointer_UTF8 utf8 (const char* text) noexcept;

Text textOf (const juce::String& s);
Text upperCaseTextOf (const juce::String& s);

// An atlas text (UTF-8, NUL-terminated, or null) against an upper-cased text,
// ignoring case.
bool equalsIgnoreCase (const char* text, const Text& upper) noexcept;
bool startsWithIgnoreCase (const char* text, const Text& upper) noexcept;
bool containsIgnoreCase (const char* text, const Text& upper);

// The normalised form of a text (lower case, no dots, trimmed, "saint",
// "sainte", "mount", "fort" and "port" shortened), in a buffer of the
// calling thread that the next call reuses.
const Text& normalisedName (juce::CharPointer_UTF8 text);

juce::juce_wchar firstLetterLowerCase (const char* text) noexcept;

// The letter the normalised form of a text starts with: dots and white space
// in front of it are dropped, and every word replacement keeps the first
// letter of its word. Texts that start otherwise need not be normalised.
juce::juce_wchar normalisedInitial (const char* text) noexcept;

// Whether the text (non-empty, its lower-cased first letter `initial`)
// normalises to key, or to a text that starts with key.
bool normalisesTo (const char* text, const Text& key, juce::juce_wchar initial);
bool normalisedStartsWith (const char* text, const Text& key, juce::juce_wchar initial);
} // namespace PlaceNameText
