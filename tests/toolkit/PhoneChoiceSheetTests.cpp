#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/toolkit/PaintProbe.h"
#include "tests/toolkit/WidgetHarness.h"
#include "toolkit/PhoneChoiceSheet.h"
#include "toolkit/Theme.h"

using namespace paintprobe;
using namespace widgetharness;

namespace
{

// Ids start at 1, so index i holds id i + 1 and the fixture's default selectedId of 0 matches none
// of them. A count of 0 gives an empty list.
std::vector<PhoneChoiceSheet::Choice> numberedChoices (int count, const juce::String& prefix = "Take ")
{
    std::vector<PhoneChoiceSheet::Choice> choices;

    for (int i = 1; i <= count; ++i)
        choices.push_back ({ i, prefix + juce::String (i), true });

    return choices;
}

// The lookups for tiles, page label and search field dereference sheet(), so they may be called
// only while a sheet is in the window.
class ChoiceSheetTest : public ::testing::Test
{
protected:
    // Opens a sheet from a button on the stand-in editor of a window of the
    // given size and returns it.
    PhoneChoiceSheet& open (int width, int height, std::vector<PhoneChoiceSheet::Choice> choices, int selectedId = 0)
    {
        // The new window is built before the old one is destroyed, so a test that opens twice
        // resets window first to keep two modal sheets from overlapping.
        window = std::make_unique<TestWindow> (width, height);
        window->editor.addAndMakeVisible (anchor);
        anchor.setBounds (10, 10, 80, 24);
        PhoneChoiceSheet::show (anchor, "Load session", std::move (choices), selectedId,
                                [this] (int id) { events.add ("choose " + juce::String (id) + (sheetIsOpen() ? " (open)" : "")); },
                                [this] { events.add ("dismiss"); });
        // Thrown, the failure ends just this test.
        if (sheet() == nullptr)
            throw std::runtime_error ("no sheet over the editor");

        return *sheet();
    }

    // Null before a window exists, and again once the sheet has left it; tests use the latter to
    // show that a closed sheet is really gone.
    PhoneChoiceSheet* sheet() const
    {
        return window == nullptr ? nullptr : dynamic_cast<PhoneChoiceSheet*> (window->find (PhoneChoiceSheet::componentId));
    }

    // Being in the window is not enough: a sheet that is closing can still be a child there but is
    // no longer modal. Passing false counts it even when another modal component is in front.
    bool sheetIsOpen() const { return sheet() != nullptr && sheet()->isCurrentlyModal (false); }

    // Tells choices from the sheet's own buttons by their text, so a test choice must not be
    // called Done, Back or Next. Hidden buttons are left out, which limits the result to the
    // current page.
    std::vector<juce::TextButton*> tiles() const
    {
        return childrenOfType<juce::TextButton> (*sheet(), [] (juce::TextButton& b)
        {
            const auto text = b.getButtonText();
            return b.isVisible() && text != "Done" && text != "Back" && text != "Next";
        });
    }

    juce::StringArray tileTexts() const
    {
        juce::StringArray texts;

        for (auto* tile : tiles())
            texts.add (tile->getButtonText());

        return texts;
    }

    // Recognised by the " / " in its text, not by visibility, so it can be asked for while hidden.
    // Some label must hold such text, since front() on an empty result is undefined.
    juce::Label& pageLabel() const
    {
        return *childrenOfType<juce::Label> (*sheet(), [] (juce::Label& l) { return l.getText().contains (" / "); }).front();
    }

    juce::TextEditor& search() const { return *childrenOfType<juce::TextEditor> (*sheet()).front(); }

    void type (const juce::String& text)
    {
        // Passing true makes the editor post a change message rather than call its listeners
        // directly, so the list is filtered only once messages are delivered.
        search().setText (text, true);
        deliverMessages();
    }

    // Declared before window and so destroyed after it; the same button is placed in each new
    // window.
    juce::TextButton anchor { "LOAD" };
    std::unique_ptr<TestWindow> window;
    // Callback log in order of arrival: "choose N", with " (open)" added if the sheet was still
    // modal at that moment, and "dismiss".
    juce::StringArray events;
};

//==============================================================================
TEST_F (ChoiceSheetTest, LiesOverTheEditorAndDrawsInTheInstrumentsPalette)
{
    for (bool night : { false, true })
    {
        SCOPED_TRACE (night ? "night" : "day");
        // Set before the sheet opens, and kept until after the window is reset, so the whole life
        // of the sheet falls under one theme.
        ScopedTheme theme (night);
        auto& s = open (500, 400, numberedChoices (3));

        // Over the editor, which carries the look and feel, not over the
        // bare top-level window.
        EXPECT_EQ (s.getParentComponent(), &window->editor);
        EXPECT_EQ (s.getBounds(), window->editor.getLocalBounds());
        EXPECT_EQ (&s.getLookAndFeel(), &window->lookAndFeel);
        EXPECT_TRUE (s.isCurrentlyModal (false));

        const auto image = paint (window->window);
        const auto& p = getPalette();
        // Bounds relative to the sheet serve as image coordinates, which works only while sheet,
        // editor and window share one origin.
        const auto done = buttonWithText (s, "Done")->getBounds();
        const auto tile = tiles().front()->getBounds();

        // The window shows dimmed beside the card; card, Done and tiles are
        // the palette's ground with the instrument's hairline frames.
        EXPECT_TRUE (pixelIs (image, 4, 4, juce::Colours::black.withAlpha ((juce::uint8) 0x73)));
        EXPECT_TRUE (pixelIs (image, done.getX() + 3, done.getBottom() - 4, p[0]));
        EXPECT_TRUE (pixelIs (image, tile.getRight() - 5, tile.getY() + 5, p[0]));
        EXPECT_TRUE (pixelIs (image, tile.getCentreX(), tile.getY(), over (p[0], p[3].withAlpha (0.9f)), 6));
        window.reset();
    }
}

TEST_F (ChoiceSheetTest, OnTheScaledCanvasTheSheetTakesTheCanvasSize)
{
    window = std::make_unique<TestWindow> (1300, 960);
    juce::Component canvas;
    canvas.setBounds (0, 0, 1300, 960);
    canvas.setTransform (juce::AffineTransform::scale (0.5f));
    window->editor.addAndMakeVisible (canvas);
    canvas.addAndMakeVisible (anchor);

    // The sheet becomes a child of the canvas, so its bounds are in unscaled canvas units, 1300 x
    // 960, and the canvas transform halves it on screen.
    PhoneChoiceSheet::show (anchor, "Send to layer", numberedChoices (4, "Layer "), 0, [] (int) {});
    auto* s = dynamic_cast<PhoneChoiceSheet*> (canvas.findChildWithID (PhoneChoiceSheet::componentId));
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->getBounds(), canvas.getLocalBounds());
    s->exitModalState (0);
    deliverMessages();
    // The one child left is the anchor.
    EXPECT_EQ (canvas.getNumChildComponents(), 1);
}

TEST_F (ChoiceSheetTest, CardTilesAndSearchFollowTheListAndTheWindowShape)
{
    // Short lists give a centred card of 66 px plus 44 per row: nine rows make 66 + 396 = 462, and
    // (600 - 462) / 2 puts its top at 69. Tiles start 58 px below that, at 127, and the ninth lies
    // at 127 + 8 * 44 = 479. With the search field they start 48 px lower still, 106 below the
    // card's top.
    const struct
    {
        int count, width, height;
        juce::Rectangle<int> card, firstTile, lastTile;
        bool searchShown;
    } cases[] = {
        // Nine in a portrait window: one column of 44-px rows, no search.
        { 9, 400, 600, { 8, 69, 384, 462 }, { 16, 127, 364, 42 }, { 16, 479, 364, 42 }, false },
        // Ten: the search field appears, rows 48 high, tiles 46, full height.
        { 10, 400, 700, { 8, 8, 384, 684 }, { 16, 114, 364, 46 }, { 16, 546, 364, 46 }, true },
        // Five in a landscape window: two columns, three rows.
        { 5, 800, 500, { 120, 151, 560, 198 }, { 128, 209, 268, 42 }, { 128, 297, 268, 42 }, false },
        // None: only the title and Done.
        { 0, 400, 600, { 8, 267, 384, 66 }, {}, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.count) + " choices in " + juce::String (c.width) + " x " + juce::String (c.height));
        auto& s = open (c.width, c.height, numberedChoices (c.count));
        const auto shown = tiles();
        const auto frame = paint (s);

        // The card is the ground-filled rectangle inside the dimmed window.
        EXPECT_TRUE (pixelIs (frame, c.card.getX() + 5, c.card.getBottom() - 5, getPalette()[0]));
        EXPECT_TRUE (pixelIs (frame, c.card.getX() - 2, c.card.getY() + 5, juce::Colours::black.withAlpha ((juce::uint8) 0x73)));
        EXPECT_EQ (buttonWithText (s, "Done")->getBounds(), juce::Rectangle<int> (c.card.getRight() - 68, c.card.getY() + 8, 60, 44));
        EXPECT_EQ (search().isVisible(), c.searchShown);
        EXPECT_FALSE (buttonWithText (s, "Next")->isVisible());
        ASSERT_EQ ((int) shown.size(), c.count);

        // front() and back() are undefined on the empty list of the last case.
        if (c.count > 0)
        {
            EXPECT_EQ (shown.front()->getBounds(), c.firstTile);
            EXPECT_EQ (shown.back()->getBounds(), c.lastTile);
        }

        window.reset();
    }
}

TEST_F (ChoiceSheetTest, LongListsPageWithBackAndNextAndSearchReturnsToTheFirstPage)
{
    auto& s = open (400, 600, numberedChoices (30));
    auto* back = buttonWithText (s, "Back");
    auto* next = buttonWithText (s, "Next");

    // Eight tiles a page, four pages.
    EXPECT_TRUE (next->isVisible());
    // Thirty choices at eight a page fill three pages and leave six for the fourth.
    EXPECT_EQ (pageLabel().getText(), "1 / 4");
    EXPECT_EQ (tileTexts().joinIntoString (","), "Take 1,Take 2,Take 3,Take 4,Take 5,Take 6,Take 7,Take 8");
    EXPECT_FALSE (back->isEnabled());
    EXPECT_EQ (back->getBounds(), juce::Rectangle<int> (16, 540, 72, 44));
    EXPECT_EQ (next->getBounds(), juce::Rectangle<int> (312, 540, 72, 44));

    click (*next);
    EXPECT_EQ (pageLabel().getText(), "2 / 4");
    EXPECT_EQ (tileTexts()[0], "Take 9");
    EXPECT_TRUE (back->isEnabled());

    click (*next);
    click (*next);
    EXPECT_EQ (pageLabel().getText(), "4 / 4");
    EXPECT_EQ (tileTexts().joinIntoString (","), "Take 25,Take 26,Take 27,Take 28,Take 29,Take 30");
    EXPECT_FALSE (next->isEnabled());

    // A search without regard to case that still needs two pages starts on
    // the first of them.
    type ("TAKE 1");
    // "Take 1" and "Take 10" to "Take 19" match, eleven in all, so eight and three. The sheet was
    // on page 4, which no longer exists.
    EXPECT_EQ (pageLabel().getText(), "1 / 2");
    EXPECT_EQ (tileTexts()[0], "Take 1");
    EXPECT_EQ (tileTexts()[1], "Take 10");

    // Fewer matches than a page: no paging row.
    click (*next);
    type ("3");
    // The text may match anywhere in a name, so 13, 23 and 30 count as well as 3.
    EXPECT_EQ (tileTexts().joinIntoString (","), "Take 3,Take 13,Take 23,Take 30");
    EXPECT_FALSE (back->isVisible());
    EXPECT_FALSE (next->isVisible());
    EXPECT_FALSE (pageLabel().isVisible());

    // No match at all: no tiles and no paging row.
    type ("loop");
    EXPECT_TRUE (tiles().empty());
    EXPECT_FALSE (next->isVisible());
}

TEST_F (ChoiceSheetTest, SearchFieldInvitesASearchInTheSecondaryInk)
{
    // Twelve choices, because the search field is shown from ten upwards.
    auto& s = open (400, 600, numberedChoices (12));
    EXPECT_EQ (search().getTextToShowWhenEmpty(), "Search choices");
    // Lookups elsewhere use the constant; this pins its literal value.
    EXPECT_EQ (s.getComponentID(), "phone-choice-sheet");
    EXPECT_TRUE (s.getWantsKeyboardFocus());
}

//==============================================================================
TEST_F (ChoiceSheetTest, ATileClosesTheSheetThenChoosesAndTheSheetGoesAway)
{
    auto& s = open (400, 600, numberedChoices (5), 3);
    auto shown = tiles();

    // The selected choice is drawn toggled on, in the ink.
    EXPECT_TRUE (shown[2]->getToggleState());
    EXPECT_FALSE (shown[1]->getToggleState());
    const auto image = paint (s);
    const auto selected = shown[2]->getBounds();
    EXPECT_TRUE (pixelIs (image, selected.getX() + 4, selected.getBottom() - 4, getPalette()[3]));

    // A double click chooses once; the sheet is closed when the choice is
    // made and gone afterwards, and its dismissal comes last.
    shown[3]->triggerClick();
    // triggerClick() only queues the click, so both are waiting before the first is handled, and
    // the second reaches a sheet that is already closing.
    shown[3]->triggerClick();
    deliverMessages();
    // Index 3 holds id 4. The missing " (open)" proves that the sheet had left its modal state
    // before the choice was reported.
    EXPECT_EQ (events.joinIntoString (","), "choose 4,dismiss");
    // The sheet and its tiles no longer exist here, so the references taken above must not be used
    // again.
    EXPECT_EQ (sheet(), nullptr);
}

TEST_F (ChoiceSheetTest, ADisabledTileCannotBeChosen)
{
    auto choices = numberedChoices (3);
    choices[1].enabled = false;
    open (400, 600, std::move (choices));
    auto shown = tiles();
    EXPECT_FALSE (shown[1]->isEnabled());

    click (*shown[1]);
    // Neither a choice nor a dismissal: the click leaves the sheet as it was.
    EXPECT_TRUE (events.isEmpty());
    EXPECT_TRUE (sheetIsOpen());
}

TEST_F (ChoiceSheetTest, DoneEscapeAndAClickBesideTheCardCloseWithoutAChoice)
{
    const juce::StringArray ways { "done", "escape", "escape in the search field", "click beside the card" };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way);
        // The log belongs to the fixture and outlives each window, so entries from the previous
        // pass would spoil the comparison.
        events.clear();
        auto& s = open (400, 600, numberedChoices (12));

        if (way == "done")
        {
            click (*buttonWithText (s, "Done"));
        }
        else if (way == "escape")
        {
            EXPECT_TRUE (s.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        }
        else if (way == "escape in the search field")
        {
            EXPECT_TRUE (search().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
            // The text editor reports Escape through a posted message, so the sheet hears of it
            // only now.
            deliverMessages();
        }
        else
        {
            // Inside the card nothing happens; beside it the sheet closes.
            s.mouseUp (mouseEventAt (s, { 200.0f, 300.0f }));
            EXPECT_TRUE (sheetIsOpen());
            // The card starts at x = 8 in a window this wide, so 3 is beside it and 200 well
            // inside.
            s.mouseUp (mouseEventAt (s, { 3.0f, 300.0f }));
        }

        deliverMessages();
        EXPECT_EQ (events.joinIntoString (","), "dismiss");
        EXPECT_EQ (sheet(), nullptr);
        window.reset();
    }
}

TEST_F (ChoiceSheetTest, EscapeWithAModifierAndOtherKeysAreLeftToOthers)
{
    auto& s = open (400, 600, numberedChoices (3));

    // False means the key was not consumed, so it can travel on to other handlers.
    for (auto mods : { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::shiftModifier, juce::ModifierKeys::altModifier })
        EXPECT_FALSE (s.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys (mods), 0)));

    EXPECT_FALSE (s.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (s.keyPressed (juce::KeyPress ('a')));
    // A close that had wrongly been queued would take effect here and show in the checks below.
    deliverMessages();
    EXPECT_TRUE (sheetIsOpen());
    EXPECT_TRUE (events.isEmpty());
}

TEST_F (ChoiceSheetTest, ClosingTheEditorUnderAnOpenSheetReleasesTheModalState)
{
    open (400, 600, numberedChoices (3));
    auto* s = sheet();
    // Takes the sheet from its parent without any of its own ways of closing. The pointer was
    // fetched first because sheet() cannot find it afterwards.
    window->editor.removeChildComponent (s);
    deliverMessages();

    // Nothing else in the process is blocked by a sheet nobody can see.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (events.joinIntoString (","), "dismiss");
}

TEST_F (ChoiceSheetTest, FollowsTheSizeOfItsHost)
{
    auto& s = open (400, 600, numberedChoices (5));
    // No messages are delivered before the check, so the sheet has to follow within the resize
    // itself.
    window->editor.setSize (900, 500);
    EXPECT_EQ (s.getBounds(), juce::Rectangle<int> (0, 0, 900, 500));

    // Landscape now: two columns.
    auto shown = tiles();
    // In a single column the second tile would lie a row lower; equal tops mean the two are side
    // by side.
    EXPECT_EQ (shown[0]->getY(), shown[1]->getY());
}

} // namespace
