// Loopback sockets of the tests' own small servers and relays: a listening socket on a free port, a
// connection to a port, and sending a whole buffer.
#pragma once

#include <string>

namespace testsupport {

// A socket listening on 127.0.0.1 at a free port, its number in port; -1 (and port 0) on failure.
int ListenOnLoopback(int backlog, int& port);
// A socket connected to 127.0.0.1:port; -1 on failure.
int ConnectToLoopback(int port);
// Sends all of data; false when the peer went away first (never a SIGPIPE).
bool SendAll(int fd, const std::string& data);

} // namespace testsupport
