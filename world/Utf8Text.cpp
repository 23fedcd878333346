#include "world/Utf8Text.h"

#include <cstring>
#include <limits>

bool isValidUtf8 (const void* data, std::size_t numBytes)
{
    if (numBytes == 0)
        return true;

    if (data == nullptr || numBytes > (std::size_t) std::numeric_limits<int>::max())
        return false;

    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), (int) numBytes))
        return false;

    // The framework's check lets a character through that is written in more
    // bytes than it needs ("7" as C0 B7). Its strings count such a character
    // by the bytes it needs and copy the bytes it has, so a copy of part of
    // such text (a token, a substring) is written past its buffer. A byte C0,
    // C1, E0 or F0 can only start a sequence (the framework's check has seen
    // to that): C0 and C1 start too long a form of every character they can
    // start, E0 one whose second byte is below A0, F0 one whose second byte
    // is below 90.
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (std::size_t i = 0; i < numBytes && bytes[i] != 0; ++i)
    {
        const auto byte = bytes[i];
        const auto next = i + 1 < numBytes ? bytes[i + 1] : 0;
        if (byte == 0xc0 || byte == 0xc1 || (byte == 0xe0 && next < 0xa0) || (byte == 0xf0 && next < 0x90))
            return false;
    }
    return true;
}

bool isValidUtf8 (const juce::String& text)
{
    // Every byte up to the terminating zero: the String's own byte count
    // walks it character by character and stops short at a stray
    // continuation byte, which the check would then never see.
    const auto* bytes = text.toRawUTF8();
    return isValidUtf8 (bytes, std::strlen (bytes));
}

juce::String utf8Text (const void* data, std::size_t numBytes)
{
    if (numBytes == 0 || ! isValidUtf8 (data, numBytes))
        return {};

    const auto* zero = std::memchr (data, 0, numBytes);
    const auto length = zero != nullptr ? (std::size_t) (static_cast<const char*> (zero) - static_cast<const char*> (data))
                                        : numBytes;
    return juce::String::fromUTF8 (static_cast<const char*> (data), (int) length);
}

juce::String utf8Text (const juce::MemoryBlock& bytes)
{
    return utf8Text (bytes.getData(), bytes.getSize());
}
