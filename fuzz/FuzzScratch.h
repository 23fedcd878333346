#pragma once

#include <juce_core/juce_core.h>

#include <unistd.h>

// For harnesses whose parser reads a file: a folder of the run in the build's
// artifacts, build-fuzz/artifacts/fuzz/<harness>/scratch-<process>, gone when
// the run ends (one a crash stopped holds the input it died on).
inline const juce::File& fuzzScratchFolder (const char* harness)
{
    struct Folder
    {
        explicit Folder (const char* name)
            : folder (juce::File (MERIDANE_BINARY_DIR "/artifacts/fuzz").getChildFile (name)
                          .getChildFile ("scratch-" + juce::String ((int) ::getpid())))
        {
            folder.createDirectory();
        }

        ~Folder() { folder.deleteRecursively(); }

        const juce::File folder;
    };

    static const Folder scratch (harness);
    return scratch.folder;
}
