#include "world/JsonDocument.h"
#include "world/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

// Outside bytes become text only as valid UTF-8, cut at a zero byte; a
// sequence cut short, a byte no sequence starts with or a character written
// in more bytes than it needs gives no text at all,
// and the check of a String (and the JSON reader with it) refuses one that
// holds such bytes anywhere.
TEST (Utf8Text, OnlyValidUtf8BecomesText)
{
    const struct { std::string bytes; const char* text; } cases[] = {
        { "Greenwich", "Greenwich" },
        { "M\xc3\xbcnchen \xe2\x82\xac \xf0\x9f\x8c\x99", "M\xc3\xbcnchen \xe2\x82\xac \xf0\x9f\x8c\x99" },
        { std::string ("Gre\0\xff\xfe", 6), "Gre" },
        { "", "" },
        { "Gre\xe2\x82", nullptr },          // three-byte sequence cut short at the end
        { "Gre\xff", nullptr },              // no sequence starts with FF
        { "Gre\xf0\x9f\x8c", nullptr },
        { "Gre\x82 and more", nullptr },     // a continuation byte on its own
        { "Gre\x80 and more", nullptr },     // one that reads as a zero character
        { "Gre\xe2\x82\x41", nullptr },      // a sequence broken off by a plain letter
        { "Gre\xf8\x88\x80\x80\x80", nullptr },
        { "Gre\xc0\xb7 and more", nullptr },          // "7" in two bytes
        { "Gre\xc1\xbf", nullptr },
        { "Gre\xc0\x80 and more", nullptr },          // a zero character in two bytes
        { "Gre\xe0\x80\xb7", nullptr },              // in three
        { "Gre\xe0\x9f\xbf", nullptr },
        { "Gre\xf0\x80\x80\xb7", nullptr },         // in four
        { "Gre\xf0\x8f\xbf\xbf", nullptr },
        { "\xc2\x80 \xe0\xa0\x80 \xf0\x90\x80\x80", "\xc2\x80 \xe0\xa0\x80 \xf0\x90\x80\x80" },   // the shortest of each length
    };

    for (const auto& c : cases)
    {
        const auto text = utf8Text (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (text, juce::String::fromUTF8 (c.text != nullptr ? c.text : "")) << c.bytes;
        EXPECT_EQ (isValidUtf8 (c.bytes.data(), c.bytes.size()), c.text != nullptr) << c.bytes;

        // (A String ends at a zero byte, so the document would too.)
        if (c.bytes.find ('\0') == std::string::npos)
        {
            const auto document = "[\"" + c.bytes + "\"]";
            const auto asText = juce::String::fromUTF8 (document.data(), (int) document.size());
            EXPECT_EQ (parseJsonDocument (asText).isVoid(), c.text == nullptr) << c.bytes;
            EXPECT_EQ (isValidUtf8 (asText), c.text != nullptr) << c.bytes;
        }
    }
}
