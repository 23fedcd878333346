#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Text that comes from outside (a feed's answer, a file, a host's state blob)
// becomes a String only when it is valid UTF-8. The framework's readers (its
// XML and JSON parsers, its string scanning) step over a multi-byte sequence
// by the length its first byte announces, so a sequence cut short at the end
// of the text, or a stray lead byte, sends them past the end of the buffer.

// Whether the numBytes bytes at data are valid UTF-8 up to their first zero
// byte, if they hold one (no bytes at all are), with no character written in
// more bytes than it needs. Beyond 2 GB, never.
bool isValidUtf8 (const void* data, std::size_t numBytes);

// The same for the text a String holds (one made from outside bytes by
// String::fromUTF8 need not be).
bool isValidUtf8 (const juce::String& text);

// The text up to the first zero byte (all of it when there is none); empty
// when that is not valid UTF-8.
juce::String utf8Text (const void* data, std::size_t numBytes);
juce::String utf8Text (const juce::MemoryBlock& bytes);
