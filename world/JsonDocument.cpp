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
} // namespace

juce::var parseJsonDocument (const juce::String& text)
{
    if (text.isEmpty() || ! isValidUtf8 (text) || ! nestsWithinLimit (text))
        return {};

    return juce::JSON::parse (text);
}
