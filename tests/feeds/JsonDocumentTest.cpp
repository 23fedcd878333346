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
