#include "fuzz/FuzzHarness.h"
#include "world/JsonDocument.h"

// The depth-limited JSON reader, given the bytes as they stand: a String made
// from outside bytes need not hold valid UTF-8, and the reader must refuse
// such text itself.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    parseJsonDocument (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    return 0;
}
