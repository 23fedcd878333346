#pragma once

#include <juce_core/juce_core.h>

// The file a save dialog's choice is written to: a name typed without any
// extension gets the one given (".meridane", ".merbeat"), since the load
// dialogs list only files that have it, and a patch saved as "mine" would
// seem to be gone. A name with an extension of its own is kept as typed.
juce::File savedFileName (const juce::File& chosen, const juce::String& extension);
