#include "fuzz/FuzzHarness.h"
#include "sequencer/PatternText.h"

// The pattern text (the state property "seqPattern" and a pattern file's
// cells), given the bytes as they stand: any text reads as some pattern (the
// reader refuses text that is not valid UTF-8 itself), any text is checked
// for values that are no number, and the text written from it holds none
// and reads back to the same pattern.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    findPatternTextFault (text);

    SequencerPattern read;
    parsePattern (read, text);
    const auto written = serializePattern (read);
    fuzzCheck (findPatternTextFault (written).isEmpty(), "a written pattern holds nothing but numbers");

    SequencerPattern again;
    parsePattern (again, written);
    fuzzCheck (serializePattern (again) == written, "a written pattern reads back to the same pattern");
    return 0;
}
