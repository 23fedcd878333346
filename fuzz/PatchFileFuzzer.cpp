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
// whole, a file it does not load says why and changes nothing, what a load
// brings plays finite sound, the state saves as a blob after it, and a file
// that does not begin as a state blob is never loaded.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& run = fuzzInstrument ("patch_file");

    const auto file = fuzzScratchFolder ("patch_file").getChildFile ("patch.meridane");
    file.replaceWithData (data, size);

    const auto loaded = PatchFile::load (*run.processor, file);
    fuzzCheck (loaded.loaded == loaded.problem.isEmpty(), "a file that is not loaded says why");

    // What the input changed, against the state it met.
    const bool looksLikeABlob = size > 8 && std::memcmp (data, "VC2!", 4) == 0;
    run.saveAfterInput();
    fuzzCheck (looksLikeABlob || ! loaded, "a file that is no state blob is not loaded");
    fuzzCheck (loaded || ! run.changed, "a file that is not loaded changes nothing");

    if (run.changed)
        run.play();

    run.restoreInitial();
    FuzzInstrument::deliverMessages();
    return 0;
}
