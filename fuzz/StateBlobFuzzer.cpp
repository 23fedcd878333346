#include "fuzz/FuzzHarness.h"
#include "fuzz/FuzzInstrument.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzInstrument ("state_blob");
    return 0;
}

// The state blob as a host hands it over: any bytes restore or change
// nothing, the state saves as a blob after it, and a state saved after a
// restore restores to itself. (The first restore of a sky may settle its
// derived values, which the engine computes afresh from the saved ones.)
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& run = fuzzInstrument ("state_blob");
    auto& processor = *run.processor;
    run.restoreInitial();

    processor.setStateInformation (data, (int) size);
    const auto saved = run.saveAfterInput();

    if (run.changed)
    {
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        const auto settled = FuzzInstrument::savedState (processor);
        processor.setStateInformation (settled.getData(), (int) settled.getSize());
        fuzzCheck (FuzzInstrument::savedState (processor) == settled, "a state saved after a restore restores to itself");
    }

    FuzzInstrument::deliverMessages();
    return 0;
}
