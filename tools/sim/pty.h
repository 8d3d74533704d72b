#pragma once

#include "line.h"

#include <string>

namespace orvanic::sim {

// The simulator's end of a pseudo-terminal. It keeps a raw slave descriptor
// open itself so the master never reads EIO while no client has the port.
class PseudoTerminal final : public Line {
public:
    PseudoTerminal();  // throws std::runtime_error
    ~PseudoTerminal() override;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& slavePath() const { return m_slavePath; }

    int fd() const override { return m_master; }
    std::size_t read(std::span<std::uint8_t> into) override;
    ssize_t write(std::span<const std::uint8_t> bytes) override;
    // The terminal stays for the next program that opens it.
    bool closed() const override { return false; }

    // Makes `path` a symbolic link to the slave (replacing an old link); it
    // is removed again on destruction. Throws std::runtime_error.
    void linkAs(const std::string& path);

    // Throws away answer bytes that no client has read.
    void dropStalledReader() override;
    int unreadCount() const override;

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::string m_link;
};

}  // namespace orvanic::sim
