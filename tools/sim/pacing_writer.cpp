/*
 * Writes an answer to the line at a planned moment, optionally in pieces with silent gaps between
 * them, and optionally no faster than a serial line at the set baud rate. write waits for the
 * start and divides the answer. writePaced releases each piece's bytes as their transfer time
 * passes, and writeNow pushes bytes through the line until they are all written. A false from any
 * step ends the whole answer.
 */
#include "pacing_writer.h"

#include "line.h"
#include "stop_signal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace orvanic::sim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kBitsPerByte = 10;  // start, 8 data, stop
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// A client that has not read for this long is gone; its backlog is dropped
// so that the simulator does not hang on a full buffer.
constexpr auto kStallLimit = std::chrono::seconds(2);

}  // namespace

PacingWriter::PacingWriter(std::optional<unsigned> paceBaud)
    : m_paceBaud(paceBaud)
{
}

bool PacingWriter::write(Line& line, std::span<const std::uint8_t> answer, const WritePlan& plan)
{
    if (!sleepUntil(plan.startAt))
        return false;
    // Clamped to 1..answer size so no piece is empty; an empty answer still makes one empty piece.
    // 10 bytes in 3 pieces give base 3 and longer 1, so the pieces are 4, 3 and 3 bytes.
    const std::size_t pieces = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(plan.pieces, 1)), 1,
                                                       std::max<std::size_t>(answer.size(), 1));
    // Nearly equal pieces: the first ones take one byte more when it does not divide.
    const std::size_t base = answer.size() / pieces;
    const std::size_t longer = answer.size() % pieces;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < pieces; ++i) {
        // The gap comes only between pieces, never before the first.
        if (i > 0 && !sleepUntil(Clock::now() + plan.gap))
            return false;
        const std::size_t length = base + (i < longer ? 1 : 0);
        if (!writePaced(line, answer.subspan(offset, length)))
            return false;
        offset += length;
    }
    return true;
}

bool PacingWriter::writePaced(Line& line, std::span<const std::uint8_t> piece)
{
    if (!m_paceBaud)
        return writeNow(line, piece);
    // Byte i has fully crossed the line (i + 1) byte times after the start.
    const std::int64_t baud = *m_paceBaud;
    const Clock::time_point origin = Clock::now();
    const auto dueAt = [&](std::size_t bytes) {
        // At 9600 baud, byte n is due n × 10 / 9600 s after the origin, about 1.04 ms per byte.
        return origin + std::chrono::nanoseconds(static_cast<std::int64_t>(bytes) * kBitsPerByte * kNanosPerSecond / baud);
    };
    std::size_t sent = 0;
    while (sent < piece.size()) {
        const std::int64_t elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - origin).count();
        // Floors to the bytes whose time has fully passed; after a late wake-up, all the overdue
        // bytes go out in one burst.
        const auto due = std::min(piece.size(), static_cast<std::size_t>(elapsed * baud / (kBitsPerByte * kNanosPerSecond)));
        if (due > sent) {
            if (!writeNow(line, piece.subspan(sent, due - sent)))
                return false;
            sent = due;
        } else if (!sleepUntil(dueAt(sent + 1))) {
            return false;
        }
    }
    return true;
}

bool PacingWriter::writeNow(Line& line, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = line.write(bytes);
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        // Checked before the errno test, so a hang-up ends the write quietly rather than throwing.
        if (line.closed())
            return false;
        if (written < 0 && errno != EAGAIN)
            throw std::runtime_error(std::string("write to the line: ") + std::strerror(errno));
        // Waits up to kStallLimit for room. On timeout, unless a stop was requested, the reader's
        // backlog is dropped and the rest of this piece is abandoned; the result is true while the
        // line is still open, so later pieces still go.
        if (waitForFd(line.fd(), POLLOUT, Clock::now() + kStallLimit) == 0) {
            if (stopRequested())
                return false;
            line.dropStalledReader();
            return !line.closed();
        }
    }
    return true;
}

}  // namespace orvanic::sim
