#include "editor/KeyboardRefresh.h"

KeyboardRefresh::KeyboardRefresh (juce::MidiKeyboardComponent& k) : FrameTimer (k), keyboard (k)
{
    // The keyboard's timer is a private base of the framework keyboard, so
    // only an explicit conversion reaches it; its callback (the look) stays
    // public and is what the ticks below call.
    auto& ownTimer = (juce::Timer&) keyboard;
    ownTimer.stopTimer();

    startTimer (intervalMs);
}

void KeyboardRefresh::timerCallback()
{
    keyboard.timerCallback();
}
