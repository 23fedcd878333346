#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Runs the child program in a process of its own with this process's
// environment changed as given (a value of nullopt removes the variable),
// and collects what it prints on its standard output and error.
struct ChildRun
{
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;   // when it exited
    int signal = 0;      // when a signal ended it
    juce::String output;

    bool exitedCleanly() const { return started && ! timedOut && signal == 0 && exitCode == 0; }
};

using ChildEnvironment = std::map<std::string, std::optional<std::string>>;

// killWhenPrinted: when the child prints this, it is killed at once with
// SIGKILL, as a crash or a user's kill would end it.
ChildRun runChild (const std::vector<std::string>& args, const ChildEnvironment& environment, int timeoutMs = 60000,
                   const std::string& killWhenPrinted = {});

// How long a child waits for the process's first update check before it
// gives up and says so: the check comes 9 s after the first processor, later
// on a busy machine or in a sanitized build, never two minutes later.
constexpr int updateCheckPatienceMs = 120000;

// A home folder of its own for one child: with or without a documents folder,
// and no user-dirs file, so the child's documents folder is exactly what the
// test made.
class ScratchHome
{
public:
    explicit ScratchHome (bool withDocuments);
    ~ScratchHome();

    juce::File home() const { return root; }
    juce::File documents() const { return root.getChildFile ("Documents"); }

    // HOME and XDG_CONFIG_HOME pointing here; CORVANE_* unset.
    ChildEnvironment environment() const;

private:
    juce::File root;
};
