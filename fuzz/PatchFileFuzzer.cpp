#include "editor/PatchFile.h"
#include "fuzz/FuzzHarness.h"
#include "fuzz/FuzzInstrument.h"
#include "fuzz/FuzzScratch.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzInstrument ("patch_file");
    return 0;
}

// A patch file as LOAD PATCH reads it: any file of a patch's size is read
// whole, the state saves as a blob after it, and a file that does not begin
// as a state blob changes nothing.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& run = fuzzInstrument ("patch_file");
    run.restoreInitial();

    const auto file = fuzzScratchFolder ("patch_file").getChildFile ("patch.meridane");
    file.replaceWithData (data, size);

    // The state as the input meets it (a restore of the initial state may
    // settle a sky's derived values, so it is taken afresh).
    const bool looksLikeABlob = size > 8 && std::memcmp (data, "VC2!", 4) == 0;
    const auto before = looksLikeABlob ? juce::MemoryBlock() : FuzzInstrument::savedState (*run.processor);

    // Writing no bytes leaves no file, which is no patch.
    fuzzCheck (PatchFile::load (*run.processor, file) == (size > 0), "a file of a patch's size is read");

    const auto saved = run.saveAfterInput();
    fuzzCheck (looksLikeABlob || saved == before, "a file that is no state blob changes nothing");

    FuzzInstrument::deliverMessages();
    return 0;
}
