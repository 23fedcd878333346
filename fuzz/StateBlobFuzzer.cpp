#include "core/CorvaneProcessor.h"
#include "fuzz/FuzzHarness.h"
#include "tests/feeds/FeedsNowhere.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
juce::MemoryBlock savedState (CorvaneProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

// One processor for the whole run, its world-data thread stopped and every
// feed pointed at a port where nothing listens, so that no restored mask can
// make it reach a public service. Each input meets the state the processor
// was made with: after an input that changed it, that state is restored
// first (most inputs are refused, and a restore costs as much as a save).
struct Instrument
{
    Instrument()
    {
        ::setenv ("CORVANE_LOG_DIR", MERIDANE_BINARY_DIR "/artifacts/fuzz/state_blob/logs", 0);
        pointFeedsNowhere();
        processor = std::make_unique<CorvaneProcessor>();
        processor->astro.stopThread (4000);
        const auto made = savedState (*processor);
        processor->setStateInformation (made.getData(), (int) made.getSize());
        initial = savedState (*processor);
    }

    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<CorvaneProcessor> processor;
    juce::MemoryBlock initial;
    bool changed = false;
};

Instrument& instrument()
{
    static Instrument instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    instrument();
    return 0;
}

// The state blob as a host hands it over: any bytes restore or change
// nothing, the state saves as a blob after it, and a state saved after a
// restore restores to itself. (The first restore of a sky may settle its
// derived values, which the engine computes afresh from the saved ones.)
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& run = instrument();
    auto& processor = *run.processor;

    if (run.changed)
        processor.setStateInformation (run.initial.getData(), (int) run.initial.getSize());

    processor.setStateInformation (data, (int) size);

    const auto saved = savedState (processor);
    fuzzCheck (saved.getSize() > 9 && std::memcmp (saved.getData(), "VC2!", 4) == 0, "the state saves as a blob");
    run.changed = ! (saved == run.initial);

    if (run.changed)
    {
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        const auto settled = savedState (processor);
        processor.setStateInformation (settled.getData(), (int) settled.getSize());
        fuzzCheck (savedState (processor) == settled, "a state saved after a restore restores to itself");
    }

    // Whatever the restores posted to the message thread is handled here.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    return 0;
}
