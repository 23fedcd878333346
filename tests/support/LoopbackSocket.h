#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// Binds the TCP socket to 127.0.0.1 at a port the system picks as free, so
// that the port is this process's before anyone is told of it. Returns the
// port, or 0 when it could not be bound.
inline int bindToFreeLoopbackPort (int fd)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);

    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        return 0;

    return ntohs (address.sin_port);
}
