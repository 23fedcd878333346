/*
 * Opens a note picker in a real test window, presses its buttons or sends it mouse and key events,
 * and checks what it shows and what it reports. Each test goes through the fixture: open() builds
 * the window and the picker, the lookup helpers read the picker's children afresh, and picks
 * gathers the callback's values. Picks and closing are checked after deliverMessages() has run.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/toolkit/PaintProbe.h"
#include "tests/toolkit/WidgetHarness.h"
#include "toolkit/PhoneNotePicker.h"
#include "toolkit/Theme.h"

using namespace paintprobe;
using namespace widgetharness;

namespace
{

class NotePickerTest : public ::testing::Test
{
protected:
    PhoneNotePicker& open (int lowest, int range, int current, int width = 500, int height = 400)
    {
        // Opening again replaces the previous window, but picks keeps its contents, so a test that
        // opens twice clears it in between.
        window = std::make_unique<TestWindow> (width, height);
        window->editor.addAndMakeVisible (anchor);
        anchor.setBounds (10, 10, 40, 20);
        // The range is a span above the lowest note, not a top note, and the callback's note
        // counts from the lowest: with 36 and 24, note 60 arrives as 24.
        PhoneNotePicker::show (anchor, lowest, range, current, [this] (int note) { picks.push_back (note); });
        // Thrown, the failure ends just this test.
        if (picker() == nullptr)
            throw std::runtime_error ("no note picker over the editor");

        return *picker();
    }

    // Null before open() and again once the picker has closed, which is how the tests detect
    // closing.
    PhoneNotePicker* picker() const
    {
        return window == nullptr ? nullptr : dynamic_cast<PhoneNotePicker*> (window->find (PhoneNotePicker::componentId));
    }

    // Needs an open picker, since the lookup is dereferenced unchecked.
    juce::Button& button (const juce::String& text) const { return *buttonWithText (*picker(), text); }

    // The twelve note buttons, in order: every text button but the four
    // fixed ones.
    std::vector<juce::TextButton*> notes() const
    {
        return childrenOfType<juce::TextButton> (*picker(), [] (juce::TextButton& b)
        {
            // Excluding the fixed texts, rather than matching note names, keeps the blank buttons
            // past the top note in the list, so indices stay semitones above C.
            return ! juce::StringArray { "<", ">", "Rest", "Done" }.contains (b.getButtonText());
        });
    }

    juce::String octaveText() const
    {
        return childrenOfType<juce::Label> (*picker(), [] (juce::Label& l) { return l.getText().startsWith ("Octave"); })
            .front()->getText();
    }

    juce::String noteTexts() const
    {
        // A minus marks a disabled button and a star the toggled one, so a lone "-" is a disabled
        // button without text.
        juce::StringArray texts;

        for (auto* b : notes())
            texts.add (b->getButtonText() + (b->isEnabled() ? "" : "-") + (b->getToggleState() ? "*" : ""));

        return texts.joinIntoString (" ");
    }

    juce::TextButton anchor { "C4" };
    // Declared after the anchor, so it is destroyed first, while the anchor it shows still exists.
    std::unique_ptr<TestWindow> window;
    std::vector<int> picks;
};

TEST_F (NotePickerTest, OpensOnTheOctaveOfTheCurrentNote)
{
    auto& p = open (0, 127, 60);
    EXPECT_EQ (p.getParentComponent(), &window->editor);
    EXPECT_TRUE (p.isCurrentlyModal (false));
    EXPECT_EQ (octaveText(), "Octave 4");
    EXPECT_EQ (noteTexts(), "C4* C#4 D4 D#4 E4 F4 F#4 G4 G#4 A4 A#4 B4");
    EXPECT_TRUE (button ("<").isEnabled());
    EXPECT_TRUE (button (">").isEnabled());
}

TEST_F (NotePickerTest, OctaveButtonsStopAtTheEndsOfTheRange)
{
    open (0, 127, 60);

    for (int i = 0; i < 5; ++i)
        click (button (">"));

    EXPECT_EQ (octaveText(), "Octave 9");
    // Octave 9 starts at 120, so the top note 127 is its eighth button, G9, and the last four have
    // no note.
    EXPECT_EQ (noteTexts(), "C9 C#9 D9 D#9 E9 F9 F#9 G9 - - - -");
    EXPECT_FALSE (button (">").isEnabled());

    // Ten presses lead from octave 9 to -1; the other two show that it stops there.
    for (int i = 0; i < 12; ++i)
        click (button ("<"));

    EXPECT_EQ (octaveText(), "Octave -1");
    EXPECT_EQ (notes().front()->getButtonText(), "C-1");
    EXPECT_FALSE (button ("<").isEnabled());
}

TEST_F (NotePickerTest, ANoteIsTakenFromTheOctaveShownWhenItIsPressed)
{
    open (0, 127, 60);
    click (button ("<"));
    click (*notes()[9]);
    deliverMessages();
    // Asserted because front() on an empty vector is undefined.
    ASSERT_EQ (picks.size(), 1u);
    // Octave 3 starts at 48, and index 9 adds nine semitones.
    EXPECT_EQ (picks.front(), 57); // A3
    EXPECT_EQ (picker(), nullptr);
}

TEST_F (NotePickerTest, RestPicksMinusOneAndDoneOrAClickBesideTheCardPickNothing)
{
    open (0, 127, 60);
    click (button ("Rest"));
    deliverMessages();
    EXPECT_EQ (picks, std::vector<int> { -1 });
    EXPECT_EQ (picker(), nullptr);

    picks.clear();
    open (0, 127, 60);
    click (button ("Done"));
    deliverMessages();
    EXPECT_TRUE (picks.empty());
    EXPECT_EQ (picker(), nullptr);

    auto& p = open (0, 127, 60);
    p.mouseUp (mouseEventAt (p, { 250.0f, 200.0f })); // on the card
    EXPECT_NE (picker(), nullptr);
    p.mouseUp (mouseEventAt (p, { 4.0f, 4.0f }));
    deliverMessages();
    EXPECT_TRUE (picks.empty());
    EXPECT_EQ (picker(), nullptr);
}

TEST_F (NotePickerTest, EscapeIsNotThePickersToHandle)
{
    auto& p = open (0, 127, 60);
    // Returning false lets the key travel on to other handlers.
    EXPECT_FALSE (p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    deliverMessages();
    EXPECT_TRUE (p.isCurrentlyModal (false));
}

TEST_F (NotePickerTest, ANarrowRangeEnablesOnlyItsNotesAndPicksFromItsLowestNote)
{
    // Notes 36 ... 60: the octave of 40 is allowed whole, the octave
    // below it not at all, and of the octave of 60 only C4.
    open (36, 24, 40);
    EXPECT_EQ (octaveText(), "Octave 2");
    EXPECT_EQ (noteTexts(), "C2 C#2 D2 D#2 E2* F2 F#2 G2 G#2 A2 A#2 B2");
    // The octave below ends at 35, one under the lowest note.
    EXPECT_FALSE (button ("<").isEnabled());
    click (button (">"));
    click (button (">"));
    EXPECT_EQ (noteTexts(), "C4 C#4- D4- D#4- E4- F4- F#4- G4- G#4- A4- A#4- B4-");
    EXPECT_FALSE (button (">").isEnabled());

    click (*notes()[0]);
    deliverMessages();
    EXPECT_EQ (picks, std::vector<int> { 24 }); // 60 above the lowest note 36
}

TEST_F (NotePickerTest, SmallWindowCardAndButtonSizes)
{
    auto& p = open (0, 127, 60, 300, 200);
    const auto image = paint (p);

    // The card fills the window less 8 px on each side: 284 x 184.
    EXPECT_TRUE (pixelIs (image, 4, 100, juce::Colours::black.withAlpha ((juce::uint8) 0x73)));
    EXPECT_TRUE (pixelIs (image, 13, 100, getPalette()[0]));
    EXPECT_TRUE (pixelIs (image, 287, 100, getPalette()[0]));
    EXPECT_TRUE (pixelIs (image, 295, 100, juce::Colours::black.withAlpha ((juce::uint8) 0x73)));

    EXPECT_EQ (button ("Done").getBounds(), juce::Rectangle<int> (220, 16, 64, 44));
    EXPECT_EQ (button ("Rest").getBounds(), juce::Rectangle<int> (16, 16, 64, 44));
    EXPECT_EQ (button ("<").getBounds(), juce::Rectangle<int> (16, 64, 48, 44));
    EXPECT_EQ (button (">").getBounds(), juce::Rectangle<int> (236, 64, 48, 44));
    EXPECT_EQ (notes()[0]->getBounds(), juce::Rectangle<int> (16, 112, 64, 44));
    // Index 5 is the second button of the second row, four to a row: 16 + 67 across, 112 + 48
    // down.
    EXPECT_EQ (notes()[5]->getBounds(), juce::Rectangle<int> (83, 160, 64, 44));
}

} // namespace
