// LOAD PTN in the editor on a real processor: a file that is not loaded
// says why and leaves the pattern and its settings as they were, and a load
// that replaces them is undone by one Ctrl+Z in the editor.

#include "tests/editor/EditorHarness.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/ScratchFolder.h"

#include "editor/SeqPanel.h"
#include "sequencer/PatternFile.h"
#include "sequencer/PatternText.h"

#include <filesystem>
#include <functional>

using editorharness::EditorTest;

namespace
{
class PatternLoadTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        auto& p = seqPanel();
        p.showMessage = [this] (const juce::String& title, const juce::String& message) { messages.add (title + ": " + message); };
    }

    SeqPanel& seqPanel() { return *findOnCanvas<SeqPanel>(); }

    juce::String pattern() { return serializePattern (processor.sequencer.pattern); }
    float plain (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // A pattern and settings of the user's own.
    void makeSomething()
    {
        processor.sequencer.setStepLevel (2, 4, 0.8f);
        processor.sequencer.setStepLevel (0, 0, 1.0f);
        processor.setParameterValue ("seq_swing", 0.25f);
        processor.setParameterValue ("seq_bpm", 128.0f);
        processor.setParameterValue ("seq_root", 41.0f);
        processor.setParameterValue ("seq_scale", 4.0f);
    }

    struct Settings
    {
        float swing, tempo, root, scale;
        bool operator== (const Settings& o) const { return swing == o.swing && tempo == o.tempo && root == o.root && scale == o.scale; }
    };
    Settings settings() { return { plain ("seq_swing"), plain ("seq_bpm"), plain ("seq_root"), plain ("seq_scale") }; }

    // A document with these cells and settings, as JSON text.
    static juce::String document (const juce::String& cells, const juce::String& settings = ", \"swing\": 0.1, \"tempo\": 100, \"root\": 30, \"scale\": 2")
    {
        return "{ \"type\": \"meridane-pattern\", \"version\": 1, \"cells\": \"" + cells + "\"" + settings + " }";
    }

    ScratchFolder folder { "meridane-pattern-loads" };
    juce::StringArray messages;
};
} // namespace

TEST_F (PatternLoadTest, AFileThatIsNotLoadedSaysWhyAndKeepsThePatternAndItsSettings)
{
    makeSomething();
    const auto before = pattern();
    const auto settingsBefore = settings();

    // A good file's cells with one value damaged.
    const auto good = serializePattern (SequencerPattern());
    const auto withValue = [&good] (const juce::String& value)
    {
        // The fourth level of page 1.
        auto fields = juce::StringArray::fromTokens (good, ",", "");
        fields.set (7, value);
        return fields.joinIntoString (",");
    };

    const auto text = [] (const juce::String& content)
    {
        return std::function<void (const juce::File&)> ([content] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText (content, false, false, nullptr)); });
    };
    const auto sized = [] (std::uintmax_t bytes)
    {
        return std::function<void (const juce::File&)> ([bytes] (const juce::File& f)
        {
            ASSERT_TRUE (f.create().wasOk());
            std::filesystem::resize_file (f.getFullPathName().toStdString(), bytes);
        });
    };
    const auto bytes = [] (juce::MemoryBlock data)
    {
        return std::function<void (const juce::File&)> ([data] (const juce::File& f) { ASSERT_TRUE (f.replaceWithData (data.getData(), data.getSize())); });
    };

    using F = PatternFile;
    const juce::String damaged = juce::String (F::damagedText) + ": ";
    const juce::String notAPattern = F::notAPatternText;
    const struct
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        juce::String why;
    } cases[] {
        { "junk.merbeat", text (document ("v3#zz,,,##;nan,inf,...", ", \"swing\": 99, \"tempo\": \"fast\", \"root\": -5, \"scale\": 1000")),
          damaged + "\"zz\" in the header is no number" },
        { "nan.merbeat", text (document (withValue ("nan"))), damaged + "\"nan\" in the levels of page 1 is no number" },
        { "inf.merbeat", text (document (withValue ("inf"))), damaged + "\"inf\" in the levels of page 1 is no number" },
        { "gap.merbeat", text (document (withValue (""))), damaged + "an empty value in the levels of page 1 is no number" },
        { "tail.merbeat", text (document (withValue ("0.5x"))), damaged + "\"0.5x\" in the levels of page 1 is no number" },
        { "length.merbeat", text (document ("v3#0,0,,0,0#sixteen;;;;")), damaged + "\"sixteen\" as the length of page 1 is no number" },
        { "list.merbeat", text (document ("0.5,hello")), damaged + "\"hello\" in the pattern is no number" },
        { "cells.merbeat", text ("{ \"type\": \"meridane-pattern\", \"cells\": [1, 2] }"), damaged + "its cells are no text" },
        { "notes.merbeat", text ("remember the snare on three"), notAPattern + ": it is not JSON" },
        { "empty.merbeat", sized (0), F::emptyText },
        { "binary.merbeat", bytes (juce::MemoryBlock ("\x80\xff\x01\x02", 4)), notAPattern + ": it is not text" },
        { "array.merbeat", text ("[ \"meridane-pattern\" ]"), notAPattern },
        { "session.merbeat", text ("{ \"type\": \"meridane-session\", \"cells\": \"\" }"), notAPattern + ": its type is \"meridane-session\"" },
        { "huge.merbeat", sized (5 * 1024 * 1024), "is 5.0 MB, more than any pattern holds" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder / c.name;
        c.make (file);
        messages.clear();

        EXPECT_FALSE (seqPanel().loadPatternFrom (file));
        EXPECT_TRUE (pattern() == before) << "the pattern changed";
        EXPECT_TRUE (settings() == settingsBefore) << "the settings changed";
        EXPECT_LT (plain ("seq_on"), 0.5f) << "the sequencer stays off";
        ASSERT_EQ (messages.size(), 1);
        EXPECT_EQ (messages[0], "Load pattern: Pattern not loaded - " + juce::String (c.name) + " " + c.why
                                    + "; the pattern and its settings are unchanged.");
    }

    messages.clear();
    EXPECT_FALSE (seqPanel().loadPatternFrom (folder / "gone.merbeat"));
    EXPECT_EQ (messages.joinIntoString ("|"), "Load pattern: Pattern not loaded - gone.merbeat does not exist; the pattern and its settings are unchanged.");
    EXPECT_TRUE (pattern() == before) << "the pattern changed";
}

// The load is one step of the editor's undo, however the editor's timer and
// the parameter tree's copying fall around it: one Ctrl+Z brings back the
// pattern and the settings it replaced, and the page shows them again as it
// showed them before; Ctrl+Shift+Z brings the loaded ones back.
TEST_F (PatternLoadTest, ALoadIsOneUndoStepOfTheEditor)
{
    HeadlessWindow window (*editor);
    editor->showPage (2);
    makeSomething();
    ASSERT_TRUE (waitForStateTree ("seq_bpm"));
    tick();
    const auto before = pattern();
    const auto settingsBefore = settings();

    // The page as it shows, drawn as a screen keeps it.
    auto& panel = seqPanel();
    const auto panelArea = editor->getLocalArea (&panel, panel.getLocalBounds());
    const auto shown = [&]
    {
        panel.timerCallback();
        window.paintRequestedAreas();
        return window.getPicture().getClippedImage (panelArea).createCopy();
    };
    const auto sameImage = [] (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                    return false;
        return true;
    };
    const auto pictureBefore = shown();

    SequencerPattern other;
    setCell (other.levels[0][5][3], 0.75f);
    const auto file = folder / "other.merbeat";
    // The root and scale the page has, which redraw the whole page when they
    // change: the pattern must bring its own drawing.
    ASSERT_TRUE (file.replaceWithText (document (serializePattern (other), ", \"swing\": 0.1, \"tempo\": 100, \"root\": 41, \"scale\": 4"),
                                       false, false, nullptr));

    ASSERT_TRUE (seqPanel().loadPatternFrom (file));
    const auto loaded = pattern();
    const auto settingsLoaded = settings();
    ASSERT_TRUE (loaded != before);
    EXPECT_EQ (settingsLoaded.tempo, 100.0f);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("|");
    EXPECT_FALSE (sameImage (shown(), pictureBefore)) << "the page shows the loaded pattern";

    // The editor's timer and the tree's own copy of the values, as they run
    // after a dialog's result.
    tick();
    widgetharness::deliverMessages (100);
    tick();

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    editor->keyPressed (juce::KeyPress ('z', ctrl, 0));
    EXPECT_TRUE (pattern() == before) << "one Ctrl+Z did not bring the pattern back";
    EXPECT_TRUE (settings() == settingsBefore) << settings().tempo;
    EXPECT_TRUE (sameImage (shown(), pictureBefore)) << "the page does not show the pattern brought back";

    editor->keyPressed (juce::KeyPress ('z', ctrl | juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (pattern() == loaded) << "Ctrl+Shift+Z did not bring the loaded pattern back";
    EXPECT_TRUE (settings() == settingsLoaded) << settings().tempo;
}
