/*
 * Starts the child program with a changed environment, gathers its output through one pipe until
 * it ends, is killed or runs out of time, and then reaps it to learn how it ended. The scratch
 * home supplies an environment that points the child at a temporary folder, which lasts as long as
 * the object, so it has to outlive the run.
 */
#include "tests/process/ChildRun.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildRun runChild (const std::vector<std::string>& args, const ChildEnvironment& environment, int timeoutMs,
                   const std::string& killWhenPrinted)
{
    ChildRun result;

    // Keyed by name, so that a changed variable replaces the inherited one instead of standing
    // beside it. The split is at the first '=': "A=b=c" gives A the value "b=c".
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        const auto eq = entry.find ('=');
        if (eq != std::string::npos)
            merged[entry.substr (0, eq)] = entry.substr (eq + 1);
    }
    for (auto& [name, value] : environment)
    {
        if (value)
            merged[name] = *value;
        else
            merged.erase (name);
    }

    std::vector<std::string> envStrings;
    for (auto& [name, value] : merged)
        envStrings.push_back (name + "=" + value);
    // Pointers are taken only once the string vectors are complete; a later push_back could move
    // the strings and leave them dangling.
    std::vector<char*> envp, argv;
    for (auto& s : envStrings)
        envp.push_back (s.data());
    envp.push_back (nullptr);

    std::string program (MERIDANE_PROCESS_CHILD);
    std::vector<std::string> argStrings { program };
    argStrings.insert (argStrings.end(), args.begin(), args.end());
    for (auto& s : argStrings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    int pipeFds[2];
    if (pipe (pipeFds) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child keeps the write end only as its outputs 1 and 2, so both arrive in one stream.
    posix_spawn_file_actions_addclose (&actions, pipeFds[0]);
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose (&actions, pipeFds[1]);

    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    // While this process held a write end open, read would never report the end of the output.
    close (pipeFds[1]);

    if (spawned != 0)
    {
        close (pipeFds[0]);
        return result;
    }
    result.started = true;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    juce::MemoryOutputStream out;
    for (;;)
    {
        // Whole milliseconds: with 0.7 ms left this is 0 and counts as time up.
        const int left = (int) (deadline - juce::Time::getMillisecondCounterHiRes());
        if (left <= 0)
        {
            result.timedOut = true;
            kill (pid, SIGKILL);
            break;
        }

        pollfd p { pipeFds[0], POLLIN, 0 };
        if (poll (&p, 1, left) < 0 && errno != EINTR)
            break;

        // Still 0 after a poll that timed out or was interrupted, which sends the loop back to the
        // deadline check.
        if (p.revents != 0)
        {
            char chunk[4096];
            const auto got = read (pipeFds[0], chunk, sizeof (chunk));
            if (got <= 0)
                break;
            out.write (chunk, (size_t) got);
            // Searches all output so far, since the text may be split between two reads.
            if (! killWhenPrinted.empty() && out.toString().contains (killWhenPrinted.c_str()))
            {
                kill (pid, SIGKILL);
                break;
            }
        }
    }
    close (pipeFds[0]);

    int status = 0;
    // Also collects a child killed above, whose signal then reads SIGKILL.
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
    if (WIFSIGNALED (status))
        result.signal = WTERMSIG (status);
    result.output = out.toString();
    return result;
}

ScratchHome::ScratchHome (bool withDocuments)
    // Named after this process: test programs run side by side, and two of
    // them could otherwise both find the same name free and share a home.
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getNonexistentChildFile ("meridane-home-" + juce::String ((int) getpid()), "", false))
{
    root.createDirectory();
    if (withDocuments)
        documents().createDirectory();
}

ScratchHome::~ScratchHome()
{
    root.deleteRecursively();
}

// The nullopt entries keep values set for the test program itself from reaching the child; a test
// may put its own in their place.
ChildEnvironment ScratchHome::environment() const
{
    return {
        { "HOME", root.getFullPathName().toStdString() },
        { "XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toStdString() },
        { "CORVANE_LOG_DIR", std::nullopt },
        { "CORVANE_AUTOTAP", std::nullopt },
    };
}
