#pragma once

#include "line.h"

#include <cstdint>
#include <memory>

namespace orvanic::sim {

// One accepted network client: the line's bytes in a TCP stream.
class TcpClient final : public Line {
public:
    explicit TcpClient(int fd);
    ~TcpClient() override;
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    int fd() const override { return m_fd; }
    std::size_t read(std::span<std::uint8_t> into) override;
    ssize_t write(std::span<const std::uint8_t> bytes) override;
    bool closed() const override { return m_closed; }
    // Sent bytes cannot be taken back, so a client that stopped reading is let go.
    void dropStalledReader() override { m_closed = true; }
    // Bytes the client's side has not acknowledged yet.
    int unreadCount() const override;

private:
    int m_fd;
    bool m_closed = false;
};

// A listening socket on the loopback address. Clients are served one at a
// time: while one is served, the next ones wait in the listen backlog.
class TcpListener {
public:
    // Port 0 lets the system pick a free one. Throws std::runtime_error.
    explicit TcpListener(std::uint16_t port);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    std::uint16_t port() const { return m_port; }

    // Waits for the next client; null when a stop was requested meanwhile.
    std::unique_ptr<TcpClient> accept();

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

}  // namespace orvanic::sim
