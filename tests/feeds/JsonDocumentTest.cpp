#include "world/AstroState.h"
#include "world/JsonDocument.h"
#include "world/JsonNumber.h"
#include "world/QuakeFeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
juce::String nested (int depth, const juce::String& inside = "1")
{
    return juce::String::repeatedString ("[", depth) + inside + juce::String::repeatedString ("]", depth);
}
} // namespace

// A document of brackets only (a broken or hostile answer) would take the
// parser down the stack once per bracket and overflow it.
TEST (JsonDocument, DeepNestingIsRefusedBeforeParsing)
{
    EXPECT_TRUE (parseJsonDocument (nested (maxJsonDepth)).isArray());
    EXPECT_TRUE (parseJsonDocument (nested (maxJsonDepth + 1)).isVoid());
    EXPECT_TRUE (parseJsonDocument (juce::String::repeatedString ("{\"a\": [", 400000)).isVoid());

    const auto deep = juce::String::repeatedString ("[", 1000000);
    EXPECT_FALSE (readQuakeFeed ("{\"features\": " + deep).valid);
    EXPECT_EQ (AstroState::fromJson ("{\"latitude\": 12.5, \"x\": " + deep).toJson(), AstroState().toJson());
}

// Brackets inside strings are text, not nesting; both quote marks and escaped
// quotes are read as the parser reads them.
TEST (JsonDocument, BracketsInStringsDoNotCount)
{
    const auto many = juce::String::repeatedString ("[{", 1000);
    const char* const documents[] = { "{\"a\": \"%\"}", "['%']", "[\"\\\"%\\\"\"]", "['\\'%']", "[\"'%\", '\"%']" };

    for (auto* d : documents)
    {
        const auto text = juce::String (d).replace ("%", many);
        EXPECT_FALSE (parseJsonDocument (text).isVoid()) << d;
    }

    // A quote inside the other kind of string opens nothing.
    EXPECT_TRUE (parseJsonDocument ("[\"'\", " + nested (maxJsonDepth) + "]").isVoid());
    EXPECT_TRUE (parseJsonDocument ("['\"', " + nested (maxJsonDepth) + "]").isVoid());
    EXPECT_TRUE (parseJsonDocument ("").isVoid());
    EXPECT_TRUE (parseJsonDocument ("not json").isVoid());
}

// A number with a decimal point or an exponent reads as the double its digits
// round to, wherever it stands in the document; whole numbers are left as the
// framework reads them.
TEST (JsonDocument, NumbersReadAsTheDoubleTheirDigitsRoundTo)
{
    const struct { const char* document; const char* path; double expected; } cases[] = {
        { "[-0.0005999999999999999]", "0", -0.0006 },
        { "[- 0.0005999999999999999]", "0", -0.0006 },
        { "[0.00001234567890123456]", "0", 0.00001234567890123456 },
        { "[4.940656458412465e-324]", "0", 5.0e-324 },
        { "[2.2250738585072014E-308]", "0", 2.2250738585072014e-308 },
        { "[1.7976931348623157e+308]", "0", 1.7976931348623157e308 },
        { "[1e400]", "0", std::numeric_limits<double>::infinity() },
        { "[-1e-400]", "0", -0.0 },
        { "[0.000000000000000000000000000001e-300]", "0", 0.0 },
        { "[1.5, [2, 0.30000000000000004]]", "1.1", 0.30000000000000004 },
        { "{\"a\": {\"b\": [0.1, 0.0005999999999999999]}}", "a.b.1", 0.0006 },
        { "{\"a\": [1.5], \"a\": 0.0005999999999999999}", "a", 0.0006 },
        { "{\"a\": 0.0004, \"a\": 0.0005999999999999999}", "a", 0.0006 },
        { "{\"s\": \"[1.0, {\\\"\", \"t\": '\\'', \"x\": 0.0005999999999999999}", "x", 0.0006 },
        { "{\"q\\u0041\": 0.0005999999999999999, \"n\": null, \"t\": true}", "qA", 0.0006 },
        { "[01.5e1]", "0", 15.0 },
    };

    for (const auto& c : cases)
    {
        juce::var value = parseJsonDocument (c.document);
        for (const auto& step : juce::StringArray::fromTokens (c.path, ".", ""))
        {
            const juce::var inner = value.isArray() && step.getIntValue() < value.size() ? value[step.getIntValue()]
                                  : value.isObject() ? value[juce::Identifier (step)] : juce::var();
            value = inner;
        }

        ASSERT_TRUE (value.isDouble()) << c.document;
        const double got = value;
        EXPECT_EQ (got, c.expected) << c.document;
        EXPECT_EQ (std::signbit (got), std::signbit (c.expected)) << c.document;
    }

    // Text cut short anywhere is no document, and nothing reads past its end.
    for (const char* cut : { "{\"a\": [1.5, tr", "{\"a\": \"b\\", "[0.5, \"\\u12", "{\"a\": n", "[0.5, -",
                              "{\"a\": [1, {\"b\": {\"c\": 1.797693130" })
        EXPECT_TRUE (parseJsonDocument (cut).isVoid()) << cut;

    const auto whole = parseJsonDocument ("[12, -3000000000]");
    EXPECT_TRUE (whole[0].isInt());
    EXPECT_TRUE (whole[1].isInt64());
    EXPECT_EQ ((juce::int64) whole[1], -3000000000LL);
}

// A double is written with the framework's own digits where they read back to
// it (so files keep their bytes), else with the fewest that do.
TEST (JsonDocument, DoublesAreWrittenWithDigitsThatReadBack)
{
    const struct { double value; const char* text; } cases[] = {
        { 0.0, "0.0" }, { -0.0, "-0.0" }, { 51.4779, "51.4779" }, { 0.1, "0.1" },
        { 1.0e-300, "1.0e-300" }, { -0.0006, "-0.0005999999999999999" },
        { 0.30000000000000004, "0.30000000000000004" },
        { 1.7976931348623157e308, "1.7976931348623157e308" },
        { 2.2250738585072014e-308, "2.2250738585072014e-308" },
        { 9007199254740993.0, "9.007199254740992e15" },
        { 5.0e-324, "4.940656458412465e-324" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (JsonNumber::text (c.value), c.text) << c.value;
        const auto written = juce::JSON::toString (juce::Array<juce::var> { JsonNumber::exact (c.value) }, true);
        EXPECT_EQ (written, "[" + juce::String (c.text) + "]");
        EXPECT_EQ ((double) parseJsonDocument (written)[0], c.value) << written;
    }

    for (const auto v : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN() })
    {
        EXPECT_EQ (juce::JSON::toString (juce::Array<juce::var> { JsonNumber::exact (v) }, true), "[null]");
        EXPECT_EQ (JsonNumber::text (v), "null");
    }
}

// A character beyond U+FFFF (an emoji in a preset name, a rare ideograph in
// a place name) is written as an escaped UTF-16 pair and reads back as
// itself; half a pair, which is no character, reads as U+FFFD.
TEST (JsonDocument, CharactersBeyondTheBasicPlaneReadBackWhole)
{
    const auto sunrise = juce::String::charToString (0x1f305);
    const auto ideograph = juce::String::charToString (0x20bb7);
    const auto replacement = juce::String::charToString (0xfffd);

    const struct { const char* document; juce::String text; } cases[] = {
        { "[\"\\ud83c\\udf05\"]", sunrise },
        { "[\"a\\ud83c b\"]", "a" + replacement + " b" },
        { "[\"a\\udf05\"]", "a" + replacement },
        { "[\"\\udf05\\ud83c\"]", replacement + replacement },
        { "[\"caf\\u00e9\"]", juce::String::fromUTF8 ("caf\xc3\xa9") },
        { "{\"a\": [{\"b\": \"\\ud842\\udfb7\"}]}", ideograph },
    };
    for (const auto& c : cases)
    {
        auto value = parseJsonDocument (c.document);
        while (value.isArray() || value.isObject())
        {
            const juce::var inner = value.isArray() ? value[0] : value.getDynamicObject()->getProperties().getValueAt (0);
            value = inner;
        }
        EXPECT_EQ (value.toString(), c.text) << c.document;
    }

    // What the framework writes of a name reads back the same.
    const auto name = "Sunrise " + sunrise + " over " + ideograph + juce::String::fromUTF8 ("\xe9");
    EXPECT_TRUE (juce::JSON::toString (juce::Array<juce::var> { name }).contains ("\\ud83c\\udf05"));
    EXPECT_EQ (parseJsonDocument (juce::JSON::toString (juce::Array<juce::var> { name }))[0].toString(), name);

    AstroState sky;
    sky.locationName = ideograph + juce::String::fromUTF8 ("\xe9\x87\x8e");
    EXPECT_EQ (AstroState::fromJson (sky.toJson()).locationName, sky.locationName);
}
