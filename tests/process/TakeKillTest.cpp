// A take whose program is killed mid-take: what the files left on the disk
// hold for other programs (python3-soundfile, mido, sox), and what the next
// start of the instrument makes of them and of a session save left half-way.
#include "core/CorvaneProcessor.h"
#include "sequencer/WavRepair.h"
#include "tests/feeds/FeedsNowhere.h"
#include "tests/process/ChildRun.h"
#include "tests/support/RunPython.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
// soundfile's view: the frames the header claims, then whether every one of
// them is the child's test signal.
juce::String readSignal (const juce::File& file)
{
    return runPython ({ "-c",
        "import sys, numpy as np, soundfile as sf\n"
        "data, rate = sf.read(sys.argv[1], dtype='float64', always_2d=True)\n"
        "k = np.arange(len(data))\n"
        "left = ((k % 2000) - 1000) / 1024.0\n"
        "err = max(np.max(np.abs(data[:, 0] - left)), np.max(np.abs(data[:, 1] - 0.5 * left))) if len(data) else 0.0\n"
        "print(len(data), 'ok' if err <= 2.0 ** -23 else 'err %g' % err)\n",
        file.getFullPathName() });
}

// mido's view of the notes: how many note-ons, and how many of them never
// end.
juce::String readNotes (const juce::File& file)
{
    return runPython ({ "-c",
        "import sys, mido\n"
        "on, held = 0, set()\n"
        "for m in mido.MidiFile(sys.argv[1]).tracks[0]:\n"
        "    if m.type == 'note_on' and m.velocity > 0:\n"
        "        on += 1; held.add(m.note)\n"
        "    elif m.type in ('note_on', 'note_off'):\n"
        "        held.discard(m.note)\n"
        "print(on, len(held))\n",
        file.getFullPathName() });
}

// What sox says about the file on its error output (a header that claims
// more than the file holds gives a warning).
juce::String soxWarnings (const juce::File& file)
{
    juce::ChildProcess sox;
    if (! sox.start (juce::StringArray { "sox", file.getFullPathName(), "-n", "stat" }, juce::ChildProcess::wantStdErr))
        return "sox did not start";
    auto text = sox.readAllProcessOutput();
    sox.waitForProcessToFinish (10000);
    juce::StringArray warnings;
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.containsIgnoreCase ("warn") || line.containsIgnoreCase ("fail") || line.containsIgnoreCase ("premature"))
            warnings.add (line);
    return warnings.joinIntoString ("\n");
}
} // namespace

TEST (KilledTake, ReadsBackWithAllButItsLastMomentsAndIsFinishedAtTheNextStart)
{
    ScratchHome home (true);
    const auto recordings = home.documents().getChildFile ("Meridane/Recordings");
    ASSERT_TRUE (recordings.createDirectory());
    const auto take = recordings.getChildFile ("Night - 2026-12-24 22-00-00.wav");
    const auto unfinished = recordings.getChildFile ("Night - 2026-12-24 22-00-00 (recording).wav");

    const auto run = runChild ({ "take", take.getFullPathName().toStdString() }, home.environment(), 60000, "kept ");
    ASSERT_TRUE (run.started);
    ASSERT_EQ (run.signal, SIGKILL) << run.output;
    const auto keptSamples = run.output.fromFirstOccurrenceOf ("kept ", false, false).getLargeIntValue();
    ASSERT_GT (keptSamples, 48000) << run.output;

    // As the kill left it: a take under its temporary name whose header
    // counts what was kept up to the last second or so, all of it the
    // signal, and its MIDI beside it, its notes ended.
    ASSERT_TRUE (unfinished.existsAsFile());
    EXPECT_FALSE (take.exists());
    const auto killed = WavRepair::read (unfinished);
    ASSERT_TRUE (killed.valid);
    EXPECT_GE (killed.claimedBytes / 6, 48000) << "the header was kept up to date";
    EXPECT_LE (killed.claimedBytes, killed.heldBytes()) << "and never claims more than the file holds";
    const auto claimedFrames = killed.claimedBytes / 6;
    EXPECT_EQ (readSignal (unfinished), juce::String (claimedFrames) + " ok");
    EXPECT_EQ (soxWarnings (unfinished), "");

    const auto sidecar = unfinished.withFileExtension (".mid");
    ASSERT_TRUE (sidecar.existsAsFile());
    const auto notes = juce::StringArray::fromTokens (readNotes (sidecar), " ", "");
    ASSERT_EQ (notes.size(), 2) << notes.joinIntoString (" ");
    EXPECT_GE (notes[0].getIntValue(), 2) << "a note every half a second of the take";
    EXPECT_EQ (notes[1], "0") << "every note ends";

    // A session save the same program left half-way, beside a finished
    // session.
    const auto sessions = home.documents().getChildFile ("Meridane/Sessions");
    const auto leftover = sessions.getChildFile (".saving-0b5e");
    ASSERT_TRUE (leftover.getChildFile ("loop-1.wav").create());
    ASSERT_TRUE (sessions.getChildFile ("Evening - 2026-12-24 20-00-00").createDirectory());
    ASSERT_TRUE (sessions.getChildFile ("Evening - 2026-12-24 20-00-00/session.json").replaceWithText ("{}"));

    // The next start: the take is finished under its own name, with all
    // the audio the file holds, its MIDI beside it, and the status says so;
    // the half-way save is gone, the session stays.
    {
        ScopedEnv homeVariable ("HOME", home.home().getFullPathName().toRawUTF8());
        ScopedEnv configVariable ("XDG_CONFIG_HOME", home.home().getChildFile (".config").getFullPathName().toRawUTF8());
        pointFeedsNowhere();
        CorvaneProcessor processor;
        processor.astro.shutdown();

        const auto finished = WavRepair::read (take);
        ASSERT_TRUE (finished.valid);
        EXPECT_EQ (finished.claimedBytes, finished.heldBytes());
        EXPECT_GE (finished.heldFrames(), claimedFrames);
        EXPECT_EQ (processor.recorder.statusText,
                   "Recovered an unfinished take: Night - 2026-12-24 22-00-00.wav ("
                       + juce::String ((double) finished.heldFrames() / 48000.0, 1) + " s).");
        EXPECT_EQ (processor.recorder.lastTakeFile, take);
    }

    EXPECT_FALSE (leftover.exists());
    EXPECT_TRUE (sessions.getChildFile ("Evening - 2026-12-24 20-00-00/session.json").existsAsFile());
    EXPECT_FALSE (unfinished.exists());
    EXPECT_FALSE (sidecar.exists());
    EXPECT_EQ (readSignal (take), juce::String (WavRepair::read (take).heldFrames()) + " ok");
    EXPECT_EQ (soxWarnings (take), "");
    EXPECT_EQ (readNotes (take.withFileExtension (".mid")), notes.joinIntoString (" "));
    EXPECT_EQ (recordings.findChildFiles (juce::File::findFiles, false, "*.wav").size(), 1) << "listed once, under its name";
}
