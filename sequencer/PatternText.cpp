#include "sequencer/PatternText.h"

#include "world/Utf8Text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
using P = SequencerPattern;

// A value in fixed point with the given number of decimals, halves rounded
// up, written without the locale's help.
juce::String fixed (float value, int decimals)
{
    const int scale = decimals == 2 ? 100 : 10;
    const auto units = (int64_t) std::floor ((double) value * scale + 0.5);
    const auto whole = units / scale;
    const auto fraction = units % scale;
    juce::String text (whole);
    text << '.' << juce::String (fraction).paddedLeft ('0', decimals);
    return text;
}

// The text's number as the standard library's atoi reads it: white space,
// an optional sign, then digits up to the first other character; 0 without
// digits. Numbers beyond the 32-bit range hold at its ends.
int integerOf (const juce::String& text)
{
    auto c = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *c == '-';
    if (*c == '-' || *c == '+')
        ++c;

    int64_t value = 0;
    for (; *c >= '0' && *c <= '9'; ++c)
        value = std::min<int64_t> (value * 10 + (int64_t) (*c - '0'), (int64_t) 1 << 32);

    return (int) std::clamp<int64_t> (negative ? -value : value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

// A decimal number as the framework reads one, clamped. Text too large for
// any number reads as infinity and is clamped like the rest; only text that
// is no number at all gives the low end.
float clampedFloat (const juce::String& text, float low, float high)
{
    const double value = text.getDoubleValue();
    return std::isnan (value) ? low : (float) std::clamp (value, (double) low, (double) high);
}

int clampedInt (const juce::String& text, int low, int high)
{
    return std::clamp (integerOf (text), low, high);
}

juce::StringArray split (const juce::String& text, const char* separator)
{
    // Empty pieces are kept: their positions carry meaning.
    return juce::StringArray::fromTokens (text, separator, "");
}

void readPage (P& pattern, int page, const juce::StringArray& fields)
{
    setCell (pattern.pageLengths[page], clampedInt (fields[0], 1, P::numSteps));

    const auto levels = split (fields[1], ",");
    const auto notes = split (fields[2], ",");
    const auto ratchets = split (fields[3], ",");
    const auto ties = split (fields[4], ",");
    const bool hasProbabilities = fields.size() > 5;
    const auto probabilities = hasProbabilities ? split (fields[5], ",") : juce::StringArray();

    for (int row = 0; row < P::numRows; ++row)
        for (int step = 0; step < P::numSteps; ++step)
        {
            const int i = row * P::numSteps + step;
            setCell (pattern.levels[page][row][step], i < levels.size() ? clampedFloat (levels[i], 0.0f, 1.0f) : 0.0f);
            setCell (pattern.ratchets[page][row][step], i < ratchets.size() ? clampedInt (ratchets[i], 0, 4) : 0);
            if (hasProbabilities)
                setCell (pattern.probabilities[page][row][step], i < probabilities.size() ? clampedInt (probabilities[i], 0, 100) : 100);
        }

    for (int step = 0; step < P::numSteps; ++step)
    {
        setCell (pattern.notes[page][step], step < notes.size() ? clampedFloat (notes[step], 0.0f, 24.0f) : 0.0f);
        setCell (pattern.ties[page][step], step < ties.size() && integerOf (ties[step]) != 0 ? 1 : 0);
    }
}

void readHeader (P& pattern, const juce::String& header)
{
    const auto fields = split (header, ",");
    if (fields.size() < 3)
        return;

    setCell (pattern.currentPage, clampedInt (fields[0], 0, P::numPages - 1));
    setCell (pattern.chainOn, integerOf (fields[1]) != 0 ? 1 : 0);

    int taken = 0;
    for (const auto c : fields[2].trim())
        if (c >= '0' && c <= '3' && taken < P::maxChain)
            setCell (pattern.chain[taken++], (int) (c - '0'));
    setCell (pattern.chainCount, taken);

    if (fields.size() >= 5)
    {
        setCell (pattern.muteMask, integerOf (fields[3]) & 255);
        setCell (pattern.soloMask, integerOf (fields[4]) & 255);
    }
}

// Whether the text is a number as a pattern text writes one: white space, an
// optional sign, digits with at most one point among or before them, an
// optional exponent, white space; finite.
bool isNumber (const juce::String& text)
{
    auto c = text.getCharPointer().findEndOfWhitespace();
    const auto start = c;
    if (*c == '-' || *c == '+')
        ++c;

    int digits = 0;
    for (; *c >= '0' && *c <= '9'; ++c)
        ++digits;
    if (*c == '.')
        for (++c; *c >= '0' && *c <= '9'; ++c)
            ++digits;
    if (digits == 0)
        return false;

    if (*c == 'e' || *c == 'E')
    {
        ++c;
        if (*c == '-' || *c == '+')
            ++c;
        if (! (*c >= '0' && *c <= '9'))
            return false;
        while (*c >= '0' && *c <= '9')
            ++c;
    }

    if (! c.findEndOfWhitespace().isEmpty())
        return false;

    return std::isfinite (juce::String (start, c).getDoubleValue());
}

// A value that is no number as a message shows it: quoted, a long one cut.
juce::String describeValue (const juce::String& value)
{
    constexpr int longest = 16;
    if (value.trim().isEmpty())
        return "an empty value";
    return "\"" + (value.length() > longest ? value.substring (0, longest) + "..." : value) + "\"";
}

// The first value of the field that is no number, described with where it
// stands; empty when there is none. A field with no text holds no values.
juce::String fieldFault (const juce::String& field, const juce::String& where)
{
    if (field.isEmpty())
        return {};

    for (const auto& value : split (field, ","))
        if (! isNumber (value))
            return describeValue (value) + " in " + where + " is no number";

    return {};
}

void readLegacyList (P& pattern, const juce::String& text)
{
    const auto values = split (text, ",");
    for (int row = 0; row < P::numRows; ++row)
        for (int step = 0; step < 16; ++step)
        {
            const int i = row * 16 + step;
            setCell (pattern.levels[0][row][step], i < values.size() ? clampedFloat (values[i], 0.0f, 1.0f) : 0.0f);
        }
    for (int step = 0; step < 16; ++step)
    {
        const int i = 128 + step;
        setCell (pattern.notes[0][step], i < values.size() ? clampedFloat (values[i], 0.0f, 24.0f) : 0.0f);
    }
}
} // namespace

juce::String serializePattern (const SequencerPattern& pattern)
{
    juce::String text ("v3#");
    text.preallocateBytes (16384);

    text << juce::String (cellOf (pattern.currentPage)) << ',' << juce::String (cellOf (pattern.chainOn)) << ',';
    const int chainCount = std::clamp ((int) cellOf (pattern.chainCount), 0, P::maxChain);
    for (int i = 0; i < chainCount; ++i)
        text << juce::String (cellOf (pattern.chain[i]));
    text << ',' << juce::String (cellOf (pattern.muteMask)) << ',' << juce::String (cellOf (pattern.soloMask));

    for (int page = 0; page < P::numPages; ++page)
    {
        text << '#' << juce::String (cellOf (pattern.pageLengths[page])) << ';';

        const auto perCell = [&] (auto&& write)
        {
            for (int row = 0; row < P::numRows; ++row)
                for (int step = 0; step < P::numSteps; ++step)
                {
                    if (row > 0 || step > 0)
                        text << ',';
                    write (row, step);
                }
        };
        const auto perStep = [&] (auto&& write)
        {
            for (int step = 0; step < P::numSteps; ++step)
            {
                if (step > 0)
                    text << ',';
                write (step);
            }
        };

        perCell ([&] (int row, int step) { text << fixed (cellOf (pattern.levels[page][row][step]), 2); });
        text << ';';
        perStep ([&] (int step) { text << fixed (cellOf (pattern.notes[page][step]), 1); });
        text << ';';
        perCell ([&] (int row, int step) { text << juce::String (cellOf (pattern.ratchets[page][row][step])); });
        text << ';';
        perStep ([&] (int step) { text << (cellOf (pattern.ties[page][step]) != 0 ? '1' : '0'); });
        text << ';';
        perCell ([&] (int row, int step) { text << juce::String (cellOf (pattern.probabilities[page][row][step])); });
    }
    return text;
}

void parsePattern (SequencerPattern& pattern, const juce::String& text)
{
    pattern.reset();

    // What reaches the reader may come from a damaged state blob or file;
    // the framework's string scanning steps over a broken multi-byte
    // sequence past the end of the text, so such text reads as nothing.
    if (! isValidUtf8 (text))
        return;

    if (! (text.startsWith ("v3#") || text.startsWith ("v2#")))
    {
        readLegacyList (pattern, text);
        return;
    }

    const auto tokens = split (text, "#");
    if (tokens.size() >= 2)
        readHeader (pattern, tokens[1]);

    for (int page = 0; page < P::numPages && page + 2 < tokens.size(); ++page)
    {
        const auto fields = split (tokens[page + 2], ";");
        if (fields.size() >= 5)
            readPage (pattern, page, fields);
    }
}

juce::String findPatternTextFault (const juce::String& text)
{
    if (! isValidUtf8 (text))
        return "it is not text";

    if (! (text.startsWith ("v3#") || text.startsWith ("v2#")))
        return fieldFault (text, "the pattern");

    const auto tokens = split (text, "#");

    if (tokens.size() >= 2)
    {
        const auto header = split (tokens[1], ",");
        if (header.size() >= 3)
        {
            // The chain (field 2) is read character by character and skips
            // what is no page.
            for (int i : { 0, 1, 3, 4 })
                if (i < header.size() && (i < 3 || header.size() >= 5))
                    if (! isNumber (header[i]))
                        return describeValue (header[i]) + " in the header is no number";
        }
    }

    static const char* const fieldNames[] { "length", "levels", "notes", "ratchets", "ties", "probabilities" };

    for (int page = 0; page < P::numPages && page + 2 < tokens.size(); ++page)
    {
        const auto fields = split (tokens[page + 2], ";");
        if (fields.size() < 5)
            continue;

        for (int f = 0; f < juce::jmin (6, fields.size()); ++f)
        {
            const auto where = "the " + juce::String (fieldNames[f]) + " of page " + juce::String (page + 1);
            if (f == 0 && ! isNumber (fields[0]))
                return describeValue (fields[0]) + " as " + where + " is no number";
            if (f > 0)
                if (const auto fault = fieldFault (fields[f], where); fault.isNotEmpty())
                    return fault;
        }
    }

    return {};
}
