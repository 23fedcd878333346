#pragma once

#include <juce_core/juce_core.h>

// Runs python3 with the arguments (a script file or "-c" and its text, then
// its own arguments) and returns what it printed, trimmed; "python3 did not
// start" when it could not be run. Tests use it for references written
// apart from the instrument's code.
inline juce::String runPython (const juce::StringArray& arguments)
{
    // Debian's own interpreter where there is one: the modules tests read
    // files with (python3-mido, python3-soundfile) are installed for it,
    // whichever python3 comes first on the PATH.
    const juce::File system ("/usr/bin/python3");
    juce::StringArray command { system.existsAsFile() ? system.getFullPathName() : juce::String ("python3") };
    command.addArray (arguments);

    juce::ChildProcess python;
    if (! python.start (command))
        return "python3 did not start";
    const auto out = python.readAllProcessOutput().trim();
    python.waitForProcessToFinish (10000);
    return out;
}
