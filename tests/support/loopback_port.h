#pragma once

#include <cstdint>
#include <sys/types.h>
#include <vector>

namespace orvanic::test {

// `count` different loopback TCP ports free at this moment. Another program
// may still take one before the server under test binds it, which the
// caller finds out with listensOn() and answers by trying again.
std::vector<std::uint16_t> freeLoopbackPorts(int count);

// Whether the process holds a socket listening on 127.0.0.1:port: a port
// that another program took does not count.
bool listensOn(pid_t pid, std::uint16_t port);

}  // namespace orvanic::test
