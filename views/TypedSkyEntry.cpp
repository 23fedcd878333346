#include "views/TypedSkyEntry.h"

#include <cmath>
#include <limits>
#include <utility>

#include "world/CivilDate.h"

namespace
{

// The number at the start of a text as the C library's atoi reads it
// (leading spaces, a sign, digits up to the first other character; 0 when
// there are none), held to the range of an int instead of overflowing.
int leadingNumber (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;

    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    juce::int64 value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin ((juce::int64) std::numeric_limits<int>::max() + 1, value * 10 + (*p - '0'));

    value = negative ? -value : value;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), value);
}

// The characters a typed pair of coordinates is made of.
constexpr const char* coordinateCharacters = "0123456789.,+- ";

bool hasCoordinateForm (const juce::String& text)
{
    return text.containsOnly (coordinateCharacters) && text.containsChar (',');
}

// Whether the text begins with a number as the framework reads one: an
// optional sign, then digits, with or without a point among or before them.
bool beginsWithNumber (const juce::String& text)
{
    auto c = text.getCharPointer().findEndOfWhitespace();
    if (*c == '-' || *c == '+')
        ++c;
    if (*c == '.')
        ++c;
    return *c >= '0' && *c <= '9';
}

// The two halves of a text of coordinate form, each trimmed.
std::pair<juce::String, juce::String> coordinateHalves (const juce::String& text)
{
    return { text.upToFirstOccurrenceOf (",", false, false).trim(), text.fromFirstOccurrenceOf (",", false, false).trim() };
}

} // namespace

//==============================================================================
TypedSkyEntry::Moment TypedSkyEntry::readMoment (const juce::String& typed)
{
    const auto text = typed.trim().replaceCharacter ('/', '-').replaceCharacter ('T', ' ');
    const auto tokens = juce::StringArray::fromTokens (text, " ", "");
    const auto date = juce::StringArray::fromTokens (tokens.isEmpty() ? juce::String() : tokens[0], "-", "");

    Moment moment;

    if (date.size() < 3)
        return moment;

    // Whether a number is written as nothing but its digits (and a sign),
    // so that atoi reads all of it.
    const auto whole = [] (const juce::String& number)
    {
        const auto digits = number.trimCharactersAtStart ("+-");
        return digits.isNotEmpty() && digits.containsOnly ("0123456789") && number.length() - digits.length() <= 1;
    };

    bool asWritten = date.size() == 3 && tokens.size() <= 2 && whole (date[0]) && whole (date[1]) && whole (date[2]);

    if (tokens.size() > 1)
    {
        const auto time = juce::StringArray::fromTokens (tokens[1], ":", "");
        moment.hour = leadingNumber (time[0]);

        if (time.size() > 1)
            moment.minute = leadingNumber (time[1]);

        asWritten = asWritten && time.size() <= 2 && whole (time[0]) && (time.size() < 2 || whole (time[1]));
    }

    moment.year = leadingNumber (date[0]);
    moment.month = leadingNumber (date[1]);
    moment.day = leadingNumber (date[2]);

    if (moment.year < firstYear || moment.year > lastYear)
    {
        moment.verdict = Moment::yearOutOfRange;
        return moment;
    }

    const Moment typedFields = moment;
    moment.verdict = Moment::accepted;
    moment.month = juce::jlimit (1, 12, moment.month);
    moment.day = juce::jlimit (1, 31, moment.day);
    moment.hour = juce::jlimit (0, 23, moment.hour);
    moment.minute = juce::jlimit (0, 59, moment.minute);

    moment.asWritten = asWritten && moment.month == typedFields.month && moment.day == typedFields.day
                    && moment.hour == typedFields.hour && moment.minute == typedFields.minute
                    && moment.day <= daysInMonth (moment.year, moment.month);
    return moment;
}

bool TypedSkyEntry::readCoordinates (const juce::String& text, double& latitude, double& longitude)
{
    if (! hasCoordinateForm (text))
        return false;

    // "," or "+,-" is no place, nor "--5, 3": each side needs a number.
    const auto [before, after] = coordinateHalves (text);
    if (! beginsWithNumber (before) || ! beginsWithNumber (after))
        return false;

    latitude = before.getDoubleValue();
    longitude = after.getDoubleValue();
    return true;
}

juce::String TypedSkyEntry::coordinatesFault (const juce::String& text)
{
    if (! hasCoordinateForm (text))
        return {};

    const auto [before, after] = coordinateHalves (text);

    // A long half is cut in the message.
    const auto shown = [] (const juce::String& half)
    {
        constexpr int longest = 24;
        return half.length() > longest ? half.substring (0, longest) + "..." : half;
    };
    const auto notANumber = [&shown] (const juce::String& half, const char* what)
    {
        return half.isEmpty() ? "the " + juce::String (what) + " is missing"
                              : "\"" + shown (half) + "\" is not a " + juce::String (what);
    };

    if (! beginsWithNumber (before))
        return notANumber (before, "latitude");
    if (! beginsWithNumber (after))
        return notANumber (after, "longitude");

    const double latitude = before.getDoubleValue(), longitude = after.getDoubleValue();
    if (! (std::abs (latitude) <= 90.0))
        return "latitude " + shown (before) + " is outside -90 to 90";
    if (! (std::abs (longitude) <= 180.0))
        return "longitude " + shown (after) + " is outside -180 to 180";
    return {};
}
