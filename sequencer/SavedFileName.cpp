/*
 * Gives a chosen file the default extension, leaving an empty choice empty.
 */
#include "sequencer/SavedFileName.h"

juce::File savedFileName (const juce::File& chosen, const juce::String& extension)
{
    if (chosen == juce::File() || chosen.getFileExtension().isNotEmpty())
        return chosen;
    return chosen.withFileExtension (extension);
}
