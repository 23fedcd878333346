#include "tests/process/ChildRun.h"

#include <gtest/gtest.h>


namespace
{
juce::String logText (const juce::File& folder)
{
    return folder.getChildFile ("meridane.log").loadFileAsString();
}

// The lines of a log, split at its CR LF line ends.
juce::StringArray logLines (const juce::String& text)
{
    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    for (auto& line : lines)
        line = line.trimCharactersAtEnd ("\r");
    return lines;
}

// A log folder of its own for one child, passed through CORVANE_LOG_DIR.
struct LogCase
{
    ScratchHome home { true };
    juce::File folder = home.home().getChildFile ("logs");

    ChildEnvironment environment() const
    {
        auto env = home.environment();
        env["CORVANE_LOG_DIR"] = folder.getFullPathName().toStdString();
        return env;
    }
};

const juce::String welcome = "Meridane 1.0.0 on " + juce::SystemStats::getOperatingSystemName();
} // namespace

TEST (ProcessLog, OpeningBlockInTheNamedFolderWithCrLfLines)
{
    LogCase c;
    auto run = runChild ({ "processors", "1", "plugin" }, c.environment());
    ASSERT_TRUE (run.exitedCleanly()) << run.output;

    const auto text = logText (c.folder);
    const auto lines = logLines (text);
    const int at = lines.indexOf (welcome);
    ASSERT_GE (at, 2) << text;
    EXPECT_EQ (lines[at - 2], "");
    EXPECT_TRUE (lines[at - 1].startsWith ("*****"));
    EXPECT_TRUE (lines[at + 1].startsWith ("Log started: "));
    // What the program logs later follows as plain lines, no time stamp.
    EXPECT_EQ (lines[at + 2], "");
    EXPECT_EQ (lines[at + 3], "child done");

    // Every line ends with CR LF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    // The documents folder is not used when the log folder is named.
    EXPECT_FALSE (c.home.documents().getChildFile ("Meridane").exists());
}

TEST (ProcessLog, WithoutANamedFolderTheProductFolderHoldsIt)
{
    ScratchHome home (true);
    auto run = runChild ({ "processors", "1", "plugin" }, home.environment());
    ASSERT_TRUE (run.exitedCleanly()) << run.output;
    EXPECT_TRUE (logLines (logText (home.documents().getChildFile ("Meridane"))).contains (welcome));
}

TEST (ProcessLog, WithoutADocumentsFolderNothingIsWritten)
{
    ScratchHome home (false);
    const juce::File rootLog ("/meridane.log"), rootFolder ("/Meridane");
    const bool rootLogBefore = rootLog.exists(), rootFolderBefore = rootFolder.exists();

    auto run = runChild ({ "processors", "1", "plugin" }, home.environment());
    ASSERT_TRUE (run.exitedCleanly()) << run.output;

    EXPECT_TRUE (run.output.contains ("no log file is kept")) << run.output;
    EXPECT_EQ (home.home().findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0);
    EXPECT_EQ (rootLog.exists(), rootLogBefore);
    EXPECT_EQ (rootFolder.exists(), rootFolderBefore);
}

TEST (ProcessLog, TwoProcessorsWriteOneOpeningBlock)
{
    LogCase c;
    auto run = runChild ({ "processors", "2", "plugin" }, c.environment());
    ASSERT_TRUE (run.exitedCleanly()) << run.output;

    const auto text = logText (c.folder);
    int welcomes = 0;
    for (auto& line : logLines (text))
        welcomes += line == welcome ? 1 : 0;
    EXPECT_EQ (welcomes, 1) << text;
    EXPECT_EQ (text.indexOf ("Log started: "), text.lastIndexOf ("Log started: ")) << text;
}

TEST (ProcessLog, AnOversizedLogIsCutToItsLastPartAtALineStart)
{
    LogCase c;
    ASSERT_TRUE (c.folder.createDirectory());
    auto file = c.folder.getChildFile ("meridane.log");

    // 1 MB of numbered lines of varying length.
    juce::MemoryOutputStream old;
    juce::StringArray written;
    for (int i = 0; old.getDataSize() < 1024 * 1024; ++i)
    {
        const auto line = "line " + juce::String (i).paddedLeft ('0', 6) + " " + juce::String::repeatedString ("x", i % 97);
        written.add (line);
        old << line << "\r\n";
    }
    ASSERT_TRUE (file.replaceWithData (old.getData(), old.getDataSize()));

    auto run = runChild ({ "processors", "1", "plugin" }, c.environment());
    ASSERT_TRUE (run.exitedCleanly()) << run.output;

    const auto text = logText (c.folder);
    const int opening = text.indexOf ("\r\n*****");
    ASSERT_GT (opening, 0);
    EXPECT_LE (opening, 262144);
    EXPECT_GT (opening, 262144 - 200);

    // What is kept starts at the beginning of one of the old lines, runs to the
    // last of them and is then followed by the new opening block.
    const auto kept = logLines (text.substring (0, opening).trim());
    ASSERT_GT (kept.size(), 1);
    const int first = written.indexOf (kept[0]);
    ASSERT_GE (first, 0) << kept[0];
    for (int i = 0; i < kept.size(); ++i)
        ASSERT_EQ (kept[i], written[first + i]) << i;
    EXPECT_EQ (first + kept.size(), written.size());
    EXPECT_TRUE (logLines (text).contains (welcome));
}

// The report that a crash leaves in the log: "CRASH", then one line per frame
// whose symbol was found, "index: module: symbol + 0xoffset".
TEST (ProcessLog, CrashInTheStandaloneProgramLeavesAReport)
{
    LogCase c;
    auto run = runChild ({ "crash", "standalone" }, c.environment());
    ASSERT_TRUE (run.started);
    EXPECT_TRUE (run.output.contains ("fault-handler-kept=0")) << run.output;
    EXPECT_NE (run.signal, 0) << "the child should not survive its crash";

    const auto lines = logLines (logText (c.folder));
    const int crash = lines.indexOf ("CRASH");
    ASSERT_GE (crash, 0) << lines.joinIntoString ("\n");

    int frames = 0, lastIndex = -1;
    bool namedTheCrashingFunction = false;
    for (int i = crash + 1; i < lines.size() && lines[i].isNotEmpty(); ++i, ++frames)
    {
        const auto& line = lines[i];
        const int index = line.upToFirstOccurrenceOf (": ", false, false).getIntValue();
        EXPECT_TRUE (line.upToFirstOccurrenceOf (": ", false, false).containsOnly ("0123456789")) << line;
        EXPECT_GT (index, lastIndex) << line;
        EXPECT_LT (index, 128) << line;
        lastIndex = index;

        const auto offset = line.fromLastOccurrenceOf (" + 0x", false, false);
        EXPECT_TRUE (line.contains (" + 0x") && offset.isNotEmpty() && offset.containsOnly ("0123456789abcdef")) << line;

        if (line.contains (": process_child: child::crashHere(int volatile*) + 0x"))
            namedTheCrashingFunction = true;
    }
    EXPECT_GE (frames, 1);
    EXPECT_LE (frames, 128);
    EXPECT_TRUE (namedTheCrashingFunction) << lines.joinIntoString ("\n");
}

// A plug-in leaves a crash to its host: the handler the process had stays in
// place, and the log it kept has no report.
TEST (ProcessLog, CrashInAPlugInIsLeftToTheHost)
{
    LogCase c;
    auto run = runChild ({ "crash", "plugin" }, c.environment());
    ASSERT_TRUE (run.started);
    EXPECT_TRUE (run.output.contains ("fault-handler-kept=1")) << run.output;
    EXPECT_FALSE (run.exitedCleanly());

    const auto lines = logLines (logText (c.folder));
    EXPECT_TRUE (lines.contains (welcome));
    EXPECT_FALSE (lines.contains ("CRASH"));
}
