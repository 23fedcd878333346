// Takes, loops and playback while no audio runs (a standalone program with no
// audio device open, or whose device stopped): nothing starts that would
// wait for blocks that never come, what was running ends at once, and a take
// that got no sound leaves no file. In a plug-in the host decides when it
// processes, and a release there leaves things as they were.
#include "core/CorvaneProcessor.h"
#include "sequencer/LoopRecorder.h"
#include "tests/support/ScopedHome.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// The recorder's side of a block, the test thread standing in for the audio
// thread: commands, then a block of a steady level into a running take.
void playBlock (LoopRecorder& recorder)
{
    juce::AudioBuffer<float> out (2, block);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.25f, block);
    recorder.processCommands (0.0);
    recorder.processTakeBlock (out, block);
}

// A second of a steady level, to listen to.
juce::File writeSound (const juce::File& file)
{
    auto layer = makeLoopLayer();
    layer->sampleRate = rate;
    layer->frames = (int32_t) rate;
    layer->audio.setSize (2, (int) rate);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (layer->audio.getWritePointer (ch), 0.25f, (int) rate);
    EXPECT_TRUE (LoopRecorder::writeLayerToWav (file, *layer));
    return file;
}

int64_t framesOf (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    return reader != nullptr ? reader->lengthInSamples : -1;
}

// The processor the framework's holder of the standalone program makes, or
// a VST3 wrapper's.
std::unique_ptr<CorvaneProcessor> makeProcessor (juce::AudioProcessor::WrapperType wrapper)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<CorvaneProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor->astro.shutdown();
    return processor;
}
} // namespace

// Each start that needs blocks, with no audio running: refused with the
// same words, nothing changed and no file made; once the audio runs, the
// same start goes ahead.
TEST (NoAudio, NothingStartsThatWouldWaitForBlocks)
{
    ScratchFolder scratch ("meridane-no-audio");
    const auto sound = writeSound (scratch / "listen.wav");

    struct Start
    {
        const char* name;
        std::function<bool (LoopRecorder&)> start;
        std::function<bool (LoopRecorder&)> running;
    };
    const Start starts[] {
        { "take", [&] (LoopRecorder& r) { return r.startTakeRecording (scratch / "take.wav", 2, 120.0); },
                  [] (LoopRecorder& r) { return r.takeState.load() != LoopRecorder::takeIdle; } },
        { "bar loop", [] (LoopRecorder& r) { return r.armCapture (0, 3, 1, 120.0, -1, 0, true, false); },
                      [] (LoopRecorder& r) { return r.captureSlot.load() >= 0; } },
        { "free loop", [] (LoopRecorder& r) { return r.armFreeLoop (1, 3, 10.0); },
                       [] (LoopRecorder& r) { return r.captureSlot.load() >= 0 || r.freeCaptureArmed.load(); } },
        { "take playback", [&] (LoopRecorder& r) { return r.playTakeFile (sound, true); },
                           [] (LoopRecorder& r) { return r.takePlayer.isPlaying(); } },
    };

    for (const auto& s : starts)
    {
        LoopRecorder recorder;
        recorder.prepare (rate, block);
        recorder.release();
        ASSERT_FALSE (recorder.audioRunning.load()) << s.name;

        recorder.statusText = "before";
        EXPECT_FALSE (s.start (recorder)) << s.name;
        EXPECT_EQ (recorder.statusText, LoopRecorder::noAudioText) << s.name;
        EXPECT_FALSE (s.running (recorder)) << s.name;
        EXPECT_EQ (recorder.commandQueue.size(), 0) << s.name << ": nothing waits for a block";
        EXPECT_EQ (scratch.files(), 1) << s.name << ": no file made";

        // The device comes back.
        recorder.prepare (rate, block);
        EXPECT_TRUE (s.start (recorder)) << s.name;
        playBlock (recorder);
        EXPECT_TRUE (s.running (recorder)) << s.name;

        recorder.release();
        recorder.performHousekeeping();
        (scratch / "take.wav").deleteFile();
        (scratch / "take.mid").deleteFile();
    }
}

// The device stops while everything runs: the take is stopped where it
// stands and finished with every block it got, the capture and the loops
// stop, take playback stops at once, and the audio counts as not running.
TEST (NoAudio, AudioThatStopsEndsWhatWasRunningAtOnce)
{
    ScratchFolder scratch ("meridane-no-audio");
    LoopRecorder recorder;
    recorder.prepare (rate, block);

    ASSERT_TRUE (recorder.startTakeRecording (scratch / "take.wav", 2, 120.0));
    for (int i = 0; i < 10; ++i)
        playBlock (recorder);
    ASSERT_TRUE (recorder.armCapture (0, 3, 1, 120.0, -1, 0, true, false));
    recorder.transportRunning.store (true);

    recorder.release();
    EXPECT_FALSE (recorder.audioRunning.load());
    EXPECT_EQ (recorder.takeState.load(), LoopRecorder::takeStopped);
    EXPECT_EQ (recorder.captureSlot.load(), -1) << "the capture's command was carried out, then the capture dropped";
    EXPECT_FALSE (recorder.transportRunning.load());

    recorder.performHousekeeping();
    EXPECT_EQ (recorder.takeState.load(), LoopRecorder::takeIdle);
    EXPECT_EQ (recorder.statusText, "Saved take.wav");
    EXPECT_EQ (framesOf (scratch / "take.wav"), 10 * block);

    // A stop asked for while the device goes: the stop is the release's.
    recorder.prepare (rate, block);
    ASSERT_TRUE (recorder.startTakeRecording (scratch / "second.wav", 2, 120.0));
    playBlock (recorder);
    ASSERT_TRUE (recorder.stopTake());
    recorder.release();
    recorder.performHousekeeping();
    EXPECT_EQ (recorder.takeState.load(), LoopRecorder::takeIdle);
    EXPECT_EQ (framesOf (scratch / "second.wav"), block);

    // Take playback: no block will fade it out.
    recorder.prepare (rate, block);
    ASSERT_TRUE (recorder.playTakeFile (scratch / "take.wav", true));
    playBlock (recorder);
    recorder.release();
    EXPECT_FALSE (recorder.takePlayer.isPlaying());
    EXPECT_FALSE (recorder.takePlayer.isActive());
}

// A take that ends before its first block (the device stopped, its rate
// changed, or the program closed right after REC TAKE) holds no sound: it
// leaves neither a WAV nor a MIDI file, and says so.
TEST (NoAudio, ATakeWithoutSoundLeavesNoFile)
{
    struct Ending
    {
        const char* name;
        std::function<void (std::unique_ptr<LoopRecorder>&)> end;
    };
    const Ending endings[] {
        { "the device stopped", [] (std::unique_ptr<LoopRecorder>& r) { r->release(); r->performHousekeeping(); } },
        { "the rate changed", [] (std::unique_ptr<LoopRecorder>& r) { r->prepare (96000.0, block); r->performHousekeeping(); } },
        { "stopped before a block", [] (std::unique_ptr<LoopRecorder>& r) { r->processCommands (0.0); r->stopTake(); r->processCommands (0.0); r->performHousekeeping(); } },
        { "the program closed", [] (std::unique_ptr<LoopRecorder>& r) { r.reset(); } },
    };

    for (const auto& ending : endings)
    {
        ScratchFolder scratch ("meridane-no-audio");
        auto recorder = std::make_unique<LoopRecorder>();
        recorder->prepare (rate, block);
        ASSERT_TRUE (recorder->startTakeRecording (scratch / "take.wav", 2, 120.0)) << ending.name;

        ending.end (recorder);
        EXPECT_EQ (scratch.files(), 0) << ending.name;
        if (recorder != nullptr)
        {
            EXPECT_EQ (recorder->takeState.load(), LoopRecorder::takeIdle) << ending.name;
            EXPECT_EQ (recorder->statusText, LoopRecorder::emptyTakeText) << ending.name;
            EXPECT_FALSE (recorder->lastTakeFile.exists()) << ending.name;
        }
    }
}

// The standalone program's processor: no audio until its device prepares
// it, none again after the device releases it, and the release stops the
// take, the sequencer and the loops. A plug-in's host may release it for a
// while: it counts as running, and what runs is left to its next prepare.
TEST (NoAudio, TheStandaloneProgramsAudioRunsFromPrepareToRelease)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::WrapperType wrapper;
        bool runsBeforePrepare, stopsOnRelease;
    };
    const Case cases[] {
        { "standalone", juce::AudioProcessor::wrapperType_Standalone, false, true },
        { "VST3", juce::AudioProcessor::wrapperType_VST3, true, false },
    };

    for (const auto& c : cases)
    {
        ScopedHome home;
        auto processor = makeProcessor (c.wrapper);
        auto& recorder = processor->recorder;
        EXPECT_EQ (recorder.audioRunning.load(), c.runsBeforePrepare) << c.name;

        processor->prepareToPlay (rate, block);
        EXPECT_TRUE (recorder.audioRunning.load()) << c.name;

        const auto file = recorder.makeTakeFile (home.productFolder(), "Take");
        ASSERT_TRUE (recorder.startTakeRecording (file, processor->getTotalNumOutputChannels(), 120.0)) << c.name;
        processor->sequencer.playing.store (true);
        recorder.transportRunning.store (true);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int i = 0; i < 4; ++i)
            processor->processBlock (buffer, midi);

        processor->releaseResources();
        EXPECT_EQ (recorder.audioRunning.load(), ! c.stopsOnRelease) << c.name;
        EXPECT_EQ (recorder.takeState.load(), c.stopsOnRelease ? LoopRecorder::takeStopped : LoopRecorder::takeRecording) << c.name;
        EXPECT_EQ (processor->sequencer.playing.load(), ! c.stopsOnRelease) << c.name;
        EXPECT_EQ (recorder.transportRunning.load(), ! c.stopsOnRelease) << c.name;

        recorder.performHousekeeping();
        if (c.stopsOnRelease)
        {
            EXPECT_EQ (recorder.statusText, "Saved Take.wav") << c.name;
            EXPECT_EQ (framesOf (file), 4 * block) << c.name;
        }

        // The host comes back: its prepare ends the take, as it always did.
        processor->prepareToPlay (rate, block);
        recorder.performHousekeeping();
        EXPECT_EQ (recorder.takeState.load(), LoopRecorder::takeIdle) << c.name;
        EXPECT_EQ (framesOf (file), 4 * block) << c.name;
        processor->releaseResources();
    }
}
