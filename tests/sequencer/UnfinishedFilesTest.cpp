// What a program that dies leaves and what the next start makes of it: a
// take kept readable while it records, takes left under their temporary
// names finished (or left alone while another program still records them),
// and the folders of session saves that never finished removed, never a
// finished session.
#include "sequencer/FileLock.h"
#include "sequencer/LoopRecorder.h"
#include "sequencer/SessionFolder.h"
#include "sequencer/TakeRecovery.h"
#include "sequencer/WavRepair.h"
#include "tests/support/RunPython.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WriterStall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{
float signalAt (int64_t k) { return (float) ((k % 2000) - 1000) / 1024.0f; }

// A finished layer of the test signal written as a take would be.
juce::File writeWav (const juce::File& file, int frames)
{
    auto layer = makeLoopLayer();
    layer->sampleRate = 48000.0;
    layer->frames = frames;
    layer->audio.setSize (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        layer->audio.setSample (0, i, signalAt (i));
        layer->audio.setSample (1, i, 0.5f * signalAt (i));
    }
    EXPECT_TRUE (LoopRecorder::writeLayerToWav (file, *layer));
    return file;
}

// The header sizes a writer that never came back to them leaves (0), and
// extra bytes of a part frame at the end.
void breakHeader (const juce::File& file, int extraBytes)
{
    const auto layout = WavRepair::read (file);
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    out.setPosition (4);
    out.writeInt (0);
    out.setPosition (layout.dataStart - 4);
    out.writeInt (0);
    out.setPosition (out.getFile().getSize());
    for (int i = 0; i < extraBytes; ++i)
        out.writeByte (7);
}

juce::String soundfileFrames (const juce::File& file)
{
    return runPython ({ "-c", "import sys, soundfile as sf\nprint(sf.info(sys.argv[1]).frames)", file.getFullPathName() });
}
} // namespace

TEST (UnfinishedTakes, TheirNamesAreTheTemporaryOnesOfTakes)
{
    const juce::File folder ("/tmp/Recordings");
    const std::pair<const char*, const char*> cases[] {
        { "Night - 2026 (recording).wav", "Night - 2026" },
        { "Night - 2026 (recording) (2).wav", "Night - 2026" },
        { "Night - 2026 (recording) (12).wav", "Night - 2026" },
        { "Night - 2026.wav", nullptr },
        { "Night - 2026 (recording).mid", nullptr },
        { "Night - 2026 (recording) (x).wav", nullptr },
        { "Night - 2026 (recording) ().wav", nullptr },
        { " (recording).wav", nullptr },
        { "Night (recording) again.wav", nullptr },
    };
    for (const auto& [name, base] : cases)
    {
        juce::String found;
        EXPECT_EQ (TakeRecovery::isUnfinishedTake (folder.getChildFile (name), &found), base != nullptr) << name;
        if (base != nullptr)
        {
            EXPECT_EQ (found, base) << name;
        }
    }
}

TEST (UnfinishedTakes, AreFinishedUnderTheirNamesWithHeadersThatMatchWhatTheyHold)
{
    ScratchFolder recordings ("meridane-recordings");

    // Killed mid-take with a part frame at its end, and its MIDI beside it.
    const auto killed = writeWav (recordings / "Night - 2026 (recording).wav", 4800);
    breakHeader (killed, 4);
    ASSERT_TRUE (killed.withFileExtension (".mid").replaceWithText ("kept MIDI"));

    // Its finished name taken meanwhile: the next free one.
    const auto second = writeWav (recordings / "Dawn (recording).wav", 2400);
    breakHeader (second, 0);
    ASSERT_TRUE ((recordings / "Dawn.wav").replaceWithText ("another take"));

    // Still recorded by another instance: its lock keeps it as it is.
    const auto live = writeWav (recordings / "Live (recording).wav", 960);
    breakHeader (live, 0);
    const auto liveBytes = live.loadFileAsString();
    FileLock liveLock (live);
    ASSERT_TRUE (liveLock.isHeld());

    // Killed before its first block: a header, no sound, and its MIDI so far.
    {
        juce::WavAudioFormat wav;
        auto* stream = new juce::FileOutputStream (recordings / "Silent (recording).wav");
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
    }
    ASSERT_TRUE ((recordings / "Silent (recording).mid").replaceWithText ("no notes"));

    // Made but nothing reached it yet (a take starting), and a finished take.
    ASSERT_TRUE ((recordings / "Empty (recording).wav").create());
    const auto finished = writeWav (recordings / "Done.wav", 480);
    const auto finishedBytes = finished.loadFileAsString();

    const auto recovered = TakeRecovery::finishInterruptedTakes (recordings.folder);
    ASSERT_EQ (recovered.size(), 2u);
    EXPECT_EQ (recovered[0].file, recordings / "Dawn (2).wav");
    EXPECT_EQ (recovered[0].frames, 2400);
    EXPECT_FALSE (recovered[0].withMidi);
    EXPECT_EQ (recovered[1].file, recordings / "Night - 2026.wav");
    EXPECT_EQ (recovered[1].frames, 4800);
    EXPECT_DOUBLE_EQ (recovered[1].seconds, 0.1);
    EXPECT_TRUE (recovered[1].withMidi);

    EXPECT_EQ ((recordings / "Night - 2026.mid").loadFileAsString(), "kept MIDI");
    EXPECT_FALSE (killed.exists());
    EXPECT_EQ (soundfileFrames (recordings / "Night - 2026.wav"), "4800");
    const auto layout = WavRepair::read (recordings / "Night - 2026.wav");
    EXPECT_EQ (layout.claimedBytes, layout.heldBytes()) << "the part frame is gone";
    EXPECT_EQ (soundfileFrames (recordings / "Dawn (2).wav"), "2400");
    EXPECT_EQ ((recordings / "Dawn.wav").loadFileAsString(), "another take");

    EXPECT_EQ (live.loadFileAsString(), liveBytes);
    EXPECT_FALSE ((recordings / "Silent (recording).wav").exists()) << "a take without sound is no take";
    EXPECT_FALSE ((recordings / "Silent (recording).mid").exists());
    EXPECT_FALSE ((recordings / "Silent.wav").exists());
    EXPECT_TRUE ((recordings / "Empty (recording).wav").existsAsFile());
    EXPECT_EQ (finished.loadFileAsString(), finishedBytes);

    EXPECT_EQ (TakeRecovery::statusText (recovered), "Recovered 2 unfinished takes; the last is Night - 2026.wav (0.1 s).");
    EXPECT_EQ (TakeRecovery::statusText ({ recovered[1] }), "Recovered an unfinished take: Night - 2026.wav (0.1 s).");
    EXPECT_EQ (TakeRecovery::statusText ({}), "");

    // The other instance lets go (it died too): the next start finishes it.
    liveLock.release();
    const auto later = TakeRecovery::finishInterruptedTakes (recordings.folder);
    ASSERT_EQ (later.size(), 1u);
    EXPECT_EQ (later[0].file, recordings / "Live.wav");
    EXPECT_TRUE (TakeRecovery::finishInterruptedTakes (recordings.folder).empty());
}

// While a take records, its header is brought up to date once a second and
// its MIDI so far kept beside it, readable by other programs as they stand;
// finishing the take puts both in place.
TEST (UnfinishedTakes, ATakeIsKeptReadableWhileItRecords)
{
    ScratchFolder recordings ("meridane-recordings");
    LoopRecorder recorder;
    recorder.prepare (48000.0, 512);
    const auto file = recordings / "Kept.wav";
    ASSERT_TRUE (recorder.startTakeRecording (file, 2, 120.0));
    const auto temporary = recordings / "Kept (recording).wav";

    juce::AudioBuffer<float> output (2, 512);
    int64_t played = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (recorder.takeKeeper->rounds() < 2 && std::chrono::steady_clock::now() < giveUp)
    {
        juce::MidiBuffer midi;
        if (played == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90), 0);
        recorder.processCommands (0.0);
        recorder.captureMidi (midi, 1, 512);
        for (int i = 0; i < 512; ++i)
        {
            output.setSample (0, i, signalAt (played + i));
            output.setSample (1, i, 0.5f * signalAt (played + i));
        }
        recorder.processTakeBlock (output, 512);
        played += 512;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    ASSERT_GE (recorder.takeKeeper->rounds(), 2);

    // As it stands (the writer thread held meanwhile, so that nothing moves):
    // the header counts whole frames the file holds; the MIDI holds the
    // note, ended at the take's length then.
    auto stall = std::make_unique<WriterStall> (recorder.writerThread);
    const auto layout = WavRepair::read (temporary);
    ASSERT_TRUE (layout.valid);
    EXPECT_GT (layout.claimedBytes, 0);
    EXPECT_LE (layout.claimedBytes, layout.heldBytes());
    EXPECT_EQ (layout.claimedBytes % 6, 0);
    EXPECT_EQ (soundfileFrames (temporary), juce::String (layout.claimedBytes / 6));
    MidiEventStore kept;
    ASSERT_TRUE (kept.readMidiFile (temporary.withFileExtension (".mid"), 48000.0));
    ASSERT_GE (kept.size(), 2);
    EXPECT_EQ (kept[0].data[0], 0x90);
    EXPECT_EQ ((kept[1].data[0] & 0xF0), 0x80) << "the held note ends where the take stood";
    stall.reset();

    ASSERT_TRUE (recorder.stopTake());
    recorder.processCommands (0.0);
    recorder.processTakeBlock (output, 512);
    recorder.performHousekeeping();
    EXPECT_EQ (recorder.statusText, "Saved Kept.wav");
    EXPECT_EQ (soundfileFrames (file), juce::String (played));
    EXPECT_TRUE (file.withFileExtension (".mid").existsAsFile());
    EXPECT_FALSE (temporary.exists());
    EXPECT_FALSE (temporary.withFileExtension (".mid").exists());
}

// A take in progress holds its file's lock: the finishing of another start
// leaves it alone.
TEST (UnfinishedTakes, ATakeBeingRecordedIsNotTakenForAnUnfinishedOne)
{
    ScratchFolder recordings ("meridane-recordings");
    LoopRecorder recorder;
    recorder.prepare (48000.0, 512);
    ASSERT_TRUE (recorder.startTakeRecording (recordings / "Now.wav", 2, 120.0));
    juce::AudioBuffer<float> output (2, 512);
    output.clear();
    for (int b = 0; b < 200; ++b)
    {
        recorder.processCommands (0.0);
        recorder.processTakeBlock (output, 512);
    }
    // What has reached the disk so far, header and all.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while ((recordings / "Now (recording).wav").getSize() < 65536 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_GE ((recordings / "Now (recording).wav").getSize(), 65536) << "the writer never wrote the take's first blocks";

    EXPECT_TRUE (TakeRecovery::finishInterruptedTakes (recordings.folder).empty());
    EXPECT_TRUE ((recordings / "Now (recording).wav").existsAsFile());

    ASSERT_TRUE (recorder.stopTake());
    recorder.processCommands (0.0);
    recorder.processTakeBlock (output, 512);
    recorder.performHousekeeping();
    EXPECT_EQ (recorder.statusText, "Saved Now.wav");
}

TEST (SessionLeftovers, SavesThatNeverFinishedAreRemovedAtTheNextSaveAndNothingElse)
{
    ScratchFolder sessions ("meridane-sessions");
    LoopRecorder recorder;
    recorder.prepare (48000.0, 512);
    SessionFolder::Settings settings;
    settings.patch.append ("patch", 5);

    juce::File finished;
    ASSERT_EQ (SessionFolder::save (sessions.folder, "Kept - 2026", recorder, settings, &finished), SessionFolder::savedText);

    // Three saves killed half-way, one save in progress elsewhere (its lock
    // held), and a file and a session whose names only look alike.
    for (const char* name : { ".saving-1", ".saving-2", ".saving-3" })
    {
        ASSERT_TRUE ((sessions / name).getChildFile ("loop-1.wav").create());
        ASSERT_TRUE ((sessions / name).getChildFile ("loop-2.wav").create());
    }
    ASSERT_TRUE ((sessions / ".saving-busy").createDirectory());
    FileLock busy (sessions / ".saving-busy");
    ASSERT_TRUE (busy.isHeld());
    ASSERT_TRUE ((sessions / ".saving-file").replaceWithText ("a file"));
    ASSERT_TRUE ((sessions / "x.saving-4").createDirectory());

    ASSERT_EQ (SessionFolder::save (sessions.folder, "Next - 2026", recorder, settings), SessionFolder::savedText);

    juce::StringArray left;
    for (const auto& f : sessions.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        left.add (f.getFileName());
    left.sort (false);
    EXPECT_EQ (left.joinIntoString ("|"), ".saving-busy|.saving-file|Kept - 2026|Next - 2026|x.saving-4");
    EXPECT_TRUE (SessionFolder::read (finished).contents.has_value());

    // The other save ends without finishing: the next pass removes it.
    busy.release();
    EXPECT_EQ (SessionFolder::removeLeftovers (sessions.folder), 1);
    EXPECT_FALSE ((sessions / ".saving-busy").exists());
    EXPECT_EQ (SessionFolder::removeLeftovers (sessions.folder), 0);
}
