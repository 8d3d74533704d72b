#include "link/descriptor_line.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/poll_until.h"

namespace orvanic {
namespace {

using std::chrono::milliseconds;

}  // namespace

DescriptorLine::DescriptorLine(LineWake& wake)
    : m_wake(wake)
{
}

DescriptorLine::~DescriptorLine()
{
    // Derived lines close themselves first; this only frees a descriptor
    // left by one that did not.
    if (m_fd >= 0)
        ::close(m_fd);
}

void DescriptorLine::adopt(int fd, Kind kind)
{
    m_fd = fd;
    m_kind = kind;
    m_lost = false;
    m_pending.clear();
}

void DescriptorLine::close()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    m_lost = false;
    m_pending.clear();
}

void DescriptorLine::markLost(int error)
{
    if (!m_lost.exchange(true))
        onLost(error);
}

std::vector<std::uint8_t> DescriptorLine::encode(std::span<const std::uint8_t> request)
{
    return {request.begin(), request.end()};
}

void DescriptorLine::decode(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& line)
{
    line.insert(line.end(), raw.begin(), raw.end());
}

void DescriptorLine::dropUnread()
{
    std::array<std::uint8_t, 512> scrap{};
    while (m_fd >= 0 && ::read(m_fd, scrap.data(), scrap.size()) > 0) {
    }
}

void DescriptorLine::discardInput()
{
    m_pending.clear();
    if (m_fd >= 0)
        dropUnread();
}

bool DescriptorLine::writeRaw(std::span<const std::uint8_t> bytes, Clock::time_point deadline)
{
    std::size_t done = 0;
    while (m_fd >= 0 && done < bytes.size()) {
        // A socket closed by the other end must fail the write, not raise SIGPIPE.
        const ssize_t r = m_kind == Kind::Socket ? ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                                                 : ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (r > 0) {
            done += static_cast<std::size_t>(r);
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EINTR) {
            if (errno == EPIPE || errno == ECONNRESET || errno == EIO)
                markLost(errno);
            break;
        }
        pollfd pfd{m_fd, POLLOUT, 0};
        if (Clock::now() >= deadline || pollUntil(&pfd, 1, deadline) <= 0)
            break;
    }
    return done == bytes.size();
}

std::size_t DescriptorLine::write(std::span<const std::uint8_t> bytes)
{
    if (m_fd < 0)
        return 0;
    const auto deadline = Clock::now() + milliseconds(10 * bytes.size() + 10);
    // A request the framing cannot carry encodes to nothing: nothing went.
    const std::vector<std::uint8_t> encoded = encode(bytes);
    return !encoded.empty() && writeRaw(encoded, deadline) ? bytes.size() : 0;
}

DescriptorLine::Wait DescriptorLine::waitReadable(Clock::time_point deadline)
{
    for (;;) {
        pollfd fds[2] = {{m_wake.handle(), POLLIN, 0}, {m_fd, POLLIN, 0}};
        const nfds_t count = m_fd >= 0 ? 2 : 1;
        const int r = pollUntil(fds, count, deadline);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return Wait::Broken;
        if (fds[0].revents & POLLIN)
            return Wait::Interrupted;
        if (r == 0)
            return Wait::Timeout;
        if (count == 2 && (fds[1].revents & POLLIN))
            return Wait::Ready;
        return Wait::Broken;
    }
}

bool DescriptorLine::sleepUntil(Clock::time_point deadline)
{
    for (;;) {
        pollfd fd{m_wake.handle(), POLLIN, 0};
        const int r = pollUntil(&fd, 1, deadline);
        if (r < 0 && errno == EINTR)
            continue;
        return r == 0;
    }
}

bool DescriptorLine::takeAvailable(int& error)
{
    std::array<std::uint8_t, 512> raw{};
    for (;;) {
        const ssize_t r = ::read(m_fd, raw.data(), raw.size());
        if (r > 0) {
            decode(std::span(raw).first(static_cast<std::size_t>(r)), m_pending);
            return true;
        }
        if (r < 0 && errno == EINTR)
            continue;
        // Nothing after all (a framing's bytes were all it had); a read of 0
        // is the other end closing the connection.
        if (r < 0 && errno == EAGAIN)
            return true;
        error = r < 0 ? errno : 0;
        return false;
    }
}

Transport::ReadResult DescriptorLine::read(std::span<std::uint8_t> into, Clock::time_point notAfter,
                                           const ReadRule& rule)
{
    ReadResult result;
    if (into.empty())
        return result;
    const auto totalDeadline = Clock::now() + milliseconds(10 * into.size() + 10);
    auto quietEnd = totalDeadline;
    // Until then the bytes the answer still needs are on their way; looking
    // sooner would only wake for each of them.
    auto restOnWire = Clock::time_point::min();
    while (result.count < into.size()) {
        if (!m_pending.empty()) {
            const std::size_t n = std::min(m_pending.size(), into.size() - result.count);
            std::copy_n(m_pending.begin(), n, into.begin() + static_cast<std::ptrdiff_t>(result.count));
            m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(n));
            result.count += n;
            const auto advice = rule ? rule(into.first(result.count)) : ReadAdvice{};
            const auto now = Clock::now();
            quietEnd = now + advice.quiet.value_or(milliseconds(10));
            // All but the last byte: that one is waited for as before, so
            // the quiet after an answer is still timed from its arrival.
            const std::size_t ahead = std::min(advice.stillToCome, into.size() - result.count);
            restOnWire = now + byteTime() * static_cast<long>(ahead > 0 ? ahead - 1 : 0);
            continue;
        }
        const auto deadline = std::min(result.count == 0 ? totalDeadline : quietEnd, notAfter);
        if (restOnWire > Clock::now() && !sleepUntil(std::min(restOnWire, deadline))) {
            result.interrupted = true;
            return result;
        }
        Wait w = waitReadable(deadline);
        int error = 0;
        if (w == Wait::Ready && takeAvailable(error))
            continue;
        if (w == Wait::Ready)
            w = Wait::Broken;
        if (w == Wait::Interrupted) {
            result.interrupted = true;
            return result;
        }
        // Waiting out the time-out on a line that is gone would only make
        // every exchange after it slow; the callers ask lost() instead.
        if (w == Wait::Broken)
            markLost(error);
        break;
    }
    return result;
}

}  // namespace orvanic
