/*
 * Pins down what a host and the other parts of the program can rely on before any audio is
 * rendered: the fixed answers to framework queries, the accepted bus layouts, the state straight
 * after construction, and the editor's size, fonts and lifetime. Each test builds its own
 * processor, so nothing carries over from one to the next. The checks read the processor's members
 * directly, and processBlock is not called.
 */
#include "core/CorvaneProcessor.h"

#include "tests/feeds/OfflineFeeds.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout outputOnly (const Set& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (set);
    return layout;
}
} // namespace

TEST (Processor, FrameworkOverrides)
{
    CorvaneProcessor p;
    EXPECT_EQ (p.getName(), "Meridane");
    // Hosts use the tail length to decide how long to go on rendering after the last note, so this
    // is a lower bound and not an exact value.
    EXPECT_GE (p.getTailLengthSeconds(), 4.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.supportsMPE());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // Index 7 is past the single program and still gets the same name. Selecting program 5 and
    // renaming program 0 below are likewise accepted without effect.
    EXPECT_EQ (p.getProgramName (7), "Default");
    p.setCurrentProgram (5);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.changeProgramName (0, "Other");
    EXPECT_EQ (p.getProgramName (0), "Default");
}

TEST (Processor, OneStereoOutputBusAndNoInput)
{
    CorvaneProcessor p;
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabledByDefault());
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (Processor, BusRule)
{
    CorvaneProcessor p;
    struct Case { const char* what; juce::AudioProcessor::BusesLayout layout; bool accepted; };
    // An empty bus list and a list holding one disabled bus are different layouts, and both must
    // be refused.
    juce::AudioProcessor::BusesLayout none;
    juce::AudioProcessor::BusesLayout disabled = outputOnly (Set::disabled());
    juce::AudioProcessor::BusesLayout withInput = outputOnly (Set::stereo());
    // 5.1 is refused as an output, so accepting it here shows that the decision does not depend on
    // the inputs.
    withInput.inputBuses.add (Set::create5point1());

    const Case cases[] {
        { "stereo", outputOnly (Set::stereo()), true },
        { "mono", outputOnly (Set::mono()), true },
        { "5.1", outputOnly (Set::create5point1()), false },
        { "quadraphonic", outputOnly (Set::quadraphonic()), false },
        { "no buses", none, false },
        { "disabled main output", disabled, false },
        { "stereo with an unexamined input", withInput, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (c.layout), c.accepted) << c.what;
}

TEST (Processor, ConstructionDefaults)
{
    CorvaneProcessor p;
    EXPECT_EQ (p.skyFeedMask.load(), 31);
    EXPECT_EQ (p.skyLockMask.load(), 0);
    EXPECT_EQ (p.sequencer.playingStep.load(), -1);
    EXPECT_FALSE (p.sequencer.playing.load());
    EXPECT_EQ (p.sequencer.heldNote, -1);
    // The smallest int64_t compares below every other step number, so a fresh sequencer cannot
    // match a step already played.
    EXPECT_EQ (p.sequencer.lastStep, std::numeric_limits<int64_t>::min());
    EXPECT_EQ (p.sequencer.tieUntil, std::numeric_limits<int64_t>::min());
    EXPECT_EQ (p.sequencer.lastArmCount, -1);
    EXPECT_EQ (p.sequencer.pendingRatchetCount, 0);
    // prepareToPlay has not run yet, so this is the fallback rate.
    EXPECT_DOUBLE_EQ (p.getCurrentSampleRate(), 44100.0);

    for (auto& length : p.sequencer.pattern.pageLengths)
        EXPECT_EQ (length.load(), 16);
    // Counting the mismatches gives one failure for the whole table instead of one per step.
    int probabilitiesNot100 = 0;
    for (auto& page : p.sequencer.pattern.probabilities)
        for (auto& row : page)
            for (auto& step : row)
                probabilitiesNot100 += step.load() != 100 ? 1 : 0;
    EXPECT_EQ (probabilitiesNot100, 0);

    for (auto& slot : p.worldEvents.slots)
        EXPECT_LT (slot.countdown.load(), 0);

    EXPECT_NE (p.mtsClient, nullptr);
    // The engine's thread runs, started after its result callbacks were set.
    EXPECT_TRUE (p.astro.isThreadRunning());
    EXPECT_EQ (p.astro.getThreadName(), "AstroFetch");
    EXPECT_TRUE (p.astro.onState);
    EXPECT_TRUE (p.astro.onQuakeEvents);
    EXPECT_TRUE (p.recorder.isWriterRunning());
}

TEST (Processor, AstroLiveReachesTheEngine)
{
    CorvaneProcessor p;
    auto* live = p.parameters.getParameter ("astro_live");
    // No message loop or audio block runs between the set and the check, so the change cannot
    // depend on either. Going to 0 and then to 1 covers both directions whatever the default is.
    live->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (p.astro.liveMode.load());
    live->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (p.astro.liveMode.load());
}

TEST (Processor, PrepareStoresTheSampleRate)
{
    CorvaneProcessor p;
    // 48000 differs from the 44100 reported before preparation, so a rate that was never stored
    // would fail.
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    EXPECT_DOUBLE_EQ (p.getCurrentSampleRate(), 48000.0);
}

TEST (Processor, EditorOpensOnTheDesignCanvasAndClosesFirst)
{
    auto p = std::make_unique<CorvaneProcessor>();
    // The caller owns the returned editor. It is declared after the processor, so an early return
    // from a failed assertion also destroys the editor first.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1300);
    EXPECT_EQ (editor->getHeight(), 960);
    EXPECT_EQ (p->getActiveEditor(), editor.get());

    // Plain text is drawn in the embedded text face while the editor is open.
    auto textFace = getFonts().text;
    ASSERT_NE (textFace, nullptr);
    // A font given only a height names no typeface, so it resolves to the default face.
    EXPECT_EQ (juce::Font (13.0f).getTypefacePtr()->getName(), textFace->getName());
    EXPECT_EQ (juce::Font (13.0f).getTypefacePtr()->getStyle(), textFace->getStyle());

    // The framework deletes the editor before the processor.
    editor.reset();
    EXPECT_EQ (p->getActiveEditor(), nullptr);
    p.reset();
}
