#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "link/line_wake.h"

namespace orvanic {

struct TcpConnection {
    int fd = -1;              // non-blocking, close-on-exec; -1 when none was made
    bool interrupted = false;  // the wake cut the attempt short
    std::string reason;        // why none was made, for the operator
};

// Connects to `host` (a name, an IPv4 or an IPv6 address) at `port`, trying
// each address the name has, until `deadline`. A name lookup that hangs, a
// server that never answers and an interrupt all end the attempt in time.
TcpConnection connectTcp(const std::string& host, std::uint16_t port, std::chrono::steady_clock::time_point deadline,
                         const LineWake& wake);

// The operator's words for a socket error: the usual ones in Russian, any
// other as the system says it.
std::string socketErrorText(int error);

}  // namespace orvanic
