#pragma once

#include <juce_core/juce_core.h>

#include "tests/support/ScopedEnv.h"

// A home of its own, with or without a documents folder, for the length of a
// test: whatever the instrument writes under the user's folders lands in it,
// and the product folder is then exactly what the test made. Its name is
// unique, so that test programs running side by side never share one (a name
// that was merely free when picked let one program remove another's home).
class ScopedHome
{
public:
    explicit ScopedHome (bool withDocuments = true)
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("meridane-home-" + juce::Uuid().toDashedString()))
    {
        root.createDirectory();
        if (withDocuments)
            root.getChildFile ("Documents").createDirectory();
    }
    ~ScopedHome() { root.deleteRecursively(); }

    ScopedHome (const ScopedHome&) = delete;
    ScopedHome& operator= (const ScopedHome&) = delete;

    juce::File productFolder() const { return root.getChildFile ("Documents/Meridane"); }
    int filesInside() const { return root.findChildFiles (juce::File::findFilesAndDirectories, true).size(); }

    const juce::File root;

private:
    ScopedEnv home { "HOME", root.getFullPathName().toRawUTF8() };
    ScopedEnv config { "XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8() };
};
