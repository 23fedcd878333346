#pragma once

#include <juce_core/juce_core.h>

// The instrument's log file, "meridane.log", shared by every processor of the
// process. Every message of the program and of the framework goes to it
// through juce::Logger::writeToLog.

// Where the log lives: CORVANE_LOG_DIR when it is set and not empty (a
// relative value counts from the working folder), else the product folder;
// an invalid File when neither exists.
juce::File getLogFolder();

// "Meridane <version> on <system>".
juce::String getLogWelcomeText();

// Opens the process-wide file logger on the log folder's "meridane.log" and
// makes it the framework's current logger. The first call does the work and
// later calls return the same logger. An existing file larger than
// maxLogFileBytes is first cut to its last part, starting at a line. With no
// log folder at all nothing is written anywhere (the reason goes to the
// framework's debug output) and the result is null.
juce::FileLogger* setUpProcessLog();

constexpr juce::int64 maxLogFileBytes = 262144;
