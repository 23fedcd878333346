#include "editor/KeyFocusKeeper.h"

#include "toolkit/OnScreen.h"

KeyFocusKeeper::KeyFocusKeeper (juce::Component& c) : FrameTimer (c), component (c)
{
    startTimer (intervalMs);
}

KeyFocusKeeper::~KeyFocusKeeper()
{
    stopTimer();
}

void KeyFocusKeeper::timerCallback()
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return;

    // The framework's idea of the focus can also be left behind in another
    // window of the program that showed after this one. Where it is where it
    // should be, the window system is not asked (each question is a round
    // trip to the display server).
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool misplaced = focused == nullptr || focused->getPeer() != peer
                        || (focused != &component && focused->isParentOf (&component));

    if (misplaced && peer->isFocused() && isOnScreen (component))
        component.grabKeyboardFocus();
}
