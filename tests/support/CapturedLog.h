#pragma once

#include <juce_core/juce_core.h>

// Collects what the instrument writes to the framework's logger, and puts
// the previous logger back afterwards.
struct CapturedLog : juce::Logger
{
    CapturedLog() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override { lines.add (message); }

    int linesStartingWith (const juce::String& start) const
    {
        int n = 0;
        for (const auto& line : lines)
            n += line.startsWith (start) ? 1 : 0;
        return n;
    }

    juce::Logger* previous;
    juce::StringArray lines;
};
