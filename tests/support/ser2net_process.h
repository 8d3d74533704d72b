#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

#include "support/temp_dir.h"

namespace orvanic::test {

// ser2net, a serial device server we did not write, in front of one serial
// device (a simulator's pseudo-terminal): a raw TCP accepter, a Telnet
// accepter with the COM-port option and one without it, each on a free
// loopback port. Started
// for one test and stopped (by its process id) when the object goes. It
// opens the device only while a client is connected, at 9600 8N1 unless
// the client sets the line over Telnet, and puts the device's settings back
// when the client leaves.
class Ser2netProcess {
public:
    static constexpr const char* kPath = "/usr/sbin/ser2net";
    static constexpr int kSpeed = 9600;

    // Whether the program is there at all, for a test to skip without it.
    static bool installed();

    explicit Ser2netProcess(const std::string& device);
    ~Ser2netProcess();
    Ser2netProcess(const Ser2netProcess&) = delete;
    Ser2netProcess& operator=(const Ser2netProcess&) = delete;

    // The port names that reach the device: tcp://127.0.0.1:N and
    // rfc2217://127.0.0.1:M.
    std::string tcpName() const;
    std::string rfc2217Name() const;
    // rfc2217://127.0.0.1:K, where ser2net speaks Telnet without the
    // COM-port option, as a server set up without it does.
    std::string plainTelnetName() const;

private:
    bool start(const std::string& device);
    void stop();

    TempDir m_dir;
    pid_t m_pid = -1;
    std::uint16_t m_rawPort = 0;
    std::uint16_t m_telnetPort = 0;
    std::uint16_t m_plainTelnetPort = 0;
};

}  // namespace orvanic::test
