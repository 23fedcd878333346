#pragma once

#include <juce_core/juce_core.h>

// Runs python3 with the arguments (a script file or "-c" and its text, then
// its own arguments) and returns what it printed, trimmed; "python3 did not
// start" when it could not be run. Tests use it for references written
// apart from the instrument's code.
inline juce::String runPython (const juce::StringArray& arguments)
{
    juce::StringArray command { "python3" };
    command.addArray (arguments);

    juce::ChildProcess python;
    if (! python.start (command))
        return "python3 did not start";
    const auto out = python.readAllProcessOutput().trim();
    python.waitForProcessToFinish (10000);
    return out;
}
