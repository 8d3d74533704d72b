#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_dir.h"

namespace orvanic::test {

// orvanic-sim on a pseudo-terminal of its own (or, given --tcp or
// --modbus-tcp, behind a loopback port), started for one test and stopped
// (by its process id) when the object goes.
class SimProcess {
public:
    // `scenario` is the text of a scenario file; empty for none.
    explicit SimProcess(std::vector<std::string> options = {}, std::string_view scenario = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Where a client connects, as the simulator printed it: the device path
    // (e.g. /dev/pts/4), tcp://127.0.0.1:N or modbus-tcp://127.0.0.1:N.
    const std::string& address() const { return m_address; }
    // The same, for callers that open a terminal.
    const std::string& portPath() const { return m_address; }
    // N of a network address; throws for a terminal.
    int tcpPort() const;

    // Stops the simulator now; its exit status (128 + N when signal N ended it).
    int stop();

    // How many requests the device has heard so far (its --record file),
    // for a test that waits until an exchange has begun.
    int requestsHeard() const;

private:
    TempDir m_dir;
    std::filesystem::path m_requests;
    pid_t m_pid = -1;
    int m_status = -1;
    std::string m_address;
};

}  // namespace orvanic::test
