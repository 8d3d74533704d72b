#pragma once

#include <cstdint>
#include <span>
#include <sys/types.h>

namespace orvanic::sim {

// The device's end of the line: a pseudo-terminal's master, or the socket of
// the one network client being served. Non-blocking throughout, so that the
// loop only ever waits in poll.
class Line {
public:
    virtual ~Line() = default;

    // The descriptor to wait on.
    virtual int fd() const = 0;
    // Bytes read, 0 when none are there now or the line has closed.
    virtual std::size_t read(std::span<std::uint8_t> into) = 0;
    // Like write(2): -1 with errno EAGAIN when the line cannot take more now.
    // Writing to a line whose other end has gone closes it instead.
    virtual ssize_t write(std::span<const std::uint8_t> bytes) = 0;
    // True once the other end is gone for good; the line is served no more.
    virtual bool closed() const = 0;

    // A client that stopped reading: its backlog is thrown away, or it is let go.
    virtual void dropStalledReader() = 0;
    // How many answer bytes have not been taken off the line yet.
    virtual int unreadCount() const = 0;
};

}  // namespace orvanic::sim
