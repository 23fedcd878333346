#include "world/Utf8Text.h"

#include <cstring>
#include <limits>

bool isValidUtf8 (const void* data, std::size_t numBytes)
{
    if (numBytes == 0)
        return true;

    if (data == nullptr || numBytes > (std::size_t) std::numeric_limits<int>::max())
        return false;

    return juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), (int) numBytes);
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
