#include "toolkit/TextCaret.h"

TextCaret::TextCaret (juce::Component* keyFocusOwner)
    : juce::CaretComponent (keyFocusOwner), FrameTimer (static_cast<juce::Component&> (*this)),
      owner (keyFocusOwner), hasOwner (keyFocusOwner != nullptr)
{
}

void TextCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    // As the framework's caret: shown at once where it now stands, and its
    // blink started again from here.
    setVisible (shouldBeShown());
    setBounds (characterArea.withWidth (2));

    if (ownerHasFocus())
        FrameTimer::startTimer (blinkMs);
    else
        FrameTimer::stopTimer();
}

void TextCaret::timerCallback()
{
    // A box that lost the focus has moved the caret already (and so stopped
    // this); this covers a focus that went without the box hearing of it.
    if (! ownerHasFocus())
    {
        setVisible (false);
        FrameTimer::stopTimer();
        return;
    }

    setVisible (shouldBeShown() && ! isVisible());
}

bool TextCaret::ownerHasFocus() const
{
    if (! hasOwner)
        return true;

    return owner != nullptr && owner->hasKeyboardFocus (false);
}

bool TextCaret::shouldBeShown() const
{
    if (! hasOwner)
        return true;

    return owner != nullptr && owner->hasKeyboardFocus (false) && ! owner->isCurrentlyBlockedByAnotherModalComponent();
}
