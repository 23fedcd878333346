#include "fuzz/FuzzHarness.h"
#include "sequencer/PatternText.h"
#include "world/Utf8Text.h"

// The pattern text (the state property "seqPattern" and a pattern file's
// cells): any text reads as some pattern, and the text written from it reads
// back to the same pattern.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    SequencerPattern read;
    parsePattern (read, utf8Text (data, size));
    const auto written = serializePattern (read);

    SequencerPattern again;
    parsePattern (again, written);
    fuzzCheck (serializePattern (again) == written, "a written pattern reads back to the same pattern");
    return 0;
}
