#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "link/answer_completion.h"
#include "link/exchange_log.h"
#include "link/frame_buffer.h"
#include "link/frame_monitor.h"
#include "link/serial_port.h"

namespace orvanic {

// How long an answer may take to start, and the pause between reads of an
// answer that has not yet come whole: 50 ms x trunc(pauseNumerator / speed).
struct ReceiveLimits {
    constexpr ReceiveLimits(int seconds = 3, int numerator = 19200)
        : waitSeconds(seconds)
        , pauseNumerator(numerator)
    {
    }
    // A first-byte limit finer than whole seconds: for a bus search, where
    // most addresses are silent and each costs the whole limit.
    static constexpr ReceiveLimits firstByteWithin(std::chrono::milliseconds limit)
    {
        ReceiveLimits limits;
        limits.firstByteLimit = limit;
        return limits;
    }

    int waitSeconds;  // no answer once more whole seconds than this have passed
    int pauseNumerator;
    std::optional<std::chrono::milliseconds> firstByteLimit;  // replaces waitSeconds when set
};

enum class ReceiveResult { Received, NoAnswer, Interrupted };

// One device link: the port, the frame buffers and the exchange log, and the
// lock that keeps exchanges from overlapping. Whoever exchanges holds
// lockExchange() from its request to the end of its answer.
class Link {
public:
    TBuf FrameBuf{};
    TBuf ChunkBuf{};
    std::uint32_t FrameLen = 0;
    std::uint32_t BytesWritten = 0;

    SerialPort port;
    ExchangeLog log;
    // Every frame sent and every answer received, while a window watches.
    FrameMonitor monitor;

    [[nodiscard]] std::unique_lock<std::mutex> lockExchange() { return std::unique_lock(m_exchange); }

    // Sends the n request bytes at FrameBuf[0..n); the caller has put CR LF
    // after them for the log copy. FrameBuf is cleared afterwards.
    void SendFrame(std::size_t n);
    // Puts `request` and CR LF into FrameBuf and sends it.
    void send(std::span<const std::uint8_t> request);

    // Collects an answer into FrameBuf[0..FrameLen). It ends as soon as the
    // bytes form a whole answer of the expected kind; for one whole by its
    // shape but failing its checksum, once the line is quiet for the pause
    // between reads or 3.5 characters, whichever is longer; for one that never becomes whole, once the line has
    // been silent for a 500-byte read time-out after its last byte. Whatever
    // happens, it ends answerTimeLimit() after the first byte: bytes still
    // coming then are no answer, and FrameLen is 0. A port that is lost ends
    // the wait at once: no answer when nothing came, else what came before.
    ReceiveResult ReceiveFrame(const ReceiveLimits& limits, int speed, const ExpectedAnswer& expected);

    std::span<const std::uint8_t> answer() const { return std::span(FrameBuf).first(FrameLen); }

private:
    std::mutex m_exchange;
};

// The pause between reads of an answer at `speed` bit/s.
int receivePauseMs(int pauseNumerator, int speed);

// The longest an answer may take from its first byte: a 500-byte frame's
// wire time at `speed`, the long form's silence, one pause between reads and
// a margin.
std::chrono::milliseconds answerTimeLimit(int speed, int pauseMs);

}  // namespace orvanic
