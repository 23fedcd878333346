// Pattern files through the processor, as the sequencer panel's choosers use
// them: the file a save leaves (read back by an independent JSON reader), a
// load into another instrument, the documents that are refused, the undo
// step a load makes, and writes that must never cost the user a file.
#include "core/CorvaneProcessor.h"
#include "sequencer/PatternFile.h"
#include "sequencer/PatternText.h"
#include "sequencer/StagedFile.h"
#include "tests/support/RunPython.h"
#include "tests/support/ScratchFolder.h"
#include "world/JsonDocument.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// One processor with its own parameters, pattern and undo history. A test that needs a sender and
// a receiver makes two of them.
struct Instrument
{
    Instrument() { p->astro.shutdown(); }

    // JUCE returns a pointer to the parameter's value in its own units, not scaled to 0..1, and
    // null for an unknown ID, so the ID must be one the processor has.
    float plain (const char* id) const { return p->parameters.getRawParameterValue (id)->load(); }
    juce::String text() const { return serializePattern (p->sequencer.pattern); }

    // This initialiser runs before the constructor's body, which already uses the pointer.
    std::unique_ptr<CorvaneProcessor> p = std::make_unique<CorvaneProcessor>();
};

// An instrument with a pattern and settings of its own.
void makeSomething (CorvaneProcessor& p)
{
    auto& seq = p.sequencer;
    // Selected first so that the cells below land on page 1; the load test looks for the ratchet
    // at [1][2][4].
    seq.selectPage (1);
    seq.setPageLength (12);
    seq.setStepLevel (2, 4, 0.8f);
    seq.setStepRatchet (2, 4, 3);
    seq.setStepProbability (2, 4, 60);
    seq.setStepLevel (7, 0, 0.5f);
    seq.setStepNote (0, 7.0f);
    seq.setStepTie (0, true);
    seq.appendChainPage (1);
    seq.appendChainPage (0);
    seq.setChainEnabled (true);
    seq.toggleRowMute (3);

    // These settings are stored as parameters, outside the pattern text. Each differs from what a
    // document without that value gives (swing 0, tempo 60, root 24, scale 0), so a load that
    // dropped one would show.
    p.setParameterValue ("seq_swing", 0.25f);
    p.setParameterValue ("seq_bpm", 128.0f);
    p.setParameterValue ("seq_root", 41.0f);
    p.setParameterValue ("seq_scale", 4.0f);
}

// What Python's json module finds in a file: its keys in order, then its
// values; the cells last, on a line of their own.
juce::StringArray readWithPython (const juce::File& file)
{
    // A Python dict keeps the order in which the keys stood in the file, so the first line printed
    // shows the file's own order. The repr calls keep whole numbers and decimals apart: 1 and
    // 128.0 print differently.
    return juce::StringArray::fromLines (runPython ({ "-c",
        "import json, sys\n"
        "with open(sys.argv[1], encoding='utf-8', newline='') as f:\n"
        "    d = json.load(f)\n"
        "print(','.join(d.keys()))\n"
        "print(d['type'], repr(d['version']), repr(d['swing']), repr(d['tempo']), repr(d['root']), repr(d['scale']))\n"
        "print(d['cells'])\n",
        file.getFullPathName() }));
}

juce::String documentText (const juce::String& type, const juce::String& extra)
{
    // The extra text goes in right behind the cells, so it must be empty or start with a comma. It
    // may also leave a string open, as the test of the oversized file does.
    return "{ \"type\": \"" + type + "\", \"version\": 1, \"cells\": \"v3#2,0,,0,0#16;1\"" + extra + " }";
}
} // namespace

TEST (PatternFiles, ASavedFileIsTheDocumentInItsOrderWithWindowsLineEnds)
{
    Instrument a;
    makeSomething (*a.p);
    ScratchFolder scratch ("meridane-patterns");
    const auto file = scratch / PatternFile::defaultFileName;

    ASSERT_TRUE (a.p->savePatternFile (file));

    const auto lines = readWithPython (file);
    // An assert rather than an expect, because the checks below index three lines.
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[0], "type,version,cells,swing,tempo,root,scale");
    // The version is written as a whole number and the four settings as decimals, even where they
    // have no fraction.
    EXPECT_EQ (lines[1], "meridane-pattern 1 0.25 128.0 41.0 4.0");
    EXPECT_EQ (lines[2], a.text());

    juce::MemoryBlock bytes;
    // The bytes are read raw so that the line ends can be checked exactly as they lie on the disk.
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto raw = bytes.toString();
    EXPECT_EQ (raw.upToFirstOccurrenceOf ("\n", true, false), "{\r\n");
    int lineEnds = 0;
    for (int i = 0; i < raw.length(); ++i)
        if (raw[i] == '\n')
        {
            EXPECT_TRUE (i > 0 && raw[i - 1] == '\r') << "a bare line feed at " << i;
            ++lineEnds;
        }
    // Seven keys and the opening brace make 8, which leaves no line end after the closing brace.
    EXPECT_EQ (lineEnds, 8) << "one line for each key and the opening brace";
    // With 8 line ends, taking out both characters must shorten the text by exactly 16. A carriage
    // return standing alone would make it 17.
    EXPECT_EQ (raw.removeCharacters ("\r\n").length(), raw.length() - 2 * lineEnds) << "no bare carriage return";

    // Nothing but the file itself is left in the folder.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counts hidden entries too, which the check above passes over, so a hidden temporary file
    // would be found here.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (PatternFiles, ALoadBringsThePatternAndItsSettingsAndSwitchesTheSequencerOn)
{
    Instrument a, b;
    makeSomething (*a.p);
    ScratchFolder scratch ("meridane-patterns");
    const auto file = scratch / "groove.merbeat";
    ASSERT_TRUE (a.p->savePatternFile (file));

    // The sequencer has to be off beforehand, or the check after the load would prove nothing. The
    // saved document has no key for this switch; the load itself turns it on.
    EXPECT_LT (b.plain ("seq_on"), 0.5f);
    ASSERT_TRUE (b.p->loadPatternFile (file));
    EXPECT_EQ (b.text(), a.text());
    EXPECT_EQ (b.p->parameters.state.getProperty ("seqPattern").toString(), a.text()) << "the state holds it too";
    EXPECT_EQ (cellOf (b.p->sequencer.pattern.ratchets[1][2][4]), 3);
    EXPECT_FLOAT_EQ (b.plain ("seq_swing"), 0.25f);
    EXPECT_FLOAT_EQ (b.plain ("seq_bpm"), 128.0f);
    EXPECT_FLOAT_EQ (b.plain ("seq_root"), 41.0f);
    EXPECT_FLOAT_EQ (b.plain ("seq_scale"), 4.0f);
    EXPECT_GT (b.plain ("seq_on"), 0.5f);

    // A file an editor saved with a byte order mark reads the same.
    const auto marked = scratch / "marked.merbeat";
    {
        // The inner block closes the stream, and so flushes it, before the file is loaded.
        juce::FileOutputStream out (marked);
        // The three bytes are the UTF-8 byte order mark, written raw with their count.
        out.write ("\xEF\xBB\xBF", 3);
        out << file.loadFileAsString();
    }
    Instrument d;
    ASSERT_TRUE (d.p->loadPatternFile (marked));
    EXPECT_EQ (d.text(), a.text());

    // The same document as a value, as the panel would hand it over.
    Instrument c;
    ASSERT_TRUE (c.p->importPatternJson (a.p->exportPatternJson()));
    EXPECT_EQ (c.text(), a.text());
}

TEST (PatternFiles, DocumentsOfTheOlderKindAndWithMissingValues)
{
    struct Case
    {
        const char* what;
        juce::String document;
        float swing, tempo, root, scale;
    };
    // A missing value and one that is no number both end at the same fallback, while a number out
    // of range goes to the nearest limit: swing -3 becomes 0, root 1e300 becomes 72 and scale 99
    // becomes 6. The tempo 1e999 is more than a double can hold and still has to end at 180.
    const Case cases[] {
        { "older type, every value", documentText ("halcyra-pattern", ", \"swing\": 0.5, \"tempo\": 100, \"root\": 30, \"scale\": 6"), 0.5f, 100.0f, 30.0f, 6.0f },
        { "no tempo and no root", documentText ("meridane-pattern", ", \"swing\": 0.1, \"scale\": 2"), 0.1f, 60.0f, 24.0f, 2.0f },
        { "nothing but the type", documentText ("meridane-pattern", ""), 0.0f, 60.0f, 24.0f, 0.0f },
        { "values beyond the ranges", documentText ("meridane-pattern", ", \"swing\": -3, \"tempo\": 1e999, \"root\": 1e300, \"scale\": 99"), 0.0f, 180.0f, 72.0f, 6.0f },
        { "values that are no numbers", documentText ("meridane-pattern", ", \"swing\": [1], \"tempo\": {}, \"root\": \"x\", \"scale\": null"), 0.0f, 60.0f, 24.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Instrument b;
        ASSERT_TRUE (b.p->importPatternJson (juce::JSON::parse (c.document)));
        // The page and the length come from the cells text, so these two show that the pattern was
        // loaded along with the settings.
        EXPECT_EQ (cellOf (b.p->sequencer.pattern.currentPage), 2);
        EXPECT_EQ (cellOf (b.p->sequencer.pattern.pageLengths[0]), 16);
        EXPECT_FLOAT_EQ (b.plain ("seq_swing"), c.swing);
        EXPECT_FLOAT_EQ (b.plain ("seq_bpm"), c.tempo);
        EXPECT_FLOAT_EQ (b.plain ("seq_root"), c.root);
        EXPECT_FLOAT_EQ (b.plain ("seq_scale"), c.scale);
        EXPECT_GT (b.plain ("seq_on"), 0.5f);
    }

    // No cells: the reset pattern.
    Instrument b;
    // Filled first, so that arriving at the reset pattern is a real change.
    makeSomething (*b.p);
    ASSERT_TRUE (b.p->importPatternJson (juce::JSON::parse ("{\"type\": \"meridane-pattern\"}")));
    EXPECT_EQ (b.text(), serializePattern (SequencerPattern()));
}

TEST (PatternFiles, AnythingButAPatternFileChangesNothing)
{
    ScratchFolder scratch ("meridane-patterns");
    struct Case
    {
        const char* what;
        juce::String content;   // written to the file as it stands
    };
    // Most documents carry a tempo of 100 against the instrument's 128, so a refusal that came
    // only after some values were applied would show. The million brackets would exhaust the stack
    // of a parser that calls itself once for each level.
    const Case cases[] {
        { "a type in other letters", documentText ("Meridane-Pattern", ", \"tempo\": 100") },
        { "another type", documentText ("meridane-session", ", \"tempo\": 100") },
        { "no type", "{ \"cells\": \"v3#2,0,,0,0\", \"tempo\": 100 }" },
        { "a type that is no text", "{ \"type\": [\"meridane-pattern\"], \"tempo\": 100 }" },
        { "an array", "[ \"meridane-pattern\" ]" },
        { "not JSON", "v3#2,0,,0,0" },
        { "a file cut short", documentText ("meridane-pattern", ", \"tempo\": 100").dropLastCharacters (20) },
        { "brackets nested a million deep", juce::String::repeatedString ("[", 1000000) },
        { "empty", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Instrument b;
        makeSomething (*b.p);
        const auto before = b.text();
        const auto file = scratch / "file.merbeat";
        // The arguments ask for UTF-8 without a byte order mark and, with the null line ending,
        // for the text's own line breaks.
        ASSERT_TRUE (file.replaceWithText (c.content, false, false, nullptr));

        // Each content is tried twice, as a file and as a parsed value, because the two entries
        // can refuse it at different points.
        EXPECT_FALSE (b.p->loadPatternFile (file));
        EXPECT_FALSE (b.p->importPatternJson (parseJsonDocument (c.content)));
        EXPECT_EQ (b.text(), before);
        EXPECT_FLOAT_EQ (b.plain ("seq_bpm"), 128.0f);
        EXPECT_LT (b.plain ("seq_on"), 0.5f);
    }

    // Files that cannot be one: not UTF-8 (a sequence cut short inside the
    // cells), none there, a folder, one far too big.
    Instrument b;
    const auto before = b.text();
    const auto broken = scratch / "broken.merbeat";
    {
        juce::FileOutputStream out (broken);
        out << "{ \"type\": \"meridane-pattern\", \"cells\": \"v3#2,0,,0,0";
        // 0xE2 opens a sequence of three bytes in UTF-8, but the next byte is the closing quote.
        // Writing it as a single byte keeps it from being encoded on the way out.
        out.writeByte ('\xE2');
        out << "\" }";
    }
    EXPECT_FALSE (b.p->loadPatternFile (broken));
    EXPECT_FALSE (b.p->loadPatternFile (scratch / "missing.merbeat"));
    EXPECT_FALSE (b.p->loadPatternFile (scratch.folder));
    const auto huge = scratch / "huge.merbeat";
    {
        juce::FileOutputStream out (huge);
        // The pad string is left open on purpose. The " }" that documentText adds falls inside it,
        // and the quote and brace written at the end close the document, so it stays well formed
        // JSON.
        out << documentText ("meridane-pattern", ", \"pad\": \"");
        // The padding alone is as long as the limit, so the text around it takes the file over.
        out.writeRepeatedByte ('0', (size_t) PatternFile::maxFileBytes);
        out << "\" }";
    }
    EXPECT_FALSE (b.p->loadPatternFile (huge));
    EXPECT_EQ (b.text(), before);
    EXPECT_LT (b.plain ("seq_on"), 0.5f);
}

TEST (PatternFiles, ALoadIsOneUndoStepThatGoesBackToThePatternItReplaced)
{
    Instrument b;
    auto& undo = b.p->undoManager;
    auto& seq = b.p->sequencer;
    undo.beginNewTransaction();
    seq.setStepLevel (0, 0, 0.5f);
    undo.beginNewTransaction();
    seq.setStepLevel (0, 1, 0.6f);
    const auto edited = b.text();

    // No transaction is started here: the import has to open its own. Otherwise the first undo
    // below would take back the edit of step 1 together with the load.
    ASSERT_TRUE (b.p->importPatternJson (juce::JSON::parse (documentText ("meridane-pattern", ""))));
    const auto loaded = b.text();
    // If the two texts were equal, the undo checks below would pass without showing anything.
    ASSERT_NE (loaded, edited);

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (b.text(), edited) << "undo goes back to the pattern the load replaced";
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (cellOf (seq.pattern.levels[0][0][1]), 0.0f);
    EXPECT_EQ (cellOf (seq.pattern.levels[0][0][0]), 0.5f);
    // Two redos, the first for the edit of step 1 and the second for the load.
    ASSERT_TRUE (undo.redo());
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (b.text(), loaded);

    // Loading the pattern that is already there adds no undo step.
    ASSERT_TRUE (b.p->importPatternJson (juce::JSON::parse (documentText ("meridane-pattern", ""))));
    // This undo has to reach the first load. Had the repeated load added a step of its own, the
    // text would still be the loaded one afterwards.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (b.text(), edited);
}

TEST (PatternFiles, WritingNeverDestroysTheFileItReplaces)
{
    ScratchFolder scratch ("meridane-patterns");
    const auto file = scratch / "mine.merbeat";
    ASSERT_TRUE (file.replaceWithText ("the user's pattern"));

    // Nothing to write keeps the file (and says so).
    EXPECT_FALSE (StagedFile::writeBytes (file, "", 0));
    // A null pointer is refused even though the length given with it is 10.
    EXPECT_FALSE (StagedFile::writeBytes (file, nullptr, 10));
    EXPECT_EQ (file.loadFileAsString(), "the user's pattern");

    // A target that is a folder, or no file at all, is left alone.
    const auto folder = scratch / "folder.merbeat";
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_FALSE (StagedFile::writeBytes (folder, "x", 1));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_FALSE (StagedFile::writeBytes (juce::File(), "x", 1));

    // A folder that does not exist cannot take the file.
    EXPECT_FALSE (StagedFile::writeBytes ((scratch / "nowhere").getChildFile ("x.merbeat"), "x", 1));

    // A real write replaces the file whole, shorter or longer.
    EXPECT_TRUE (StagedFile::writeBytes (file, "short", 5));
    EXPECT_EQ (file.loadFileAsString(), "short");

    // The same rule through the processor's own save, over the file that now holds "short".
    Instrument a;
    ASSERT_TRUE (a.p->savePatternFile (file));
    EXPECT_EQ (PatternFile::read (file)->cells, a.text());
    // Only files are counted, hidden ones included, so folder.merbeat does not add to the 1, which
    // is mine.merbeat itself.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file left";
}

TEST (PatternFiles, ThePatternsFolderIsMadeInTheProductFolder)
{
    ScratchFolder scratch ("meridane-patterns");
    const auto product = scratch / "Meridane";
    // Neither the product folder nor its parent entry in the scratch folder has been made yet, so
    // this one call has to create both levels.
    const auto folder = PatternFile::getPatternsFolder (product);
    EXPECT_EQ (folder, product.getChildFile ("Patterns"));
    EXPECT_TRUE (folder.isDirectory()) << "made with its parent";
    EXPECT_EQ (PatternFile::getPatternsFolder (product), folder) << "and found again";

    // An empty juce::File stands for a path that could not be found. It comes back empty instead
    // of turning into a "Patterns" path with no parent.
    EXPECT_EQ (PatternFile::getPatternsFolder (juce::File()), juce::File()) << "no documents folder, no patterns folder";
}
