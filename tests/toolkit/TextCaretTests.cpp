#include "tests/support/HeadlessWindow.h"
#include "toolkit/CorvaneLookAndFeel.h"
#include "toolkit/TextCaret.h"

#include <gtest/gtest.h>

// The caret of a text box shows and blinks while the box has the focus, on
// the refreshes of its window, and neither shows nor ticks while it has not.

namespace
{
struct TwoBoxes : juce::Component
{
    explicit TwoBoxes (juce::LookAndFeel& look)
    {
        for (auto* box : { &first, &second })
        {
            box->setLookAndFeel (&look);
            addAndMakeVisible (*box);
        }

        setSize (200, 60);
        first.setBounds (0, 0, 200, 30);
        second.setBounds (0, 30, 200, 30);
    }

    ~TwoBoxes() override
    {
        for (auto* box : { &first, &second })
            box->setLookAndFeel (nullptr);
    }

    // The caret sits inside the box's viewport.
    static TextCaret* caretOf (juce::Component& box)
    {
        for (auto* child : box.getChildren())
        {
            if (auto* caret = dynamic_cast<TextCaret*> (child))
                return caret;
            if (auto* inner = caretOf (*child))
                return inner;
        }
        return nullptr;
    }

    juce::TextEditor first, second;
};

// Refreshes the window until one comes after the blink's interval.
void refreshAfterABlink (HeadlessWindow& window)
{
    juce::Thread::sleep (TextCaret::blinkMs + 20);
    window.refresh();
}
} // namespace

TEST (TextCaret, BlinksOnItsWindowsRefreshesOnlyWhileItsBoxHasTheFocus)
{
    CorvaneLookAndFeel look;
    TwoBoxes boxes (look);
    HeadlessWindow window (boxes);
    window.refresh();

    auto* caret = boxes.caretOf (boxes.first);
    ASSERT_NE (caret, nullptr) << "every text box gets the look and feel's caret";

    // Without the focus: hidden, and no blink running.
    EXPECT_FALSE (caret->isVisible());
    EXPECT_FALSE (caret->isBlinking());
    refreshAfterABlink (window);
    EXPECT_FALSE (caret->isVisible());

    // With it: shown at once, two pixels wide, then off and on again, one
    // change for each refresh after the interval.
    boxes.first.grabKeyboardFocus();
    ASSERT_TRUE (boxes.first.hasKeyboardFocus (false));
    EXPECT_TRUE (caret->isVisible());
    EXPECT_TRUE (caret->isBlinking());
    EXPECT_EQ (caret->getWidth(), 2);
    EXPECT_GT (caret->getHeight(), 0);

    refreshAfterABlink (window);
    EXPECT_FALSE (caret->isVisible());
    refreshAfterABlink (window);
    EXPECT_TRUE (caret->isVisible());

    // Typing moves it and shows it again straight away.
    refreshAfterABlink (window);
    EXPECT_FALSE (caret->isVisible());
    boxes.first.insertTextAtCaret ("moon");
    EXPECT_TRUE (caret->isVisible());

    // The focus moves to the other box: this caret hides and stops, that one blinks.
    boxes.second.grabKeyboardFocus();
    EXPECT_FALSE (caret->isVisible());
    EXPECT_FALSE (caret->isBlinking());
    ASSERT_NE (boxes.caretOf (boxes.second), nullptr);
    EXPECT_TRUE (boxes.caretOf (boxes.second)->isBlinking());
    refreshAfterABlink (window);
    EXPECT_FALSE (caret->isVisible());
}
