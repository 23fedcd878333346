#include "world/JsonDocument.h"

#include "world/Utf8Text.h"

namespace
{
// The deepest nesting of arrays and objects, counted the way the parser
// reads the text: brackets inside a string (quoted with " or ', with
// backslash escapes) do not count. Stops counting once past the limit.
bool nestsWithinLimit (const juce::String& text)
{
    int depth = 0;
    juce::juce_wchar quote = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;

                p.getAndAdvance();
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxJsonDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    return true;
}
bool isSurrogate (juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdfff; }
bool isHighSurrogate (juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdbff; }
bool isLowSurrogate (juce::juce_wchar c) { return c >= 0xdc00 && c <= 0xdfff; }

// The framework writes a character beyond U+FFFF as the escaped UTF-16 pair
// JSON asks for ("\ud83c\udf05"), but its parser keeps each half of the pair
// as a character of its own, which is no text at all: a place, preset or
// session name with such a character came back broken from every document
// written and read again. A pair becomes its character here, and a half
// without its other half the replacement character.
juce::String joinSurrogatePairs (const juce::String& text)
{
    juce::String joined;
    joined.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        if (isHighSurrogate (c) && isLowSurrogate (*p))
            c = 0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00);
        else if (isSurrogate (c))
            c = 0xfffd;

        joined += juce::String::charToString (c);
    }

    return joined;
}

// A surrogate in UTF-8 is ED followed by A0 to BF.
bool holdsSurrogates (const juce::String& text)
{
    for (auto* b = reinterpret_cast<const unsigned char*> (text.toRawUTF8()); *b != 0; ++b)
        if (b[0] == 0xed && b[1] >= 0xa0 && b[1] <= 0xbf)
            return true;

    return false;
}

// Every string value in the document (member names are this instrument's own
// keys).
void joinSurrogatePairsIn (juce::var& value)
{
    if (value.isString())
    {
        if (holdsSurrogates (value.toString()))
            value = joinSurrogatePairs (value.toString());
    }
    else if (auto* array = value.getArray())
    {
        for (auto& element : *array)
            joinSurrogatePairsIn (element);
    }
    else if (auto* object = value.getDynamicObject())
    {
        auto& members = object->getProperties();

        for (int i = 0; i < members.size(); ++i)
            joinSurrogatePairsIn (*members.getVarPointerAt (i));
    }
}
} // namespace

juce::var parseJsonDocument (const juce::String& text)
{
    if (text.isEmpty() || ! isValidUtf8 (text) || ! nestsWithinLimit (text))
        return {};

    auto document = juce::JSON::parse (text);
    joinSurrogatePairsIn (document);
    return document;
}
