#pragma once

#include <juce_core/juce_core.h>

// Whether a file is there, for a view's timer that asks many times a second:
// the file system is asked again only when the file asked about is another
// one, when the owner says the file may have changed, or once the answer it
// keeps is older than a couple of seconds (a file removed behind the
// instrument's back is seen within that). A stat on every 50 ms tick is
// file I/O on the message thread, which on a slow or network disk can stall
// the whole window. Message thread only; the time is the view clock's.
class FileExistence
{
public:
    static constexpr double keptMs = 2000.0;

    bool existsAsFile (const juce::File& file);

    // The next question asks the file system.
    void forget() noexcept { known = false; }

private:
    juce::File asked;
    bool known = false, exists = false;
    double askedAtMs = 0.0;
};
