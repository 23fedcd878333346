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
    if (peer == nullptr || ! peer->isFocused() || ! isOnScreen (component))
        return;

    // The framework's idea of the focus can also be left behind in another
    // window of the program that showed after this one.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused->getPeer() != peer || (focused != &component && focused->isParentOf (&component)))
        component.grabKeyboardFocus();
}
