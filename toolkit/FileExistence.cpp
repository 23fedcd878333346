#include "toolkit/FileExistence.h"

#include "toolkit/ViewClock.h"

bool FileExistence::existsAsFile (const juce::File& file)
{
    // (No name is no file, and asking costs nothing: it is never kept.)
    if (file == juce::File())
        return false;

    const double now = ViewClock::nowMs();

    if (! known || file != asked || ! (now - askedAtMs < keptMs) || now < askedAtMs)
    {
        asked = file;
        exists = file.existsAsFile();
        askedAtMs = now;
        known = true;
    }

    return exists;
}
