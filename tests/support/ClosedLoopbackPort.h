#pragma once

#include <string>

// A loopback port where a connection is refused at once: this process binds
// it and never listens on it, and keeps it for as long as it runs, so that no
// other program on the machine can be listening there. Requests the tests
// send "nowhere" go to it, whatever else the machine runs (a fixed port such
// as 9 may well have a service of its own that takes the connection and
// never answers).
class ClosedLoopbackPort
{
public:
    // The process's port, taken on first use; 0 when no socket could be bound.
    static int port();

    // "http://127.0.0.1:<port>".
    static std::string address();

private:
    ClosedLoopbackPort();
    ~ClosedLoopbackPort();

    int fd = -1;
    int boundPort = 0;
};
