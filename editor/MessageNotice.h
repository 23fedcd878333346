#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A message the user has to read before going on (a pattern that could not
// be saved, an action that cannot run): the framework's asynchronous message
// box with one OK button, over the component it concerns (the desktop's
// centre when that is gone). Message thread.
void showMessageNotice (juce::Component* concerning, const juce::String& title, const juce::String& message);

// The title of the notice that an action cannot run without audio (its text
// is LoopRecorder::noAudioText).
inline constexpr const char* noAudioTitle = "No audio device";
