#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where a modal card (choice sheet, note picker) or a knob's value pop-up is
// laid for a component: over the instrument's editor, which carries the look
// and feel, so that the card draws in the instrument's style, and on the
// editor's scaled design canvas when the component sits on it, so that the
// card's sizes are design-canvas pixels like everything around it.
//
// Walking up from the component, the host is the outermost ancestor that
// still wears a CorvaneLookAndFeel; the walk stops early at a scaled
// (transformed) ancestor and at a plug-in editor. When the component does not
// wear the look and feel at all, its top-level component is the host.
juce::Component& findOverlayHost (juce::Component& component);
