#!/usr/bin/env python3
# Holds a loopback port where a connection is refused at once: it binds a
# port the system picks and never listens on it, so that no other program on
# the machine can be listening there while it runs (a fixed port such as 9
# may well have a service that takes the connection and never answers).
# Prints the port once it holds it, and keeps it until it is stopped or the
# script that started it has ended.
import os
import socket
import time

parent = os.getppid()
holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
holder.bind(("127.0.0.1", 0))
print(holder.getsockname()[1], flush=True)

# A script killed outright leaves this process to another parent: it is not
# kept holding the port for ever.
while os.getppid() == parent:
    time.sleep(0.5)
