#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Whether a component is visible on the screen: it and every parent visible,
// in a window that is not minimised. As juce::Component::isShowing, but the
// window's minimised state, which the framework asks the window system for
// each time (on Linux a round trip to the display server), is asked for at
// most four times a second per window; views whose timers look 25 to 30 times
// a second would otherwise spend more on asking than on drawing. Message
// thread only.
bool isOnScreen (const juce::Component&);
