#include "world/JsonNumber.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

// A number whose framework spelling is not exact, in a document about to be
// written: the framework writes an object through this, and so the digits.
class ExactNumber final : public juce::DynamicObject
{
public:
    explicit ExactNumber (juce::String digitsToWrite) : digits (std::move (digitsToWrite)) {}

    void writeAsJSON (juce::OutputStream& out, int, bool, int) override { out << digits; }

private:
    juce::String digits;
};

// The framework's style of the shortest spelling: plain digits from 1e-5 to
// 1e6 (exclusive), else a mantissa and an exponent without '+' or leading
// zeros; always a decimal point, so that the number reads as a double.
juce::String shortestSpelling (double value)
{
    const double magnitude = std::abs (value);
    const bool plain = magnitude > 1.0e-5 && magnitude < 1.0e6;

    char buffer[64];
    const auto written = std::to_chars (buffer, buffer + sizeof (buffer), value,
                                        plain ? std::chars_format::fixed : std::chars_format::scientific);
    std::string digits (buffer, written.ptr);

    const auto e = digits.find ('e');
    std::string mantissa = digits.substr (0, e);
    if (mantissa.find ('.') == std::string::npos)
        mantissa += ".0";

    if (e == std::string::npos)
        return mantissa;

    std::string exponent = digits.substr (e + 1);
    const bool negative = ! exponent.empty() && exponent[0] == '-';
    if (! exponent.empty() && (exponent[0] == '-' || exponent[0] == '+'))
        exponent.erase (0, 1);
    exponent.erase (0, juce::jmin (exponent.find_first_not_of ('0'), exponent.size() - 1));

    return mantissa + "e" + (negative ? "-" : "") + exponent;
}

// A value that is not finite is written as the framework writes it (null).
bool frameworkSpellingIsExact (double value, const juce::String& spelling)
{
    double back = 0.0;
    return ! std::isfinite (value) || (JsonNumber::read (spelling, back) && sameBits (back, value));
}
} // namespace

bool JsonNumber::read (const char* begin, const char* end, double& value)
{
    // The number's extent, as the framework's reader takes it: a sign,
    // digits, one decimal point, more digits, and an exponent only where a
    // digit follows its 'e' and sign.
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;

    const char* const unsignedStart = p;
    int digits = 0;

    while (p != end && isDigit (*p)) { ++p; ++digits; }
    if (p != end && *p == '.')
    {
        ++p;
        while (p != end && isDigit (*p)) { ++p; ++digits; }
    }

    if (digits == 0)
        return false;

    if (p != end && (*p == 'e' || *p == 'E'))
    {
        const char* q = p + 1;
        if (q != end && (*q == '-' || *q == '+'))
            ++q;
        if (q != end && isDigit (*q))
        {
            while (q != end && isDigit (*q))
                ++q;
            p = q;
        }
    }

    // The sign is put back after: std::from_chars reads the digits alone.
    double magnitude = 0.0;
    const auto result = std::from_chars (unsignedStart, p, magnitude);

    if (result.ec == std::errc::result_out_of_range)
    {
        // Beyond the range either way: which way is told by the number's
        // order of magnitude, its digits before the point plus its exponent.
        const std::string number (unsignedStart, p);
        const auto exponentAt = number.find_first_of ("eE");
        const auto mantissa = number.substr (0, exponentAt);
        const auto firstSignificant = mantissa.find_first_not_of ("0.");
        const auto point = juce::jmin (mantissa.find ('.'), mantissa.size());
        long long order = 0;
        if (firstSignificant != std::string::npos)
            order = firstSignificant < point ? (long long) (point - firstSignificant)
                                             : -(long long) (firstSignificant - point - 1);
        if (exponentAt != std::string::npos)
        {
            // Clamped so that an exponent of thousands of digits cannot overflow.
            const auto exponentText = number.substr (exponentAt + 1);
            const bool exponentNegative = ! exponentText.empty() && exponentText[0] == '-';
            long long exponent = 0;
            for (auto c : exponentText)
                if (isDigit (c))
                    exponent = juce::jmin (exponent * 10 + (c - '0'), 1000000LL);
            order += exponentNegative ? -exponent : exponent;
        }
        magnitude = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    else if (result.ec != std::errc())
    {
        return false;
    }

    value = negative ? -magnitude : magnitude;
    return true;
}

bool JsonNumber::read (const juce::String& text, double& value)
{
    const auto trimmed = text.trimStart();
    const char* const start = trimmed.toRawUTF8();
    return read (start, start + std::strlen (start), value);
}

juce::String JsonNumber::text (double value)
{
    // The framework's own spelling of a value that is not finite converts it
    // to a whole number first, which such a value has none of.
    if (! std::isfinite (value))
        return "null";

    auto framework = juce::var (value).toString();
    return frameworkSpellingIsExact (value, framework) ? framework : shortestSpelling (value);
}

juce::var JsonNumber::exact (double value)
{
    // The framework's JSON writer writes such a value as null.
    if (! std::isfinite (value))
        return value;

    if (frameworkSpellingIsExact (value, juce::var (value).toString()))
        return value;

    return juce::var (new ExactNumber (shortestSpelling (value)));
}
