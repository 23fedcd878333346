#include "world/JsonDocument.h"

#include "world/JsonNumber.h"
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

// The framework's parser reads a number with a decimal point or an exponent
// to a double that may be a few units of its last digit away (see
// JsonNumber). This walks the text again the way that parser read it, beside
// the document it made, and puts in each such double the value its own
// digits round to. Only run on text the parser took whole; even so the walk
// never steps past the text's end, and it stops quietly where the shape is
// not what the parser would have taken.
class NumberDigits
{
public:
    explicit NumberDigits (const juce::String& text) : p (text.getCharPointer()) {}

    void restore (juce::var& document)
    {
        skipWhitespace();
        const auto c = *p;
        if (c == '{' || c == '[')
            value (&document);
    }

private:
    juce::String::CharPointerType p;

    void skipWhitespace() { p = p.findEndOfWhitespace(); }

    // The next character, passed over unless it is the text's end.
    juce::juce_wchar next()
    {
        const auto c = *p;
        if (c != 0)
            ++p;
        return c;
    }

    static bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

    // One value; `v` is what the parser made of it, null where the parser
    // kept nothing of it (a member named again later, an element past the
    // end).
    void value (juce::var* v)
    {
        skipWhitespace();
        const auto c = next();

        switch (c)
        {
            case '{':  object (v); return;
            case '[':  array (v); return;
            case '"':
            case '\'': string (c); return;
            case '-':  skipWhitespace(); number (v, true); return;
            default:   break;
        }

        // true, false, null
        if (juce::CharacterFunctions::isLetter (c))
        {
            while (juce::CharacterFunctions::isLetter (*p))
                ++p;
            return;
        }

        if (isDigit (c))
        {
            --p;
            number (v, false);
        }
    }

    void number (juce::var* v, bool negative)
    {
        const auto start = p;

        while (isDigit (*p))
            ++p;

        const auto after = *p;
        if (after != '.' && after != 'e' && after != 'E')
            return;

        // The parser reads the double from the number's start; its extent is
        // the framework's own.
        p = start;
        juce::CharacterFunctions::readDoubleValue (p);

        if (v == nullptr || ! v->isDouble())
            return;

        double exact = 0.0;
        if (JsonNumber::read (start.getAddress(), p.getAddress(), exact))
            *v = negative ? -exact : exact;
    }

    // Whether the value ahead may be or hold a double: the member it belongs
    // to is looked up only then (most members of a feed answer are strings
    // or whole numbers).
    bool mayHoldADouble() const
    {
        auto q = p;
        if (*q == '{' || *q == '[')
            return true;

        if (*q == '-')
            q = (q + 1).findEndOfWhitespace();

        if (! isDigit (*q))
            return false;

        while (isDigit (*q))
            ++q;

        return *q == '.' || *q == 'e' || *q == 'E';
    }

    // Passes over a string; its text, escapes read as the parser reads them,
    // goes into `text` where one is given.
    void string (juce::juce_wchar quote, juce::MemoryOutputStream* text = nullptr)
    {
        for (;;)
        {
            auto c = next();

            if (c == quote || c == 0)
                return;

            if (c == '\\')
            {
                c = next();

                switch (c)
                {
                    case 'a':  c = '\a'; break;
                    case 'b':  c = '\b'; break;
                    case 'f':  c = '\f'; break;
                    case 'n':  c = '\n'; break;
                    case 'r':  c = '\r'; break;
                    case 't':  c = '\t'; break;
                    case 'u':
                    {
                        c = 0;
                        for (int i = 0; i < 4; ++i)
                            c = (juce::juce_wchar) ((c << 4) + (juce::juce_wchar) juce::jmax (0, juce::CharacterFunctions::getHexDigitValue (next())));
                        break;
                    }
                    default:   break;
                }

                if (c == 0)
                    return;
            }

            if (text != nullptr)
                text->appendUTF8Char (c);
        }
    }

    void object (juce::var* v)
    {
        auto* members = v != nullptr ? v->getDynamicObject() : nullptr;

        for (;;)
        {
            skipWhitespace();
            const auto c = next();

            if (c != '"')
                return;   // '}', or a shape the parser did not take

            const auto nameStart = p;
            string ('"');
            skipWhitespace();

            if (next() != ':')
                return;

            skipWhitespace();

            // A name given twice keeps the value given last: every one is
            // walked against it, the last one last.
            juce::var* member = nullptr;
            if (members != nullptr && mayHoldADouble())
            {
                const auto valueStart = p;
                p = nameStart;
                juce::MemoryOutputStream name;
                string ('"', &name);
                p = valueStart;

                if (name.getDataSize() > 0)
                    member = members->getProperties().getVarPointer (juce::Identifier (name.toUTF8()));
            }

            value (member);
            skipWhitespace();

            if (next() != ',')
                return;   // past the '}'
        }
    }

    void array (juce::var* v)
    {
        auto* elements = v != nullptr ? v->getArray() : nullptr;

        for (int index = 0;; ++index)
        {
            skipWhitespace();

            if (*p == ']' || p.isEmpty())
            {
                next();
                return;
            }

            value (elements != nullptr && index < elements->size() ? &elements->getReference (index) : nullptr);
            skipWhitespace();

            if (next() != ',')
                return;   // past the ']'
        }
    }
};
} // namespace

juce::var parseJsonDocument (const juce::String& text)
{
    if (text.isEmpty() || ! isValidUtf8 (text) || ! nestsWithinLimit (text))
        return {};

    auto document = juce::JSON::parse (text);
    if (document.isObject() || document.isArray())
        NumberDigits (text).restore (document);
    joinSurrogatePairsIn (document);
    return document;
}
