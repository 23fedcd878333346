#pragma once

#include "core/CorvaneProcessor.h"
#include "fuzz/FuzzHarness.h"
#include "tests/feeds/FeedsNowhere.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <cstring>
#include <memory>

// For harnesses that restore state into a whole instrument: one processor
// for the run, its world-data thread stopped and every feed pointed at a port
// where nothing listens, so that no restored mask can make it reach a public
// service. Each input is meant to meet the state the processor was made with:
// after an input that changed it, the harness restores `initial` first (most
// inputs are refused, and a restore costs as much as a save).
struct FuzzInstrument
{
    static juce::MemoryBlock savedState (CorvaneProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    explicit FuzzInstrument (const char* harness)
    {
        const auto logs = juce::File (MERIDANE_BINARY_DIR "/artifacts/fuzz").getChildFile (harness).getChildFile ("logs");
        ::setenv ("CORVANE_LOG_DIR", logs.getFullPathName().toRawUTF8(), 0);
        pointFeedsNowhere();
        processor = std::make_unique<CorvaneProcessor>();
        processor->astro.stopThread (4000);
        const auto made = savedState (*processor);
        processor->setStateInformation (made.getData(), (int) made.getSize());
        initial = savedState (*processor);
    }

    // Back to the state the processor was made with, when an input changed it.
    void restoreInitial()
    {
        if (changed)
            processor->setStateInformation (initial.getData(), (int) initial.getSize());
    }

    // The state after an input, which must save as a blob; `changed` then
    // says whether it differs from the state the processor was made with.
    juce::MemoryBlock saveAfterInput()
    {
        auto saved = savedState (*processor);
        fuzzCheck (saved.getSize() > 9 && std::memcmp (saved.getData(), "VC2!", 4) == 0, "the state saves as a blob");
        changed = ! (saved == initial);
        return saved;
    }

    // Whatever the restores posted to the message thread is handled here.
    static void deliverMessages()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }

    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<CorvaneProcessor> processor;
    juce::MemoryBlock initial;
    bool changed = false;
};

// The run's one instrument (each harness program fuzzes one parser).
inline FuzzInstrument& fuzzInstrument (const char* harness)
{
    static FuzzInstrument instance (harness);
    return instance;
}
