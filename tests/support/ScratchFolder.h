#pragma once

#include <juce_core/juce_core.h>

// A folder of its own for one test in the temporary folder, removed with
// everything in it afterwards. Its name is unique across the test programs
// that run side by side, not merely free when it was picked.
struct ScratchFolder
{
    explicit ScratchFolder (const char* prefix = "meridane-scratch")
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (juce::String (prefix) + "-" + juce::Uuid().toDashedString()))
    {
        folder.createDirectory();
    }
    ~ScratchFolder() { folder.deleteRecursively(); }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    juce::File operator/ (const char* name) const { return folder.getChildFile (name); }

    // The files directly inside.
    int files() const { return folder.getNumberOfChildFiles (juce::File::findFiles, "*"); }

    const juce::File folder;
};
