#include "world/AstroState.h"
#include "world/JsonDocument.h"
#include "world/QuakeFeed.h"

#include <gtest/gtest.h>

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
