#include "link/link.h"

#include <algorithm>
#include <chrono>

namespace orvanic {
namespace {

// A silent line ends an answer that is not whole after a 500-byte read's
// time-out (10 ms a byte plus 10 ms).
constexpr int kLongFormSilenceMs = 5010;
constexpr int kAnswerMarginMs = 1000;

// How long the line must stay quiet after an answer whole by its shape but
// failing its checksum: 3.5 characters of 10 bits, rounded up to whole
// milliseconds, or the pause between reads if longer.
std::chrono::milliseconds wholeFrameSilence(int speed, int pauseMs)
{
    const int characters = speed > 0 ? (35 * 1000 + speed - 1) / speed : 0;
    return std::chrono::milliseconds(std::max(pauseMs, characters));
}

}  // namespace

int receivePauseMs(int pauseNumerator, int speed)
{
    return speed > 0 ? 50 * (pauseNumerator / speed) : 0;
}

void Link::SendFrame(std::size_t n)
{
    n = std::min(n, kFrameBufSize - 2);
    // Only one side talks at a time, so anything still unread is the late
    // answer of an exchange that was given up (a stop, the set-clock frame)
    // and must not be taken for the start of this one's.
    port.discardInput();
    if (log.isOpen())
        log.writeSent(std::span(FrameBuf).first(n + 2));
    port.write(std::span(FrameBuf).first(n));
    monitor.record(FrameDirection::Sent, std::span(FrameBuf).first(n));
    BytesWritten = static_cast<std::uint32_t>(n);
    FrameBuf.fill(0);
}

void Link::send(std::span<const std::uint8_t> request)
{
    const std::size_t n = std::min(request.size(), kFrameBufSize - 2);
    std::copy_n(request.begin(), n, FrameBuf.begin());
    FrameBuf[n] = 0x0D;
    FrameBuf[n + 1] = 0x0A;
    SendFrame(n);
}

ReceiveResult Link::ReceiveFrame(const ReceiveLimits& limits, int speed, const ExpectedAnswer& expected)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    FrameLen = 0;

    // The first byte: the answer is missing once the whole seconds elapsed
    // exceed the limit, so a limit of 3 means 4 seconds.
    const auto firstByteDeadline =
        start + limits.firstByteLimit.value_or(std::chrono::seconds(limits.waitSeconds + 1));
    for (;;) {
        const auto r = port.read(std::span(FrameBuf).first(1));
        if (r.interrupted)
            return ReceiveResult::Interrupted;
        if (r.count == 1)
            break;
        if (port.lost() || Clock::now() >= firstByteDeadline)
            return ReceiveResult::NoAnswer;
    }

    const int pauseMs = receivePauseMs(limits.pauseNumerator, speed);
    const auto answerDeadline = Clock::now() + answerTimeLimit(speed, pauseMs);
    const auto quiet = wholeFrameSilence(speed, pauseMs);
    std::size_t p = 1;
    bool whole = false;
    bool overran = true;  // until the answer ends by itself
    while (Clock::now() < answerDeadline) {
        // The long form waits out a 500-byte read; an answer already whole
        // by its shape is over once the line is briefly quiet.
        const auto r = port.read(ChunkBuf, whole ? std::min(Clock::now() + quiet, answerDeadline) : answerDeadline);
        if (r.interrupted)
            return ReceiveResult::Interrupted;
        if (r.count == 0) {
            overran = Clock::now() >= answerDeadline && !whole && !port.lost();
            break;
        }
        // Bytes past the buffer are read off the line and dropped.
        const std::size_t keep = std::min(r.count, kFrameBufSize - p);
        std::copy_n(ChunkBuf.begin(), keep, FrameBuf.begin() + static_cast<std::ptrdiff_t>(p));
        p += keep;
        if (isAnswerComplete(expected, std::span(FrameBuf).first(p))) {
            overran = false;
            break;
        }
        whole = isFrameWhole(expected, std::span(FrameBuf).first(p));
        const auto untilDeadline = std::chrono::duration_cast<std::chrono::milliseconds>(answerDeadline - Clock::now());
        if (!whole && !port.pause(std::min(std::chrono::milliseconds(pauseMs), untilDeadline)))
            return ReceiveResult::Interrupted;
    }
    FrameLen = static_cast<std::uint32_t>(p);
    if (log.isOpen())
        log.writeReceived(answer());
    monitor.record(FrameDirection::Received, answer());
    if (overran) {
        // A line that never falls silent is no answer: the log keeps what
        // came, the caller gets nothing, which it reports as a checksum
        // failure, and what is left is dropped so the next request starts clean.
        FrameLen = 0;
        port.discardInput();
    }
    return ReceiveResult::Received;
}

std::chrono::milliseconds answerTimeLimit(int speed, int pauseMs)
{
    const int wireMs = speed > 0 ? static_cast<int>((kFrameBufSize * 10 * 1000 + speed - 1) / speed) : 0;
    return std::chrono::milliseconds(wireMs + kLongFormSilenceMs + pauseMs + kAnswerMarginMs);
}

}  // namespace orvanic
