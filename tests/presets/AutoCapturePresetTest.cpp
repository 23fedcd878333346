// The automatic capture run's first step: the processor loads the factory
// preset the run names.
#include "PresetFields.h"
#include "PresetProbe.h"

#include "core/CorvaneProcessor.h"
#include "core/FactoryPreset.h"
#include "tests/core/WavReadBack.h"
#include "tests/feeds/OfflineFeeds.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedHome.h"
#include "tests/support/SignalProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace PresetProbe;

// The automatic capture run that CORVANE_AUTOTAP schedules loads "Solar
// Corona" at its first step, 4 s after the processor was made.
TEST (AutoCapturePreset, TheRunThatTheEnvironmentAsksForLoadsSolarCorona)
{
    ScopedHome home (true);
    ScopedEnv autotap ("CORVANE_AUTOTAP", "1");
    CorvaneProcessor p;
    ASSERT_TRUE (p.autoCapture.isRunning());
    const auto& corona = getFactoryPresets()[0];

    p.sequencer.setStepLevel (0, 0, 1.0f);
    const bool loaded = pumpFor (15000, [&] { return std::abs (plainValue (p, "filt_cutoff") - corona.cutoff) < 0.5f; });
    ASSERT_TRUE (loaded);

    for (const auto& f : PresetFields::fullLoad())
    {
        const auto& range = p.parameters.getParameter (f.id)->getNormalisableRange();
        EXPECT_NEAR (plainValue (p, f.id), range.snapToLegalValue (f.value (corona)), 1.0e-5f * (range.end - range.start)) << f.id;
    }
    EXPECT_TRUE (patternIsEmpty (p));
    EXPECT_EQ (p.astro.getPlaceName(), "Greenwich, GB");
}

// The run's steps on a short clock with the processor's own preset step and
// an audio thread rendering: the file holds the preset's fifth.
TEST (AutoCapturePreset, TheRunRecordsSolarCoronaPlayingAFifth)
{
    ScopedHome home (true);
    CorvaneProcessor p;
    p.astro.shutdown();
    p.setRateAndBufferSizeDetails (48000.0, 256);
    p.prepareToPlay (48000.0, 256);

    AutoCaptureRun run (p, { 20, 20, 3000, 1.5 });
    run.loadPreset = p.autoCapture.loadPreset;
    ASSERT_TRUE (run.loadPreset != nullptr);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> output (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            output.clear();
            midi.clear();
            p.processBlock (output, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    // The file is written once the capture is full, as it is where the audio
    // plays in time: while the tap still wants frames the message loop, which
    // runs the steps, stands still, however slowly this machine renders.
    run.start();
    const auto giveUp = juce::Time::getMillisecondCounterHiRes() + 120000.0;
    while (! run.hasFinished() && juce::Time::getMillisecondCounterHiRes() < giveUp)
    {
        if (p.tap.isArmed() && p.tap.getRemaining() > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        else
            pumpFor (10);
    }
    stop.store (true);
    audio.join();
    ASSERT_TRUE (run.hasFinished()) << "the run never ended";

    EXPECT_NEAR (plainValue (p, "synth_trim"), -9.2f, 0.01f);
    const auto wav = readWav (home.productFolder().getChildFile ("tap.wav"));
    ASSERT_EQ (wav.frames, 72000);
    std::vector<float> lastHalfSecond (wav.audio.getReadPointer (0) + 48000, wav.audio.getReadPointer (0) + 72000);
    const double rms = SignalProbe::rms (lastHalfSecond);
    EXPECT_GT (20.0 * std::log10 (rms + 1.0e-12), -40.0);
    EXPECT_LT (20.0 * std::log10 (rms + 1.0e-12), -12.0);
}
