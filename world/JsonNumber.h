#pragma once

#include <juce_core/juce_core.h>

// Decimal text for the doubles this instrument stores in its JSON and XML
// files, so that a number written and read back is the same double and a
// second write gives the same bytes.
//
// The framework's writer spells a double with sixteen significant digits,
// which is not always enough to come back to the same double (and spells the
// largest doubles as a number beyond the largest, which reads as infinity).
// Its reader keeps at most eighteen digits after the first non-zero one
// before the decimal point, counts the zeros after it among them (so
// -0.0005999999999999999 came back a few units of its last digit away) and
// reads anything below 1e-309 as zero. Both sides are mended here.
struct JsonNumber
{
    // The double nearest to the decimal number the text begins with (a sign,
    // digits, at most one decimal point, an exponent), rounded correctly. A
    // number beyond the largest double is an infinity of its sign, one below
    // the smallest a zero of its sign. False, and the value untouched, when
    // the text does not begin with a number.
    static bool read (const char* begin, const char* end, double& value);

    // The same for a whole string: leading white space is passed over. False
    // when no number begins it.
    static bool read (const juce::String& text, double& value);

    // The text a stored double is written as: the framework's own spelling
    // where that reads back to the same double (nearly every value, so files
    // keep their bytes), else the fewest digits that do, in the same style
    // ("0.30000000000000004", "1.7976931348623157e308"). A value that is not
    // finite is written "null", as the framework's JSON writer writes it.
    static juce::String text (double value);

    // A value to put into a document for juce::JSON::toString that is written
    // with the digits of text(): the double itself where the framework's own
    // spelling is exact, else an object that writes those digits. Only for a
    // document that is about to be written; a reader of it would see the
    // object, not the number.
    static juce::var exact (double value);
};
