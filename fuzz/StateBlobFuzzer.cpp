#include "fuzz/FuzzHarness.h"
#include "fuzz/FuzzInstrument.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzInstrument ("state_blob");
    return 0;
}

// The state blob as a host hands it over: any bytes restore or change
// nothing, what a restore brings plays finite sound, the state saves as a
// blob after it, and a state saved after a restore restores to itself. Two
// restores may settle it first: a blob without a sky gets one of the present
// moment, written with the digits the framework keeps of each number; the
// next restore reads those back and computes the sky's derived values afresh
// from them, to the last digit or so, and from then on they stay.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& run = fuzzInstrument ("state_blob");
    auto& processor = *run.processor;

    processor.setStateInformation (data, (int) size);
    auto settled = run.saveAfterInput();

    if (run.changed)
    {
        run.play();

        for (int settling = 0; settling < 2; ++settling)
        {
            processor.setStateInformation (settled.getData(), (int) settled.getSize());
            settled = FuzzInstrument::savedState (processor);
        }

        processor.setStateInformation (settled.getData(), (int) settled.getSize());
        fuzzCheck (FuzzInstrument::savedState (processor) == settled, "a state saved after a restore restores to itself");
    }

    run.restoreInitial();
    FuzzInstrument::deliverMessages();
    return 0;
}
