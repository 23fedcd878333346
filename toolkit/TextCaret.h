#pragma once

#include "toolkit/FrameTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The text caret of every text box: a bar two pixels wide at the character
// it stands on, in the caret colour, blinking every 380 ms while its box
// holds the keyboard focus, as the framework's caret does.
//
// The framework's caret blinks on a timer of its own that, once its box has
// been laid out, runs for as long as the box exists, focused or not: a due
// moment of the framework's timer thread, and a wake of the message thread,
// every 380 ms for each text box of the editor, for a caret that shows
// nothing. This one blinks on the refreshes of its window (FrameTimer) and
// only while its box has the focus; the box moves it (and so starts or
// stops its blinking) whenever the focus comes or goes.
//
// Message thread only.
class TextCaret : public juce::CaretComponent,
                  private FrameTimer
{
public:
    static constexpr int blinkMs = 380;

    // keyFocusOwner: the text box whose focus the caret follows (none: the
    // caret always shows).
    explicit TextCaret (juce::Component* keyFocusOwner);

    void setCaretPosition (const juce::Rectangle<int>& characterArea) override;

    bool isBlinking() const noexcept { return FrameTimer::isTimerRunning(); }

private:
    void timerCallback() override;
    bool shouldBeShown() const;
    bool ownerHasFocus() const;

    juce::Component::SafePointer<juce::Component> owner;
    bool hasOwner;
};
