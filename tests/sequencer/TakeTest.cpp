// Performance takes: the WAV and MIDI files a take leaves, read by other
// programs (python3-soundfile, mido), the status texts of finishing, a writer
// stalled longer and shorter than its queue, the refusals, take playback, and
// a take through the instrument itself.
#include "core/CorvaneProcessor.h"
#include "sequencer/LoopRecorder.h"
#include "sequencer/TakeLoop.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"
#include "tests/support/RunPython.h"
#include "tests/support/ScopedHome.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WriterStall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <thread>

namespace
{
// The test thread plays both sides: the message thread's operations and the
// audio thread's block steps, in the render path's order.
struct TakeRig
{
    explicit TakeRig (double rate = 48000.0, int blockSize = 512) : block (blockSize)
    {
        recorder.prepare (rate, blockSize);
        output.setSize (2, blockSize);
    }

    // One block of the test signal (sample k of the take on the left is
    // signalAt (k), the right its half), with the MIDI given.
    void play (const juce::MidiBuffer& midi = {})
    {
        recorder.processCommands (0.0);
        recorder.captureMidi (midi, 1, block);
        for (int i = 0; i < block; ++i)
        {
            output.setSample (0, i, signalAt (played + i));
            output.setSample (1, i, 0.5f * signalAt (played + i));
        }
        recorder.processTakeBlock (output, block);
        played += block;
    }

    void playBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
            play();
    }

    // Stop, the audio thread's next block, then the panel's housekeeping.
    void finish()
    {
        ASSERT_TRUE (recorder.stopTake());
        play();
        recorder.performHousekeeping();
    }

    // A take of the test signal, count blocks long, saved.
    bool recordTake (const juce::File& file, int count)
    {
        if (! recorder.startTakeRecording (file, 2, 120.0))
            return false;
        playBlocks (count);
        finish();
        return ! ::testing::Test::HasFatalFailure();
    }

    static float signalAt (int64_t k) { return (float) ((k % 2000) - 1000) / 1024.0f; }

    LoopRecorder recorder;
    const int block;
    juce::AudioBuffer<float> output;
    int64_t played = 0;
};

constexpr const char* signalFormula = "((k % 2000) - 1000) / 1024.0";

// soundfile's view of a take: "subtype channels rate frames", then whether
// the samples are the test signal from take sample `offset` on within 2^-23.
juce::String readTake (const juce::File& file, int64_t offset = 0)
{
    return runPython ({ "-c",
        juce::String ("import sys, numpy as np, soundfile as sf\n"
                      "info = sf.info(sys.argv[1])\n"
                      "data, rate = sf.read(sys.argv[1], dtype='float64', always_2d=True)\n"
                      "k = np.arange(len(data)) + int(sys.argv[2])\n"
                      "left = ") + signalFormula + "\n"
        "err = max(np.max(np.abs(data[:, 0] - left)), np.max(np.abs(data[:, 1] - 0.5 * left))) if len(data) else 0.0\n"
        "print(info.subtype, info.channels, rate, info.frames, 'ok' if err <= 2.0 ** -23 else 'err %g' % err)\n",
        file.getFullPathName(), juce::String (offset) });
}

// mido's view of the take's MIDI: the tempo, then "tick type note velocity"
// of every note message.
juce::StringArray readTakeMidi (const juce::File& file)
{
    return juce::StringArray::fromLines (runPython ({ "-c",
        "import sys, mido\n"
        "f = mido.MidiFile(sys.argv[1])\n"
        "tick = 0\n"
        "for m in f.tracks[0]:\n"
        "    tick += m.time\n"
        "    if m.type == 'set_tempo': print('tempo', m.tempo)\n"
        "    if m.type in ('note_on', 'note_off'): print(tick, m.type, m.note, m.velocity)\n",
        file.getFullPathName() }));
}

// A WAV file as a damaged or foreign one may be: the format tag (1 integer,
// 3 float), the channel count and rate fields as given, and 256 frames of
// the samples given (32-bit floats, or 16-bit integers from them). With a
// chunk type, a metadata chunk of 36 bytes follows the audio (a label list's
// begins "adtl"), its length field the claimed one.
void craftedWav (const juce::File& file, int tag, int channelsField, uint32_t rate, std::initializer_list<float> pattern,
                 const char* chunk = nullptr, uint32_t claimed = 36)
{
    const int bits = tag == 3 ? 32 : 16;
    const int channels = channelsField >= 1 && channelsField <= 2 ? channelsField : 2;
    juce::MemoryOutputStream data;
    for (int frame = 0; frame < 256; ++frame)
        for (int ch = 0; ch < channels; ++ch)
        {
            const float x = pattern.begin()[(size_t) (frame * channels + ch) % pattern.size()];
            if (bits == 32)
                data.writeFloat (x);
            else
                data.writeShort ((short) (x * 32767.0f));
        }

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + data.getDataSize()));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) tag);
    out.writeShort ((short) channelsField);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * (uint32_t) (channels * bits / 8)));
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) data.getDataSize());
    out << data.getMemoryBlock();
    if (chunk != nullptr)
    {
        out.write (chunk, 4);
        out.writeInt ((int) claimed);
        char body[36] {};
        if (std::strcmp (chunk, "LIST") == 0)
            std::memcpy (body, "adtl", 4);
        out.write (body, sizeof (body));
    }
    juce::MemoryBlock bytes (out.getData(), out.getDataSize());
    const auto riffLength = (uint32_t) bytes.getSize() - 8;
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (char) (riffLength >> (8 * i));
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

// Plays a block now and then until `played` says the take sounds again, for
// as long as a busy machine may keep the writer thread from reading ahead;
// the pauses grow, so that few blocks go by however long that is. True once
// it sounds.
template <typename Block>
bool playUntilItSoundsAgain (Block&& played)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    for (auto pause = std::chrono::milliseconds (5); std::chrono::steady_clock::now() < giveUp;
         pause = std::min (2 * pause, std::chrono::milliseconds (500)))
    {
        std::this_thread::sleep_for (pause);
        if (played())
            return true;
    }
    return false;
}
} // namespace

//==============================================================================
TEST (Takes, ATakeIsA24BitWavOfEverySampleWithItsMidiBeside)
{
    ScopedHome home;
    TakeRig rig;
    auto& recorder = rig.recorder;

    const auto file = recorder.makeTakeFile (home.productFolder(), "Session - 2026-12-22 03-00-00");
    EXPECT_EQ (file, home.productFolder().getChildFile ("Recordings/Session - 2026-12-22 03-00-00.wav"));
    ASSERT_TRUE (recorder.startTakeRecording (file, 2, 120.0));
    EXPECT_EQ (recorder.statusText, "Recording performance to WAV.");
    EXPECT_EQ (recorder.takeState.load(), LoopRecorder::takeRecording);
    EXPECT_FALSE (file.exists()) << "written beside it until it is finished";

    // A note from 24000 (half a second: tick 960) to 48000.
    for (int b = 0; b < 100; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 46)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 24000 - 46 * 512);
        if (b == 93)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 48000 - 93 * 512);
        if (b == 95)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 0);   // left hanging
        rig.play (midi);
    }
    EXPECT_EQ (recorder.takeSamples.load(), 51200);
    EXPECT_EQ (recorder.takeOverviewIndex.load(), 64) << "one peak every 800 samples";
    EXPECT_NEAR (recorder.takeOverview[10].load(), 1000.0f / 1024.0f, 1.0e-6f);

    rig.finish();
    EXPECT_EQ (recorder.takeState.load(), LoopRecorder::takeIdle);
    EXPECT_EQ (recorder.statusText, "Saved Session - 2026-12-22 03-00-00.wav");
    EXPECT_EQ (recorder.lastTakeFile, file);
    EXPECT_EQ (readTake (file), "PCM_24 2 48000 51200 ok");

    EXPECT_EQ (readTakeMidi (file.withFileExtension (".mid")),
               juce::StringArray ({ "tempo 500000", "960 note_on 60 100", "1920 note_off 60 0",
                                    "1946 note_on 64 90", "2048 note_off 64 0" }))
        << "the hanging note closed at the take's last sample";
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 2);
}

TEST (Takes, AWriterStalledLongerThanItsQueueDropsAudioAndSaysSo)
{
    ScratchFolder scratch ("meridane-takes");
    TakeRig rig;
    auto& recorder = rig.recorder;
    const auto file = scratch / "stalled.wav";

    {
        WriterStall stall (recorder.writerThread);
        ASSERT_TRUE (recorder.startTakeRecording (file, 2, 120.0));

        // 262144 samples of queue: 511 blocks of 512 fit, the 512th does not.
        rig.playBlocks (600);
        EXPECT_TRUE (recorder.takeDroppedAudio.load());
    }
    rig.finish();

    EXPECT_EQ (recorder.statusText, "Saved, but recording dropped audio. Try fewer live effects.");
    EXPECT_EQ (recorder.takeSamples.load(), 600 * 512) << "the take's clock ran on";
    EXPECT_EQ (readTake (file), "PCM_24 2 48000 261632 ok") << "shorter than takeSamples, its start intact";
}

TEST (Takes, AShorterStallDropsNothing)
{
    ScratchFolder scratch ("meridane-takes");
    TakeRig rig;
    auto& recorder = rig.recorder;
    const auto file = scratch / "held.wav";

    {
        WriterStall stall (recorder.writerThread);
        ASSERT_TRUE (recorder.startTakeRecording (file, 2, 120.0));
        rig.playBlocks (500);       // 256000 samples wait in the queue
    }
    rig.finish();

    EXPECT_FALSE (recorder.takeDroppedAudio.load());
    EXPECT_EQ (recorder.statusText, "Saved held.wav");
    EXPECT_EQ (readTake (file), "PCM_24 2 48000 256000 ok");
}

TEST (Takes, FinishingSaysWhatWentWrongInItsOrder)
{
    ScratchFolder scratch ("meridane-takes");

    // The MIDI event limit.
    {
        TakeRig rig;
        const auto file = scratch / "busy.wav";
        ASSERT_TRUE (rig.recorder.startTakeRecording (file, 2, 120.0));
        rig.play();
        const uint8_t note[3] { 0x90, 60, 100 };
        for (int i = 0; i <= MidiEventStore::capacity; ++i)
            rig.recorder.takeMidi->add (0, note, 3, 1);
        rig.finish();
        EXPECT_EQ (rig.recorder.statusText, "Audio saved; MIDI event limit reached.");
        EXPECT_TRUE (file.withFileExtension (".mid").existsAsFile());
    }

    // The MIDI file cannot be written (a folder has its name): it outranks
    // the limit and the dropped audio.
    {
        TakeRig rig;
        const auto file = scratch / "nomidi.wav";
        ASSERT_TRUE (file.withFileExtension (".mid").getChildFile ("x").createDirectory());
        ASSERT_TRUE (rig.recorder.startTakeRecording (file, 2, 120.0));
        rig.play();
        rig.recorder.takeDroppedAudio.store (true);
        rig.finish();
        EXPECT_EQ (rig.recorder.statusText, "Audio saved, but MIDI file could not be written: a folder has its name.");
        EXPECT_EQ (readTake (file), "PCM_24 2 48000 512 ok");
    }

    // The take's own name taken meanwhile by a folder: the recording stays
    // where it was written, complete, and the status names it.
    {
        TakeRig rig;
        const auto file = scratch / "blocked.wav";
        ASSERT_TRUE (rig.recorder.startTakeRecording (file, 2, 120.0));
        rig.playBlocks (10);
        ASSERT_TRUE (file.getChildFile ("x").createDirectory());
        rig.finish();
        EXPECT_EQ (rig.recorder.statusText, "Could not save the recording under its name; it is kept as blocked (recording).wav.");
        EXPECT_EQ (rig.recorder.lastTakeFile, scratch / "blocked (recording).wav");
        EXPECT_EQ (readTake (scratch / "blocked (recording).wav"), "PCM_24 2 48000 5120 ok");
        EXPECT_TRUE ((scratch / "blocked (recording).mid").existsAsFile());
    }
}

TEST (Takes, StartingAndStoppingAreRefusedWhenTheyCannotBeDone)
{
    ScratchFolder scratch ("meridane-takes");
    TakeRig rig;
    auto& recorder = rig.recorder;

    EXPECT_FALSE (recorder.stopTake()) << "no take";

    // Nowhere to write: no documents folder, a missing folder, the root.
    ASSERT_TRUE (recorder.makeTakeFile (juce::File(), "Session") == juce::File());
    EXPECT_EQ (recorder.statusText, "Could not create the Recordings folder.");
    for (const auto& nowhere : { juce::File(), (scratch / "gone").getChildFile ("a.wav"), juce::File ("/meridane-take.wav") })
    {
        recorder.statusText.clear();
        EXPECT_FALSE (recorder.startTakeRecording (nowhere, 2, 120.0));
        EXPECT_EQ (recorder.statusText, "Could not create recording.");
    }
    EXPECT_FALSE (juce::File ("/meridane-take.wav").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("meridane-take.wav").exists());

    EXPECT_FALSE (recorder.startTakeRecording (scratch / "a.wav", 0, 120.0));
    EXPECT_EQ (recorder.statusText, "Could not create WAV writer.");
    EXPECT_EQ (scratch.files(), 0) << "nothing left behind";

    // No audio running to take the command: nothing starts, nothing is left.
    RecorderCommand seek;
    while (recorder.commandQueue.push (seek)) {}
    EXPECT_FALSE (recorder.startTakeRecording (scratch / "a.wav", 2, 120.0));
    EXPECT_EQ (recorder.statusText, "Please wait for audio to resume.");
    EXPECT_EQ (recorder.takeState.load(), LoopRecorder::takeIdle);
    EXPECT_EQ (scratch.files(), 0);
    recorder.processCommands (0.0);

    // A second start while one runs, and while one is being stopped.
    ASSERT_TRUE (recorder.startTakeRecording (scratch / "a.wav", 2, 120.0));
    rig.play();
    recorder.statusText = "running";
    EXPECT_FALSE (recorder.startTakeRecording (scratch / "b.wav", 2, 120.0));
    EXPECT_TRUE (recorder.stopTake());
    EXPECT_EQ (recorder.takeState.load(), LoopRecorder::takeStopRequested);
    EXPECT_TRUE (recorder.stopTake()) << "a stop already under way";
    EXPECT_FALSE (recorder.startTakeRecording (scratch / "b.wav", 2, 120.0));
    EXPECT_EQ (recorder.statusText, "running") << "nothing changed";
    EXPECT_FALSE ((scratch / "b (recording).wav").exists());

    // Once the audio thread has stopped it, the next start finishes it first.
    rig.play();
    EXPECT_EQ (recorder.takeState.load(), LoopRecorder::takeStopped);
    ASSERT_TRUE (recorder.startTakeRecording (scratch / "b.wav", 2, 120.0));
    EXPECT_TRUE ((scratch / "a.wav").existsAsFile());
    rig.finish();
}

//==============================================================================
TEST (Takes, PlayingATakeReplacesTheSoundAndGoesOnFromWhereItStands)
{
    ScratchFolder scratch ("meridane-takes");
    TakeRig rig;
    auto& recorder = rig.recorder;
    const auto file = scratch / "listen.wav";
    ASSERT_TRUE (recorder.startTakeRecording (file, 2, 120.0));
    rig.playBlocks (40);                    // 20480 samples

    EXPECT_FALSE (recorder.playTakeFile (file, true));
    EXPECT_EQ (recorder.statusText, "Stop recording before playback.");
    rig.finish();

    recorder.transportRunning.store (true);
    ASSERT_TRUE (recorder.playTakeFile (file, true));
    EXPECT_EQ (recorder.statusText, "Listening: listen.wav");
    EXPECT_FALSE (recorder.transportRunning.load()) << "the loops stop";
    EXPECT_TRUE (recorder.takePlayer.isPlaying());

    // The first blocks were read ahead when the player started: the output
    // is the take, whatever the instrument played.
    juce::AudioBuffer<float> out (2, 512);
    float largestError = 0.0f;
    for (int b = 0; b < 16; ++b)
    {
        out.clear();
        out.setSample (0, 0, 5.0f);
        recorder.processTakeBlock (out, 512);
        for (int i = 0; i < 512; ++i)
            largestError = std::max (largestError, std::abs (out.getSample (0, i) - TakeRig::signalAt (b * 512 + i)));
    }
    EXPECT_LT (largestError, 1.0e-3f);
    EXPECT_NEAR (recorder.takePlaybackSeconds(), 16 * 512 / 48000.0, 1.0e-3);

    // Stopped and played again: on from where it stood; once at its end,
    // from the start.
    recorder.takePlayer.stop();
    ASSERT_TRUE (recorder.playTakeFile (file, true));
    EXPECT_NEAR (recorder.takePlaybackSeconds(), 16 * 512 / 48000.0, 1.0e-3);
    for (int b = 0; b < 30; ++b)
        recorder.processTakeBlock (out, 512);
    EXPECT_FALSE (recorder.takePlayer.isPlaying()) << "it ends by itself";
    ASSERT_TRUE (recorder.playTakeFile (file, false));
    EXPECT_EQ (recorder.takePlaybackSeconds(), 0.0);
    EXPECT_FALSE (recorder.takePlayer.isPlaying()) << "loaded, not started";

    // Another file: no position for the last take; a file no reader takes.
    const auto other = scratch / "other.wav";
    ASSERT_TRUE (file.copyFileTo (other));
    ASSERT_TRUE (recorder.playTakeFile (other, true));
    recorder.lastTakeFile = file;
    EXPECT_EQ (recorder.takePlaybackSeconds(), 0.0);
    recorder.statusText = "before";
    const auto text = scratch / "notes.wav";
    ASSERT_TRUE (text.replaceWithText ("no sound"));
    EXPECT_FALSE (recorder.playTakeFile (text, true));
    EXPECT_EQ (recorder.statusText, "notes.wav is not a readable take.") << "a file it cannot play is named";

    // A new take stops the player.
    ASSERT_TRUE (recorder.startTakeRecording (scratch / "next.wav", 2, 120.0));
    EXPECT_FALSE (recorder.takePlayer.isPlaying());
    rig.finish();
}

// A file the user picks to listen to, or places into a loop slot, as a
// damaged or foreign file may be: samples that are no number play and loop
// as silence, those beyond full scale at full scale, and a header no device
// could play is refused by both.
TEST (Takes, DamagedFilesPlayAndLoopAsFiniteSoundOrAreRefused)
{
    ScratchFolder scratch ("meridane-takes");
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* what;
        int tag, channels;
        uint32_t rate;
        std::initializer_list<float> samples;
        bool plays;
        const char* chunk = nullptr;
        uint32_t claimed = 36;
    };
    const Case cases[] {
        { "floats that are no number", 3, 2, 48000, { 0.5f, nan, -inf, inf, -0.5f, nan }, true },
        { "a mono file of floats that are no number", 3, 1, 44100, { nan, 0.25f, inf }, true },
        { "floats next to the largest there is", 3, 2, 44100, { 3.0e38f, -3.0e38f, 0.5f, -3.0e38f }, true },
        { "a rate of two gigahertz", 1, 2, 2130706432u, { 0.5f, -0.5f }, false },
        { "a rate of 4 kHz", 1, 2, 4000, { 0.5f, -0.5f }, false },
        { "a channel count of 32768", 1, 32768, 48000, { 0.5f, -0.5f }, false },
        { "a channel count of 65535", 1, 65535, 48000, { 0.5f, -0.5f }, false },
        { "a sampler chunk of its own length", 1, 2, 48000, { 0.5f, -0.5f }, true, "smpl" },
        { "a sampler chunk that claims a gigabyte", 1, 2, 48000, { 0.5f, -0.5f }, false, "smpl", 0x40000000u },
        { "a cue chunk that claims more than the file holds", 1, 2, 48000, { 0.5f, -0.5f }, false, "cue ", 4096 },
        { "a label list that claims more than the file holds", 1, 2, 48000, { 0.5f, -0.5f }, false, "LIST", 4096 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TakeRig rig;
        auto& recorder = rig.recorder;
        const auto file = scratch.folder.getChildFile (juce::String (c.what).replaceCharacter (' ', '-') + ".wav");
        craftedWav (file, c.tag, c.channels, c.rate, c.samples, c.chunk, c.claimed);

        recorder.statusText = "before";
        ASSERT_EQ (recorder.playTakeFile (file, true), c.plays);
        const auto loop = makeTakeLoop (file, 1, 120.0, recorder);
        ASSERT_EQ (loop != nullptr, c.plays);
        if (! c.plays)
        {
            EXPECT_EQ (recorder.statusText, file.getFileName() + " is not a readable take.");
            continue;
        }

        juce::AudioBuffer<float> out (2, 512);
        float loudest = 0.0f;
        for (int b = 0; b < 4; ++b)
        {
            out.clear();
            recorder.processTakeBlock (out, 512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (ch, i)) && std::abs (out.getSample (ch, i)) < 1.5f)
                        << "played, block " << b << " sample " << i << ": " << out.getSample (ch, i);
            loudest = std::max (loudest, out.getMagnitude (0, 0, 512));
        }
        EXPECT_GT (loudest, 0.0f) << "the finite samples play";

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < loop->audio.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (loop->audio.getSample (ch, i)) && std::abs (loop->audio.getSample (ch, i)) <= 1.0f)
                    << "in the loop, sample " << i;
        EXPECT_GT (loop->audio.getMagnitude (0, 0, 256), 0.0f);
    }
}

// The loop panel stops the player while the audio runs: the audio thread's
// next block fades the take out over 256 samples, and the stop returns with
// it; the blocks after it are the instrument's again.
TEST (Takes, AStopWhileTheAudioRunsFadesTheTakeOutWithTheNextBlock)
{
    ScratchFolder scratch ("meridane-takes");
    TakeRig rig;
    auto& recorder = rig.recorder;
    const auto file = scratch / "stopped.wav";
    ASSERT_TRUE (rig.recordTake (file, 200));
    ASSERT_TRUE (recorder.playTakeFile (file, true));

    juce::AudioBuffer<float> out (2, 512);
    const auto instrumentBlock = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.25f, 512);
        recorder.processTakeBlock (out, 512);
    };
    for (int b = 0; b < 4; ++b)
        instrumentBlock();

    std::atomic<bool> stopped { false };
    std::thread panel ([&]
    {
        recorder.stopTakePlayer();
        stopped.store (true);
    });

    // Once the stop has begun, the audio thread's blocks while it waits: one
    // of them is the take fading out, silent after its first 256 samples.
    while (recorder.takePlayer.isPlaying())
        std::this_thread::yield();
    int fading = 0;
    while (! stopped.load())
    {
        instrumentBlock();
        fading += out.getMagnitude (0, 0, 256) > 0.0f && out.getMagnitude (0, 256, 256) == 0.0f ? 1 : 0;
    }
    panel.join();

    EXPECT_EQ (fading, 1);
    EXPECT_FALSE (recorder.takePlayer.isPlaying());
    instrumentBlock();
    EXPECT_EQ (out.getSample (0, 0), 0.25f) << "the instrument is heard again";
    EXPECT_EQ (out.getSample (1, 511), 0.25f);
}

// Take playback on the audio thread only reads memory: starting, playing,
// a move of the position, the fade of a stop and the end of the file take no
// lock and no memory.
TEST (Takes, PlayingATakeTakesNoLockAndNoMemoryOnTheAudioThread)
{
    ScratchFolder scratch ("meridane-takes");
    TakeRig rig;
    auto& recorder = rig.recorder;
    const auto file = scratch / "quiet.wav";
    ASSERT_TRUE (rig.recordTake (file, 100));
    ASSERT_TRUE (recorder.playTakeFile (file, true));

    juce::AudioBuffer<float> out (2, 512);
    long locks = 0, tryLocks = 0, heapCalls = 0;
    const auto block = [&]
    {
        ScopedAllocationCount heap;
        ScopedLockCount lockCount;
        recorder.processTakeBlock (out, 512);
        heapCalls += heap.allocations() + heap.releases();
        locks += lockCount.locks();
        tryLocks += lockCount.tryLocks();
    };

    for (int b = 0; b < 20; ++b)
        block();
    recorder.takePlayer.setPosition (0.5);
    for (int b = 0; b < 20; ++b)
        block();

    std::atomic<bool> stopped { false };
    std::thread panel ([&] { recorder.stopTakePlayer(); stopped.store (true); });
    while (! stopped.load())
        block();
    panel.join();

    ASSERT_TRUE (recorder.playTakeFile (file, true));
    for (int b = 0; b < 200 && recorder.takePlayer.isPlaying(); ++b)
        block();
    EXPECT_FALSE (recorder.takePlayer.isPlaying()) << "played to its end";

    EXPECT_EQ (heapCalls, 0);
    if (LockCounter::available())
    {
        EXPECT_EQ (locks, 0);
        EXPECT_EQ (tryLocks, 0);
    }
}

// A disk that stops answering holds the writer thread, not the audio thread:
// the blocks go on, silent once the read-ahead is played; when the writer
// is free again, the take goes on from where the playing stands.
TEST (Takes, AStalledDiskSilencesTakePlaybackUntilItAnswersAndThenItGoesOnWhereItStands)
{
    ScratchFolder scratch ("meridane-takes");
    TakeRig rig;
    auto& recorder = rig.recorder;
    const auto file = scratch / "stall.wav";
    ASSERT_TRUE (rig.recordTake (file, 400));
    ASSERT_TRUE (recorder.playTakeFile (file, true));

    juce::AudioBuffer<float> out (2, 512);
    int64_t played = 0;
    const auto block = [&]
    {
        out.clear();
        recorder.processTakeBlock (out, 512);
        played += 512;
    };

    auto stall = std::make_unique<WriterStall> (recorder.writerThread);
    int silent = 0;
    for (int b = 0; b < 100; ++b)
    {
        block();
        silent += out.getMagnitude (0, 512) == 0.0f ? 1 : 0;
    }
    EXPECT_GE (silent, 30) << "the read-ahead played, the blocks went on";
    EXPECT_NEAR (recorder.takePlaybackSeconds(), 100 * 512 / 48000.0, 1.0e-3) << "the position went on with them";

    stall.reset();
    int64_t at = 0;
    const bool resumed = playUntilItSoundsAgain ([&]
    {
        at = played;
        block();
        return out.getMagnitude (0, 0, 512) > 0.0f && std::abs (out.getSample (0, 0)) > 0.0f;
    });
    ASSERT_TRUE (resumed) << "the take never played again";
    float largestError = 0.0f;
    for (int i = 0; i < 512; ++i)
        largestError = std::max (largestError, std::abs (out.getSample (0, i) - TakeRig::signalAt (at + i)));
    EXPECT_LT (largestError, 1.0e-3f) << "on from where the playing stands";
}

// A read that hangs inside the disk (the reader stuck in the middle of its
// read, as a file on a sleeping or unplugged drive leaves it) holds the writer
// thread only: the audio thread's blocks go on, silent once the read-ahead is
// played, and the take plays again when the read comes back.
TEST (Takes, AReadThatHangsInTheDiskNeverHoldsTheAudioThread)
{
    struct HangingSource : juce::PositionableAudioSource
    {
        void prepareToPlay (int, double) override {}
        void releaseResources() override {}
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            if (hang.load())
            {
                inside.signal();
                answer.wait();
            }
            for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
                for (int i = 0; i < info.numSamples; ++i)
                    info.buffer->setSample (ch, info.startSample + i, 0.5f);
            position += info.numSamples;
        }
        void setNextReadPosition (juce::int64 p) override { position = p; }
        juce::int64 getNextReadPosition() const override { return position; }
        juce::int64 getTotalLength() const override { return 48000 * 600; }
        bool isLooping() const override { return false; }

        std::atomic<bool> hang { false };
        juce::WaitableEvent inside { true }, answer { true };
        juce::int64 position = 0;
    };

    juce::TimeSliceThread reader ("take reader");
    reader.startThread();
    HangingSource disk;
    TakePlayer player;
    player.prepareToPlay (512, 48000.0);
    player.setSource (&disk, 0, &reader, 48000.0);
    player.start();

    juce::AudioBuffer<float> out (2, 512);
    const auto block = [&]
    {
        juce::AudioSourceChannelInfo info (&out, 0, 512);
        player.getNextAudioBlock (info);
        return out.getMagnitude (0, 0, 512);
    };
    EXPECT_GT (block(), 0.4f);

    disk.hang.store (true);
    ASSERT_TRUE (disk.inside.wait (10000)) << "the reader went into the disk";

    // Should a block wait for the reader, the disk answers after 20 s and
    // says so, so that the test ends either way.
    std::atomic<bool> blocksDone { false }, answeredForTheBlocks { false };
    std::thread watchdog ([&]
    {
        for (int ms = 0; ms < 20000 && ! blocksDone.load(); ms += 10)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        answeredForTheBlocks.store (! blocksDone.load());
        disk.hang.store (false);
        disk.answer.signal();
    });

    const auto standing = player.getNextReadPosition();
    int silent = 0;
    for (int b = 0; b < 400; ++b)
        silent += block() == 0.0f ? 1 : 0;
    blocksDone.store (true);
    const auto after = player.getNextReadPosition();
    watchdog.join();

    EXPECT_FALSE (answeredForTheBlocks.load()) << "the blocks waited for the disk";
    EXPECT_GE (silent, 300) << "the read-ahead played, then silence";
    EXPECT_EQ (after - standing, 400 * 512) << "the position went on with the blocks";

    EXPECT_TRUE (playUntilItSoundsAgain ([&] { return block() > 0.4f; })) << "plays again once the disk answers";
    player.setSource (nullptr, 0, nullptr, 0.0);
    reader.stopThread (2000);
}

// A file at another rate than the device's plays as the framework's
// transport source plays it: its resampler, sample for sample.
TEST (Takes, ATakeAtAnotherRatePlaysAsTheFrameworksTransportPlaysIt)
{
    ScratchFolder scratch ("meridane-takes");
    const auto file = scratch / "other-rate.wav";
    {
        TakeRig rig (44100.0);
        ASSERT_TRUE (rig.recordTake (file, 100));
    }

    TakeRig rig (48000.0);
    ASSERT_TRUE (rig.recorder.playTakeFile (file, true));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::AudioFormatReaderSource source (formats.createReaderFor (file), true);
    juce::AudioTransportSource transport;
    transport.prepareToPlay (512, 48000.0);
    transport.setSource (&source, 0, nullptr, 44100.0);
    transport.start();

    // The first 0.2 s, which the player reads ahead before it plays.
    juce::AudioBuffer<float> ours (2, 512), theirs (2, 512);
    for (int b = 0; b < 18; ++b)
    {
        ours.clear();
        rig.recorder.processTakeBlock (ours, 512);
        juce::AudioSourceChannelInfo info (&theirs, 0, 512);
        transport.getNextAudioBlock (info);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (ours.getSample (ch, i), theirs.getSample (ch, i)) << "block " << b << ", channel " << ch << ", sample " << i;
    }
    transport.setSource (nullptr);
}

//==============================================================================
TEST (Takes, TheInstrumentRecordsWhatItPlays)
{
    ScopedHome home;
    auto processor = std::make_unique<CorvaneProcessor>();
    processor->astro.shutdown();
    processor->prepareToPlay (44100.0, 441);
    auto& recorder = processor->recorder;

    const auto file = recorder.makeTakeFile (home.productFolder(), "Played");
    ASSERT_TRUE (recorder.startTakeRecording (file, processor->getTotalNumOutputChannels(), 100.0));

    juce::AudioBuffer<float> buffer (2, 441);
    juce::AudioBuffer<float> heard (2, 441 * 200);
    for (int b = 0; b < 200; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 10)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 110), 0);    // 0.1 s: tick 160 at 100 bpm
        if (b == 120)
            midi.addEvent (juce::MidiMessage::noteOff (1, 57), 0);
        buffer.clear();
        processor->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            heard.copyFrom (ch, b * 441, buffer, ch, 0, 441);
    }
    ASSERT_TRUE (recorder.stopTake());
    juce::MidiBuffer none;
    buffer.clear();
    processor->processBlock (buffer, none);
    recorder.performHousekeeping();

    EXPECT_EQ (recorder.statusText, "Saved Played.wav");
    EXPECT_GT (heard.getMagnitude (0, 441 * 20, 441 * 100), 0.01f) << "the note sounded";

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 441 * 200);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    juce::AudioBuffer<float> written (2, 441 * 200);
    reader->read (&written, 0, 441 * 200, 0, true, true);
    float largestError = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 441 * 200; ++i)
            largestError = std::max (largestError, std::abs (written.getSample (ch, i) - heard.getSample (ch, i)));
    EXPECT_LE (largestError, 1.0f / 8388608.0f) << "the file is what was heard";

    const auto notes = readTakeMidi (file.withFileExtension (".mid"));
    ASSERT_GE (notes.size(), 3);
    EXPECT_EQ (notes[0], "tempo 600000");
    EXPECT_EQ (notes[1], "160 note_on 57 110");
}
