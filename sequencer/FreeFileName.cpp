/*
 * Probes the disk for a name and creates nothing, so the result is free only until something takes
 * it.
 */
#include "sequencer/FreeFileName.h"

juce::File firstFreeChild (const juce::File& folder, const juce::String& name, const juce::String& suffix)
{
    auto file = folder.getChildFile (name + suffix);
    for (int number = 2; file.exists(); ++number)
        file = folder.getChildFile (name + " (" + juce::String (number) + ")" + suffix);
    return file;
}
