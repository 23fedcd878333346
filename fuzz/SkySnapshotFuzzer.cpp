#include "fuzz/FuzzHarness.h"
#include "world/AstroState.h"

// The stored sky snapshot (the state property and the sky-preset files): any
// text reads as some record, and the text written from that record reads back
// to the same record.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto read = AstroState::fromJson (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    const auto written = read.toJson();
    fuzzCheck (AstroState::fromJson (written).toJson() == written, "a written snapshot reads back to the same record");
    return 0;
}
