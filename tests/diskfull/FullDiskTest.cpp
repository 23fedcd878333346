// Every kind of file the instrument writes for the user, written on a real
// filesystem of one megabyte at many levels of free space, each time over
// (or beside) an earlier file of its kind. A write reported as done left the
// whole file, byte for byte as on a disk with room; a write that failed left
// the earlier file as it was, said that the disk is full, and left no
// temporary behind. A take the disk cut short keeps what reached it, under a
// header that matches.
#include "core/CorvaneProcessor.h"
#include "editor/PatchFile.h"
#include "sequencer/LoopRecorder.h"
#include "sequencer/PatternFile.h"
#include "sequencer/SessionFolder.h"
#include "sequencer/StagedFile.h"
#include "sequencer/WavRepair.h"
#include "tests/diskfull/SmallFilesystem.h"
#include "tests/sequencer/RecorderDriver.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "views/SkyPresetStore.h"
#include "world/AstroState.h"

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <iostream>
#include <map>

namespace
{
constexpr const char* diskFull = "the disk is full";

// Where the instrument's folders are, on whichever disk.
struct Home
{
    explicit Home (const juce::File& rootToUse) : root (rootToUse) {}

    juce::File product() const { return root.getChildFile ("Documents/Meridane"); }
    juce::File in (const char* folder) const
    {
        const auto f = product().getChildFile (folder);
        f.createDirectory();
        return f;
    }

    const juce::File root;
    ScopedEnv home { "HOME", root.getFullPathName().toRawUTF8() };
    ScopedEnv config { "XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8() };
};

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// A layer of a ramp with 1500 notes (a MIDI file of about 7 KB): the loops of
// a session, the layer WAV, the MIDI export.
std::unique_ptr<LoopLayer> testLayer (int frames)
{
    auto layer = makeLoopLayer();
    layer->sampleRate = 48000.0;
    layer->bpm = 120.0;
    layer->frames = frames;
    layer->audio.setSize (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        layer->audio.setSample (0, i, (float) ((i % 1000) - 500) / 512.0f);
        layer->audio.setSample (1, i, (float) ((i % 700) - 350) / 512.0f);
    }
    for (int i = 0; i < 1500; ++i)
        layer->midi.add (i * 6, i % 2 == 0 ? juce::MidiMessage::noteOn (1 + i % 16, 40 + i % 40, 0.7f)
                                           : juce::MidiMessage::noteOff (1 + (i - 1) % 16, 40 + (i - 1) % 40), 1);
    return layer;
}

// A take of the test signal with notes, as the panel records one: started,
// played block by block, stopped, finished by the housekeeping.
juce::String recordTake (const juce::File& file, int blocks)
{
    LoopRecorder recorder;
    recorder.prepare (48000.0, 512);
    juce::AudioBuffer<float> output (2, 512);
    if (! recorder.startTakeRecording (file, 2, 120.0))
        return recorder.statusText;

    int64_t played = 0;
    const auto play = [&] (const juce::MidiBuffer& midi)
    {
        recorder.processCommands (0.0);
        recorder.captureMidi (midi, 1, 512);
        for (int i = 0; i < 512; ++i)
        {
            output.setSample (0, i, (float) (((played + i) % 2000) - 1000) / 1024.0f);
            output.setSample (1, i, (float) (((played + i) % 900) - 450) / 1024.0f);
        }
        recorder.processTakeBlock (output, 512);
        played += 512;
    };

    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b % 8 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 12, (juce::uint8) 100), 10);
        if (b % 8 == 4)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (b - 4) % 12), 10);
        play (midi);
    }
    recorder.stopTake();
    play ({});
    recorder.performHousekeeping();
    return recorder.statusText;
}

// What a write reported: whether it said it was done, and the text it gave
// (its status line, or why it failed).
struct Reported
{
    bool written = false;
    juce::String text;
};

Reported reported (const WriteOutcome& outcome)
{
    return { (bool) outcome, outcome.problem };
}

// One kind of file: the earlier file(s) it writes over or beside, the write,
// and what must hold afterwards.
struct Kind
{
    const char* name;
    std::function<void (const Home&)> writeEarlier;
    std::function<Reported (const Home&)> write;
    std::function<void (const Home&, const Reported&)> check;
};

// Counts the failed checks, so that each case can tell whether it held.
class FailureCount : public ::testing::EmptyTestEventListener
{
public:
    FailureCount() { ::testing::UnitTest::GetInstance()->listeners().Append (this); }
    ~FailureCount() override { ::testing::UnitTest::GetInstance()->listeners().Release (this); }

    void OnTestPartResult (const ::testing::TestPartResult& result) override
    {
        if (result.failed())
            ++failures;
    }

    int failures = 0;
};

// Nothing of a write in progress may stay behind.
void expectNoTemporaries (const juce::File& root)
{
    for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
    {
        const auto name = f.getFileName();
        if (name.startsWith (".filler"))
            continue;
        EXPECT_FALSE (name.contains ("_temp") || name.contains ("(recording)") || name.startsWith (SessionFolder::stagingPrefix))
            << f.getFullPathName();
    }
}
} // namespace

TEST (FullDisk, EveryKindOfFileIsWrittenWholeOrNotAtAllAndTheEarlierOneIsKept)
{
    SmallFilesystem disk (1024);
    if (! disk.isMounted())
        GTEST_SKIP() << "No filesystem of its own for this test (" << disk.whyNotMounted() << "); run as root to test writing on a full disk.";

    // Every file as it is written where there is room.
    ScratchFolder roomy ("meridane-full-disk-reference");
    const Home reference (roomy.folder);
    juce::MemoryBlock patch;
    {
        CorvaneProcessor processor;
        processor.astro.shutdown();
        processor.getStateInformation (patch);
    }
    ASSERT_GT (patch.getSize(), 1000u);

    PatternFile pattern;
    pattern.cells = "v3#" + juce::String::repeatedString ("0.85,", 2400);
    pattern.tempo = 120.0;
    const auto patternText = pattern.toText();

    // A sky of a place with a long name: a preset of about 9 KB.
    AstroState sky;
    sky.skyTimeUtcMs = 1709647500000;
    sky.locationName = "Greenwich, London, GB " + juce::String::repeatedString ("and a long way round ", 400);
    const auto skyText = sky.toJson();

    const auto layer = testLayer (9600);
    const auto midiData = layer->midi.toMidiFileData (48000.0, 120.0);
    const auto referenceWav = roomy / "loop.wav";
    ASSERT_TRUE (LoopRecorder::writeLayerToWav (referenceWav, *layer));
    const auto wavData = bytesOf (referenceWav);

    constexpr int takeBlocks = 141;     // 1.5 s, 433 KB
    const auto referenceTake = roomy / "Take.wav";
    ASSERT_EQ (recordTake (referenceTake, takeBlocks), "Saved Take.wav");
    const auto takeData = bytesOf (referenceTake);
    const auto takeMidiData = bytesOf (referenceTake.withFileExtension (".mid"));
    const auto takeLayout = WavRepair::read (referenceTake);
    ASSERT_TRUE (takeLayout.valid);

    struct { LoopRecorder recorder; } sessionSource;
    sessionSource.recorder.prepare (48000.0, 512);
    {
        auto* owned = sessionSource.recorder.createOwnedLayer (9600, "full", "no memory");
        owned->sampleRate = 48000.0;
        owned->bpm = 120.0;
        owned->frames = 9600;
        owned->audio.makeCopyOf (layer->audio);
        owned->midi.copyFrom (layer->midi);
        publishLayer (sessionSource.recorder, 0, owned);
    }
    SessionFolder::Settings settings;
    settings.typedName = "Full";
    settings.patch = patch;

    // An earlier file of the same kind and size class, which a failed write
    // must leave as it is.
    const juce::String earlier = juce::String::repeatedString ("the earlier file ", 400);
    const auto writeEarlierText = [&] (const juce::File& file) { ASSERT_TRUE (file.replaceWithText (earlier)); };
    const auto expectEarlierText = [&] (const juce::File& file) { EXPECT_EQ (file.loadFileAsString(), earlier) << file.getFileName(); };

    // The file holds exactly the expected bytes after a reported write, the
    // earlier ones after a failed one, which said the disk is full.
    const auto expectReplacedOrKept = [&] (const juce::File& file, const Reported& r, const void* data, size_t size)
    {
        if (r.written)
            EXPECT_EQ (bytesOf (file), juce::MemoryBlock (data, size)) << file.getFileName() << " reported written";
        else
        {
            expectEarlierText (file);
            EXPECT_TRUE (r.text.contains (diskFull)) << r.text;
        }
    };

    const std::vector<Kind> kinds {
        { "patch",
          [&] (const Home& h) { writeEarlierText (h.in ("Patches").getChildFile ("song.meridane")); },
          [&] (const Home& h) { return reported (PatchFile::write (h.in ("Patches").getChildFile ("song.meridane"), patch)); },
          [&] (const Home& h, const Reported& r) { expectReplacedOrKept (h.in ("Patches").getChildFile ("song.meridane"), r, patch.getData(), patch.getSize()); } },

        { "pattern",
          [&] (const Home& h) { writeEarlierText (h.in ("Patterns").getChildFile ("groove.merbeat")); },
          [&] (const Home& h) { return reported (pattern.write (h.in ("Patterns").getChildFile ("groove.merbeat"))); },
          [&] (const Home& h, const Reported& r) { expectReplacedOrKept (h.in ("Patterns").getChildFile ("groove.merbeat"), r, patternText.toRawUTF8(), patternText.getNumBytesAsUTF8()); } },

        { "sky preset",
          [&] (const Home&) { writeEarlierText (skyPresetFileFor ("Greenwich - full")); },
          [&] (const Home&) { return reported (saveSkyPreset (sky, "Greenwich - full")); },
          [&] (const Home&, const Reported& r) { expectReplacedOrKept (skyPresetFileFor ("Greenwich - full"), r, skyText.toRawUTF8(), skyText.getNumBytesAsUTF8()); } },

        { "MIDI file",
          [&] (const Home& h) { writeEarlierText (h.in ("Exports").getChildFile ("Layer 1.mid")); },
          [&] (const Home& h) { return reported (layer->midi.writeMidiFile (h.in ("Exports").getChildFile ("Layer 1.mid"), 48000.0, 120.0)); },
          [&] (const Home& h, const Reported& r) { expectReplacedOrKept (h.in ("Exports").getChildFile ("Layer 1.mid"), r, midiData.getData(), midiData.getSize()); } },

        { "loop WAV",
          [&] (const Home& h) { writeEarlierText (h.in ("Exports").getChildFile ("loop.wav")); },
          [&] (const Home& h) { return reported (LoopRecorder::writeLayerToWav (h.in ("Exports").getChildFile ("loop.wav"), *layer)); },
          [&] (const Home& h, const Reported& r) { expectReplacedOrKept (h.in ("Exports").getChildFile ("loop.wav"), r, wavData.getData(), wavData.getSize()); } },

        { "export copy",
          [&] (const Home& h) { writeEarlierText (h.in ("Exports").getChildFile ("shared.wav")); },
          [&] (const Home& h) { return reported (StagedFile::copyFile (referenceWav, h.in ("Exports").getChildFile ("shared.wav"))); },
          [&] (const Home& h, const Reported& r) { expectReplacedOrKept (h.in ("Exports").getChildFile ("shared.wav"), r, wavData.getData(), wavData.getSize()); } },

        { "session",
          [&] (const Home& h) { ASSERT_EQ (SessionFolder::save (h.in ("Sessions"), "Earlier", sessionSource.recorder, settings), SessionFolder::savedText); },
          [&] (const Home& h)
          {
              const auto text = SessionFolder::save (h.in ("Sessions"), "Full", sessionSource.recorder, settings);
              return Reported { text == SessionFolder::savedText, text };
          },
          [&] (const Home& h, const Reported& r)
          {
              // The same recorder and settings: the new session's files are
              // the earlier one's, byte for byte.
              const auto sessions = h.in ("Sessions");
              const auto earlierSession = sessions.getChildFile ("Earlier");
              const auto names = { "loop-1.wav", "loop-1.mid", SessionFolder::descriptionName };
              for (const auto* name : names)
                  EXPECT_EQ (bytesOf (earlierSession.getChildFile (name)), bytesOf (reference.in ("Sessions").getChildFile ("Earlier").getChildFile (name))) << name;
              EXPECT_EQ (sessions.getChildFile ("Full").isDirectory(), r.written);
              EXPECT_EQ (sessions.getNumberOfChildFiles (juce::File::findDirectories, "*"), r.written ? 2 : 1);
              if (r.written)
                  for (const auto* name : names)
                      EXPECT_EQ (bytesOf (sessions.getChildFile ("Full").getChildFile (name)), bytesOf (earlierSession.getChildFile (name))) << name;
              else
                  EXPECT_TRUE (r.text.startsWith ("Could not save ") && r.text.contains (diskFull)) << r.text;
          } },

        { "take",
          [&] (const Home& h) { ASSERT_TRUE (referenceTake.copyFileTo (h.in ("Recordings").getChildFile ("Earlier.wav"))); },
          [&] (const Home& h)
          {
              const auto text = recordTake (h.in ("Recordings").getChildFile ("Take.wav"), takeBlocks);
              return Reported { text == "Saved Take.wav", text };
          },
          [&] (const Home& h, const Reported& r)
          {
              const auto recordings = h.in ("Recordings");
              const auto take = recordings.getChildFile ("Take.wav");
              EXPECT_EQ (bytesOf (recordings.getChildFile ("Earlier.wav")), takeData);
              if (! r.written)
              {
                  EXPECT_TRUE (r.text.contains (diskFull)) << r.text;
              }

              if (r.written || r.text.startsWith ("Audio saved"))
              {
                  EXPECT_EQ (bytesOf (take), takeData) << r.text;
                  if (r.written)
                  {
                      EXPECT_EQ (bytesOf (take.withFileExtension (".mid")), takeMidiData);
                  }
              }
              else if (take.existsAsFile())
              {
                  // Cut short: the header says what the file holds, which is
                  // the start of the take.
                  const auto layout = WavRepair::read (take);
                  ASSERT_TRUE (layout.valid) << r.text;
                  EXPECT_EQ (layout.claimedBytes, layout.heldBytes()) << r.text;
                  EXPECT_GT (layout.heldFrames(), 0);
                  EXPECT_LT (layout.heldFrames(), takeLayout.heldFrames());
                  EXPECT_EQ (layout.dataStart, takeLayout.dataStart);
                  const auto held = bytesOf (take);
                  EXPECT_EQ (std::memcmp ((const char*) held.getData() + layout.dataStart, (const char*) takeData.getData() + layout.dataStart,
                                          (size_t) layout.heldBytes()), 0) << "the take's start";
                  EXPECT_TRUE (r.text.contains ("Take.wav keeps its first")) << r.text;
              }
              else
              {
                  EXPECT_TRUE (r.text.startsWith ("Could not write the recording")) << r.text;
              }
              // MIDI that could not be written whole is the one kept while
              // the take recorded, when there was one; never a part file.
              MidiEventStore notes;
              if (take.withFileExtension (".mid").existsAsFile())
              {
                  EXPECT_TRUE (notes.readMidiFile (take.withFileExtension (".mid"), 48000.0)) << r.text;
              }
          } },
    };

    // The reference session on the roomy disk, for the byte comparison.
    ASSERT_EQ (SessionFolder::save (reference.in ("Sessions"), "Earlier", sessionSource.recorder, settings), SessionFolder::savedText);

    // Free space from none, page by page where the small files end, to more
    // than the take needs.
    std::vector<int> levelsKb { 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 48, 56, 64, 72, 80, 96, 112, 128, 160,
                                192, 224, 256, 320, 384, 448, 512 };

    struct Tally { int cases = 0, written = 0, refused = 0, held = 0; };
    std::map<std::string, Tally> tally;
    const Home home (disk.root);
    FailureCount failureCount;

    for (const auto& kind : kinds)
        for (const int kb : levelsKb)
        {
            SCOPED_TRACE (juce::String (kind.name) + " with " + juce::String (kb) + " KB free");
            disk.empty();
            kind.writeEarlier (home);
            if (! disk.leaveFree ((juce::int64) kb * 1024))
                continue;

            const auto failuresBefore = failureCount.failures;
            const auto r = kind.write (home);
            kind.check (home, r);
            expectNoTemporaries (disk.root);

            auto& t = tally[kind.name];
            ++t.cases;
            ++(r.written ? t.written : t.refused);
            if (failureCount.failures == failuresBefore)
                ++t.held;
        }

    // The table for the record.
    int cases = 0, held = 0;
    std::cout << "\nfull disk, 1 MB tmpfs, " << levelsKb.size() << " levels of free space from 0 to " << levelsKb.back() << " KB\n";
    std::cout << std::left << std::setw (14) << "kind" << std::setw (8) << "cases" << std::setw (10) << "written" << std::setw (10) << "refused" << "held\n";
    for (const auto& kind : kinds)
    {
        const auto& t = tally[kind.name];
        std::cout << std::setw (14) << kind.name << std::setw (8) << t.cases << std::setw (10) << t.written << std::setw (10) << t.refused << t.held << "\n";
        cases += t.cases;
        held += t.held;
        EXPECT_GT (t.written, 0) << kind.name << " was written at some level";
        EXPECT_GT (t.refused, 0) << kind.name << " was refused at some level";
    }
    std::cout << cases << " cases, " << held << " held\n";
    EXPECT_EQ (held, cases);
}
