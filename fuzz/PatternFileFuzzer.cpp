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

// The framework writes a number with 16 significant digits, which need not
// bring back every last bit of a double (the parameters keep floats).
bool readsBackAs (double again, double written)
{
    return std::abs (again - written) <= 1.0e-15 * std::abs (written);
}
} // namespace

// A pattern file's bytes as reading the file hands them over; a refused
// document says why; an accepted document's numbers fit the parameters, its
// cells are numbers and read as a pattern, and the file written from it
// reads back the same, its numbers to the digits written.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto file = PatternFile::fromBytes (data, size);

    fuzzCheck (file.operator bool() == file.problem.isEmpty(), "a refused file says why");
    if (! file)
        return 0;

    fuzzCheck (findPatternTextFault (file->cells).isEmpty(), "an accepted file's cells are numbers");

    fuzzCheck (isHeld (file->swing) && isHeld (file->tempo) && isHeld (file->root) && isHeld (file->scale),
               "an accepted file's numbers fit the parameters' range");

    SequencerPattern pattern;
    parsePattern (pattern, file->cells);

    const auto again = PatternFile::fromJson (parseJsonDocument (file->toText()));
    fuzzCheck (again && again->cells == file->cells && readsBackAs (again->swing, file->swing)
                   && readsBackAs (again->tempo, file->tempo) && readsBackAs (again->root, file->root)
                   && readsBackAs (again->scale, file->scale),
               "a written pattern file reads back the same");
    return 0;
}
