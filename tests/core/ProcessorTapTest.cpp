#include "core/CorvaneProcessor.h"

#include "tests/core/WavReadBack.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
void prepare (CorvaneProcessor& p, double rate, int block)
{
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
}
} // namespace

TEST (ProcessorTap, CaptureLengthIsSecondsAtTheCurrentRate)
{
    const struct { double rate; double seconds; int frames; } cases[] {
        { 48000.0, 15.0, 720000 },
        { 44100.0, 15.0, 661500 },
        { 96000.0, 0.5, 48000 },
        { 48000.0, 0.00001, 0 },  // the integer part
        { 48000.0, 0.0, 0 },
        { 48000.0, -3.0, 0 },
    };
    for (const auto& c : cases)
    {
        CorvaneProcessor p;
        prepare (p, c.rate, 512);
        p.startTapCapture (c.seconds);
        EXPECT_EQ (p.tap.getRemaining(), c.frames) << c.rate << " Hz, " << c.seconds << " s";
        EXPECT_TRUE (p.tap.isArmed());
    }

    // Before the audio device runs, the rate is 44.1 kHz.
    CorvaneProcessor unprepared;
    unprepared.startTapCapture (1.0);
    EXPECT_EQ (unprepared.tap.getRemaining(), 44100);
}

// The tap holds what the processor put out, block after block, and the file
// holds the tap at 16 bits.
TEST (ProcessorTap, TheFileHoldsTheFinalOutput)
{
    ScopedHome home (true);
    CorvaneProcessor p;
    prepare (p, 48000.0, 480);
    p.startTapCapture (0.05); // 2400 frames: five blocks, the last one partly

    juce::AudioBuffer<float> output (2, 480), rendered (2, 3000);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.9f), 0);
    for (int b = 0; b < 6; ++b)
    {
        p.processBlock (output, midi);
        midi.clear();
        if (b * 480 < rendered.getNumSamples())
            for (int ch = 0; ch < 2; ++ch)
                rendered.copyFrom (ch, b * 480, output, ch, 0, juce::jmin (480, rendered.getNumSamples() - b * 480));
    }
    EXPECT_EQ (p.tap.getPosition(), 2400);
    EXPECT_EQ (p.tap.getRemaining(), 0);

    const auto file = p.writeTapFile();
    EXPECT_EQ (file, home.productFolder().getChildFile ("tap.wav"));
    const auto wav = readWav (file);
    EXPECT_EQ (wav.channels, 2);
    EXPECT_EQ (wav.bits, 16);
    EXPECT_EQ (wav.rate, 48000.0);
    ASSERT_EQ (wav.frames, 2400);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2400; ++i)
            ASSERT_NEAR (wav.audio.getSample (ch, i), juce::jlimit (-1.0f, 1.0f, rendered.getSample (ch, i)), 1.0 / 32767.0)
                << ch << " " << i;
}

TEST (ProcessorTap, WritingBeforeAnyCaptureGivesAnEmptyFile)
{
    ScopedHome home (true);
    CorvaneProcessor p;
    const auto file = p.writeTapFile();
    ASSERT_EQ (file, home.productFolder().getChildFile ("tap.wav"));
    const auto wav = readWav (file);
    EXPECT_EQ (wav.channels, 2);
    EXPECT_EQ (wav.frames, 0);
    EXPECT_EQ (wav.rate, 44100.0);

    // Writing again replaces the file rather than adding to it.
    prepare (p, 44100.0, 441);
    p.startTapCapture (0.01);
    juce::AudioBuffer<float> output (2, 441);
    juce::MidiBuffer midi;
    p.processBlock (output, midi);
    EXPECT_EQ (readWav (p.writeTapFile()).frames, 441);
    EXPECT_EQ (readWav (p.writeTapFile()).frames, 441);
}

TEST (ProcessorTap, WithoutADocumentsFolderNothingIsWritten)
{
    ScopedHome home (false);
    const bool rootFileBefore = juce::File ("/Meridane/tap.wav").exists();
    CorvaneProcessor p;
    p.startTapCapture (0.01);
    EXPECT_EQ (p.writeTapFile(), juce::File());
    EXPECT_FALSE (p.tap.isArmed());
    EXPECT_EQ (home.filesInside(), 0);
    EXPECT_EQ (juce::File ("/Meridane/tap.wav").exists(), rootFileBefore);
}

TEST (ProcessorTap, TheCaptureRunIsScheduledOnlyWhenAskedFor)
{
    {
        ScopedEnv env ("CORVANE_AUTOTAP", nullptr);
        CorvaneProcessor p;
        EXPECT_FALSE (p.autoCapture.isRunning());
    }
    for (const char* value : { "0", "", "yes" })
    {
        ScopedEnv env ("CORVANE_AUTOTAP", value);
        CorvaneProcessor p;
        EXPECT_TRUE (p.autoCapture.isRunning()) << "\"" << value << "\"";
    }
}

// The run's steps in order, on a shortened clock, while an audio thread
// renders: the preset step, then the fifth and the capture, then the file and
// the notes off.
TEST (ProcessorTap, TheCaptureRunPlaysAFifthAndWritesTheFile)
{
    ScopedHome home (true);
    CorvaneProcessor p;
    prepare (p, 48000.0, 256);

    AutoCaptureRun run (p, { 30, 20, 400, 0.1 });
    int presetLoads = 0;
    bool notesBeforePreset = false;
    run.loadPreset = [&]
    {
        ++presetLoads;
        notesBeforePreset = p.keyboardState.isNoteOnForChannels (0xffff, 48) || p.tap.isArmed();
    };

    // What the capture heard is what the audio thread played while the tap
    // was armed, however late the message thread looks.
    std::atomic<bool> stop { false };
    std::atomic<int> capturedBlocks { 0 }, capturedWithoutTheFifth { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> output (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            midi.clear();
            const bool fifth = p.keyboardState.isNoteOn (1, 48) && p.keyboardState.isNoteOn (1, 55);
            const bool capturing = p.tap.isArmed();
            p.processBlock (output, midi);
            if (capturing && p.tap.isArmed())
            {
                capturedBlocks.fetch_add (1);
                capturedWithoutTheFifth.fetch_add (fifth ? 0 : 1);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // The file is written once the capture is full, as it is where the audio
    // plays in time: while the tap still wants frames the message loop, which
    // runs the steps, stands still, however slowly this machine renders.
    run.start();
    const auto giveUp = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    while (! run.hasFinished() && juce::Time::getMillisecondCounterHiRes() < giveUp)
    {
        if (p.tap.isArmed() && p.tap.getRemaining() > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        else
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    stop.store (true);
    audio.join();

    ASSERT_TRUE (run.hasFinished()) << "the run never ended";
    EXPECT_EQ (presetLoads, 1);
    EXPECT_FALSE (notesBeforePreset);
    EXPECT_GT (capturedBlocks.load(), 0);
    EXPECT_EQ (capturedWithoutTheFifth.load(), 0) << "the fifth was not held all through the capture";
    EXPECT_FALSE (p.keyboardState.isNoteOnForChannels (0xffff, 48));
    EXPECT_FALSE (p.keyboardState.isNoteOnForChannels (0xffff, 55));

    const auto wav = readWav (home.productFolder().getChildFile ("tap.wav"));
    EXPECT_EQ (wav.channels, 2);
    EXPECT_EQ (wav.frames, 4800);
}

TEST (ProcessorTap, ARunDestroyedBeforeItsStepsTakesThemWithIt)
{
    CorvaneProcessor p;
    bool ran = false;
    {
        AutoCaptureRun run (p, { 20, 20, 20, 0.01 });
        run.loadPreset = [&] { ran = true; };
        run.start();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_FALSE (ran);
    EXPECT_FALSE (p.tap.isArmed());
}
