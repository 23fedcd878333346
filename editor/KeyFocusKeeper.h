#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/FrameTimer.h"

// Keeps the keyboard focus on one component while its window has it. A
// window that gains the focus gives it to itself (or to whichever of its
// components had it last), so a component added to a window before the
// window showed never hears a key. The keeper looks ten times a second:
// while the component's window has the system's focus and the framework's
// focus sits on the window or another of the component's ancestors, in
// another window, or nowhere, it hands the focus on to the component.
// Components inside the component keep the focus they take (a text box being
// typed in), and so do other components of its window.
//
// Message thread only.
class KeyFocusKeeper : private FrameTimer
{
public:
    static constexpr int intervalMs = 100;

    explicit KeyFocusKeeper (juce::Component& component);
    ~KeyFocusKeeper() override;

private:
    void timerCallback() override;

    juce::Component& component;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyFocusKeeper)
};
