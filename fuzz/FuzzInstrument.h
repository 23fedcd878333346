#pragma once

#include "core/CorvaneProcessor.h"
#include "fuzz/FuzzHarness.h"
#include "tests/feeds/FeedsNowhere.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

// For harnesses that restore state into a whole instrument: one processor
// for the run, as a host keeps one, prepared to play, its world-data thread
// stopped and every feed pointed at a port where nothing listens, so that no
// restored mask can make it reach a public service. Each input meets the
// state the processor was made with: an input that changed it restores
// `initial` again before it ends (most inputs are refused, and a restore
// costs as much as a save). What an input changed is judged against the
// state it met, saved after that restore: a parameter is set through its
// normalised value, so one that a restore moves back to a value on a skewed
// range may hold it a unit of the last digit away from where the processor
// was made with it. Ending where it began, an input frees what it
// took, so the fuzzer has no reason to run it again looking for a leak.
struct FuzzInstrument
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;
    static constexpr int blocksPlayed = 4;      // about 21 ms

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
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        playing.setSize (2, blockSize);
        // Restored and saved until the state restores to itself: a first
        // restore computes the sky's derived values from the digits the blob
        // keeps, and may change them in the last digit once more.
        initial = savedState (*processor);
        for (int settling = 0; settling < 4; ++settling)
        {
            processor->setStateInformation (initial.getData(), (int) initial.getSize());
            const auto again = savedState (*processor);
            if (again == initial)
                break;
            initial = again;
        }
        met = initial;
    }

    // Back to the state the processor was made with, when the input changed
    // it; the next input meets that state.
    void restoreInitial()
    {
        if (changed)
        {
            processor->setStateInformation (initial.getData(), (int) initial.getSize());
            met = savedState (*processor);
        }
        changed = false;
    }

    // The state after an input, which must save as a blob; `changed` then
    // says whether it differs from the state the input met.
    juce::MemoryBlock saveAfterInput()
    {
        auto saved = savedState (*processor);
        fuzzCheck (saved.getSize() > 9 && std::memcmp (saved.getData(), "VC2!", 4) == 0, "the state saves as a blob");
        changed = ! (saved == met);
        return saved;
    }

    // What the input restored, played as a host plays it: a chord (in drum
    // mode a kick, a snare and a hat) for a few blocks, every sample of it
    // finite. The notes end and the sound is cleared afterwards, so that the
    // next input starts from silence.
    void play()
    {
        for (int block = 0; block < blocksPlayed; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                for (const int key : { 36, 38, 42 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 110), 0);
            if (block == blocksPlayed - 1)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), blockSize - 1);

            playing.clear();
            processor->processBlock (playing, midi);

            for (int ch = 0; ch < playing.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    fuzzCheck (std::isfinite (playing.getSample (ch, i)), "what a restored state plays is finite");
        }

        processor->prepareToPlay (rate, blockSize);
    }

    // Whatever the restores posted to the message thread is handled here.
    static void deliverMessages()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }

    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<CorvaneProcessor> processor;
    juce::MemoryBlock initial, met;
    bool changed = false;
    juce::AudioBuffer<float> playing;
};

// The run's one instrument (each harness program fuzzes one parser).
inline FuzzInstrument& fuzzInstrument (const char* harness)
{
    static FuzzInstrument instance (harness);
    return instance;
}
