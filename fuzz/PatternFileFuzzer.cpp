#include "fuzz/FuzzHarness.h"
#include "sequencer/PatternFile.h"
#include "sequencer/PatternText.h"
#include "world/JsonDocument.h"

#include <cfloat>
#include <cmath>

namespace
{
bool isHeld (double value)
{
    return std::isfinite (value) && std::abs (value) <= (double) FLT_MAX;
}
} // namespace

// A pattern file's bytes as reading the file hands them over; an accepted
// document's numbers fit the parameters, its cells read as a pattern, and
// the file written from it reads back the same.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto file = PatternFile::fromBytes (data, size);

    if (! file)
        return 0;

    fuzzCheck (isHeld (file->swing) && isHeld (file->tempo) && isHeld (file->root) && isHeld (file->scale),
               "an accepted file's numbers fit the parameters' range");

    SequencerPattern pattern;
    parsePattern (pattern, file->cells);

    const auto again = PatternFile::fromJson (parseJsonDocument (file->toText()));
    fuzzCheck (again && again->cells == file->cells && again->swing == file->swing && again->tempo == file->tempo
                   && again->root == file->root && again->scale == file->scale,
               "a written pattern file reads back the same");
    return 0;
}
