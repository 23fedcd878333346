#pragma once

#include "toolkit/FrameTimer.h"

#include <juce_audio_utils/juce_audio_utils.h>

// The on-screen keyboard's look at the keyboard state for notes that came
// from elsewhere (the host's MIDI, the computer keyboard, the drum pads), 20
// times a second as the framework keyboard looks, on the refreshes of the
// keyboard's window instead of on a timer of its own.
//
// The framework keyboard looks on a timer that it starts when it is made and
// never stops: a due moment of the framework's timer thread, and a wake of
// the message thread, every 50 ms whatever the window shows. The window
// refreshes anyway, so the look rides on those refreshes (FrameTimer), and
// the keyboard's own timer is stopped. A look with no note changed since the
// last one does nothing, as before.
//
// Message thread only.
class KeyboardRefresh : private FrameTimer
{
public:
    static constexpr int intervalMs = 50;

    explicit KeyboardRefresh (juce::MidiKeyboardComponent& keyboard);

    bool isLooking() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;

    juce::MidiKeyboardComponent& keyboard;
};
