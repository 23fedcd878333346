#pragma once

#include <juce_core/juce_core.h>

// The report written into the log when the program crashes.

// The calling thread's stack, at most 128 frames starting with this
// function's own, one line per frame whose symbol can be found:
// "<index>: <module>: <symbol> + 0x<offset>" and CR LF. Frames without a
// symbol are left out, so the indices may skip.
juce::String getSymbolisedBacktrace();

// The crash handler: writes "CRASH", a line feed and the back-trace as one
// message to the current logger. The framework calls it on the crashing
// thread; its argument is not read.
void writeCrashReport (void*);

// Makes writeCrashReport the process's crash handler. Only the standalone
// program may do this: in a plug-in the handler would replace the host's own
// and end the host's process.
void installCrashHandler();
