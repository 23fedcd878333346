#pragma once

#include <juce_core/juce_core.h>

// An advisory lock on a file or a folder that every other holder respects,
// in this process (another instance of the plug-in) or another one: held
// while a take is recorded into its file and while a session is saved into
// its folder, so that a start elsewhere never takes them for leftovers of a
// program that died. The system lets go of it when the holder dies.
class FileLock
{
public:
    // Takes the lock when nobody holds it; never waits.
    explicit FileLock (const juce::File& file);
    ~FileLock();

    bool isHeld() const noexcept { return descriptor >= 0; }

    // Lets go of it now.
    void release() noexcept;

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (FileLock)
};
