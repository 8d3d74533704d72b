#pragma once

#include <string>

namespace orvanic::test {

// A pseudo-terminal whose far end (the master) the test holds: the port
// side is opened by name, as a serial port is.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The port side's path; empty when none could be made.
    const std::string& path() const { return m_path; }
    // The far end goes away, as a device unplugged.
    void closeFarEnd();

private:
    int m_master = -1;
    std::string m_path;
};

}  // namespace orvanic::test
