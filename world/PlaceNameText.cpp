#include "world/PlaceNameText.h"

#include <cstring>
#include <utility>

namespace
{
using namespace PlaceNameText;

// The normalised form of a name, built in buffers that are reused from one
// name to the next: the scans normalise thousands of names per search and
// must not allocate for each. Words are replaced as String::replace does it,
// left to right, resuming after the inserted text.
class NameNormaliser
{
public:
    const Text& run (juce::CharPointer_UTF8 text)
    {
        static const std::pair<Text, Text> words[] {
            { ascii (" saint "), ascii (" st ") },
            { ascii (" sainte "), ascii (" ste ") },
            { ascii (" mount "), ascii (" mt ") },
            { ascii (" fort "), ascii (" ft ") },
            { ascii (" port "), ascii (" pt ") },
        };

        lowered.clear();
        for (auto c = text.getAndAdvance(); c != 0; c = text.getAndAdvance())
            if (c != '.')
                lowered.push_back (lowerCase (c));

        padded.assign (1, ' ');
        appendTrimmed (lowered, padded);
        padded.push_back (' ');

        for (const auto& w : words)
            for (auto i = padded.find (w.first); i != Text::npos; i = padded.find (w.first, i + w.second.size()))
                padded.replace (i, w.first.size(), w.second);

        result.clear();
        appendTrimmed (padded, result);
        return result;
    }

private:
    static Text ascii (const char* text)
    {
        return Text (text, text + std::strlen (text));
    }

    static void appendTrimmed (const Text& from, Text& to)
    {
        std::size_t begin = 0, end = from.size();
        while (begin < end && isSpace (from[begin]))
            ++begin;
        while (end > begin && isSpace (from[end - 1]))
            --end;
        to.append (from, begin, end - begin);
    }

    Text lowered, padded, result;
};

} // namespace

namespace PlaceNameText
{
// Case folding with the plain letters done in line: the scans fold every
// letter of every place name, and the library call per letter would cost
// most of a search.
juce::juce_wchar lowerCase (juce::juce_wchar c) noexcept
{
    if (c < 128)
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;

    return juce::CharacterFunctions::toLowerCase (c);
}

juce::juce_wchar upperCase (juce::juce_wchar c) noexcept
{
    if (c < 128)
        return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;

    return juce::CharacterFunctions::toUpperCase (c);
}

bool isSpace (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isWhitespace (c);
}

juce::CharPointer_UTF8 utf8 (const char* text) noexcept
{
    return juce::CharPointer_UTF8 (text);
}

Text textOf (const juce::String& s)
{
    Text t;
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        t.push_back (p.getAndAdvance());
    return t;
}

Text upperCaseTextOf (const juce::String& s)
{
    auto t = textOf (s);
    for (auto& c : t)
        c = upperCase (c);
    return t;
}

// Comparisons of an atlas text (UTF-8, NUL-terminated, or null) with an
// upper-cased text, ignoring case, made in place without building Strings:
// whether the atlas text starts with it or, with `whole`, equals it.
bool matchesUpperCase (const char* text, const Text& upper, bool whole) noexcept
{
    if (text == nullptr)
        return false;

    auto p = utf8 (text);
    for (const auto u : upper)
        if (upperCase (p.getAndAdvance()) != u)
            return false;

    return ! whole || p.isEmpty();
}

bool equalsIgnoreCase (const char* text, const Text& upper) noexcept
{
    return matchesUpperCase (text, upper, true);
}

bool startsWithIgnoreCase (const char* text, const Text& upper) noexcept
{
    return matchesUpperCase (text, upper, false);
}

bool containsIgnoreCase (const char* text, const Text& upper)
{
    if (text == nullptr)
        return false;

    thread_local Text folded;
    folded.clear();
    for (auto p = utf8 (text); ! p.isEmpty();)
        folded.push_back (upperCase (p.getAndAdvance()));

    return folded.find (upper) != Text::npos;
}

const Text& normalisedName (juce::CharPointer_UTF8 text)
{
    thread_local NameNormaliser n;
    return n.run (text);
}

juce::juce_wchar firstLetterLowerCase (const char* text) noexcept
{
    return lowerCase (*utf8 (text));
}

// The letter the normalised form of a text starts with: dots and white space
// in front of it are dropped, and every word replacement keeps the first
// letter of its word. Texts that start otherwise need not be normalised.
juce::juce_wchar normalisedInitial (const char* text) noexcept
{
    for (auto p = utf8 (text); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c != '.' && ! isSpace (c))
            return lowerCase (c);
    }
    return 0;
}

bool normalisesTo (const char* text, const Text& key, juce::juce_wchar initial)
{
    return text != nullptr && *text != 0 && firstLetterLowerCase (text) == initial && normalisedName (utf8 (text)) == key;
}

bool normalisedStartsWith (const char* text, const Text& key, juce::juce_wchar initial)
{
    return text != nullptr && firstLetterLowerCase (text) == initial
        && normalisedName (utf8 (text)).compare (0, key.size(), key) == 0;
}
} // namespace PlaceNameText
