#include "targets/standalone/QuitSignals.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD

#include <cerrno>
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int signalsCaught[] { SIGINT, SIGTERM };

// Where the handler writes; set before the handlers go in and after they
// are gone, never while one may run.
volatile std::sig_atomic_t wakeEnd = -1;

struct sigaction previousActions[std::size (signalsCaught)];

extern "C" void wakeMessageThread (int)
{
    // Only what is safe in a signal handler: a write that never waits (the
    // pipe does not block; a full pipe already holds a wake), errno kept.
    const int savedErrno = errno;
    const char signalled = 1;
    [[maybe_unused]] const auto written = ::write (wakeEnd, &signalled, 1);
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> callback)
    : onSignal (std::move (callback))
{
    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int fd) { readPipe (fd); });
    wakeEnd = pipeEnds[1];

    struct sigaction action {};
    action.sa_handler = wakeMessageThread;
    sigemptyset (&action.sa_mask);
    // A call a signal cuts into goes on, wherever it was.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size (signalsCaught); ++i)
        sigaction (signalsCaught[i], &action, &previousActions[i]);
}

QuitSignals::~QuitSignals()
{
    if (pipeEnds[0] < 0)
        return;

    for (size_t i = 0; i < std::size (signalsCaught); ++i)
        sigaction (signalsCaught[i], &previousActions[i], nullptr);
    wakeEnd = -1;

    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
}

void QuitSignals::readPipe (int readEnd)
{
    char bytes[16];
    for (;;)
    {
        const auto n = ::read (readEnd, bytes, sizeof (bytes));
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            if (onSignal)
                onSignal();
    }
}

#else

// Elsewhere the system's own ways of ending a program apply.
QuitSignals::QuitSignals (std::function<void()> callback) : onSignal (std::move (callback)) {}
QuitSignals::~QuitSignals() = default;
void QuitSignals::readPipe (int) {}

#endif
