/*
 * Binds one loopback TCP socket on the first call and holds it until the process's statics are
 * destroyed; callers share its port.
 */
#include "tests/support/ClosedLoopbackPort.h"

#include "tests/support/LoopbackSocket.h"

#include <unistd.h>

ClosedLoopbackPort::ClosedLoopbackPort()
{
    // Close-on-exec keeps programs started by the tests from inheriting the bound socket.
    fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;

    // Without listen() the port answers every connection with a refusal.
    boundPort = bindToFreeLoopbackPort (fd);
    if (boundPort == 0)
    {
        ::close (fd);
        fd = -1;
    }
}

ClosedLoopbackPort::~ClosedLoopbackPort()
{
    if (fd >= 0)
        ::close (fd);
}

int ClosedLoopbackPort::port()
{
    static const ClosedLoopbackPort closed;
    return closed.boundPort;
}

std::string ClosedLoopbackPort::address()
{
    return "http://127.0.0.1:" + std::to_string (port());
}
