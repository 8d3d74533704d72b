/*
 * Simulates a serial line on a scripted clock. write() moves the clock on by the request's wire
 * time, takes the next scripted or device reply and queues its bytes as timed arrivals in m_line.
 * read() then jumps the clock to each arrival or to its quiet limit instead of sleeping. An
 * endless junk stream and a loss time come from the reply's options and are never stored as bytes.
 * Every public member except interrupt(), resume() and interrupted() locks m_mutex, and the
 * private helpers rely on the caller holding it.
 */
#include "support/test_port.h"

#include <algorithm>

namespace orvanic::test {
namespace {

using Clock = Transport::Clock;
using Ms = TestPort::Ms;

constexpr Ms kByteGap{10};  // once a byte has come, a read ends on this much quiet
constexpr std::uint8_t kJunk = 0x55;

}  // namespace

TestPort::Reply TestPort::Reply::inPieces(const Bytes& bytes, int count, Ms gap, Ms after)
{
    // Nearly equal pieces, the first ones a byte longer where it does not divide.
    const std::size_t pieces = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(count, 1)), 1, std::max<std::size_t>(bytes.size(), 1));
    // Example: 10 bytes in 3 pieces gives base 3 and longer 1, so pieces of 4, 3 and 3. A count
    // above the byte count is cut to one byte a piece, and an empty answer still yields one empty
    // piece.
    const std::size_t base = bytes.size() / pieces;
    const std::size_t longer = bytes.size() % pieces;
    Reply reply;
    auto from = bytes.begin();
    for (std::size_t i = 0; i < pieces; ++i) {
        const auto to = from + static_cast<std::ptrdiff_t>(base + (i < longer ? 1 : 0));
        // Only the first piece waits `after`; each later one waits `gap` from the end of the piece
        // before.
        reply.then(i == 0 ? after : gap, Bytes(from, to));
        from = to;
    }
    return reply;
}

TestPort::Reply& TestPort::Reply::then(Ms after, Bytes bytes)
{
    pieces.push_back({after, std::move(bytes)});
    return *this;
}

TestPort::Reply& TestPort::Reply::endless(Ms gap)
{
    streamGap = gap;
    return *this;
}

TestPort::Reply& TestPort::Reply::thenLost()
{
    lost = true;
    return *this;
}

// A byte is 10 bits, so at 9600 bit/s it takes about 1.04 ms; a speed below 1 counts as 1.
TestPort::TestPort(int speed)
    : m_start(Clock::now())
    , m_byteTime(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(10.0 / std::max(speed, 1))))
    , m_now(m_start)
{
}

void TestPort::script(Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_script.push_back(std::move(reply));
}

void TestPort::setDevice(std::function<Reply(std::span<const std::uint8_t>)> device)
{
    std::lock_guard lock(m_mutex);
    m_device = std::move(device);
}

void TestPort::interruptAt(Clock::time_point at)
{
    std::lock_guard lock(m_mutex);
    m_stopAt = at;
}

std::vector<TestPort::Written> TestPort::written() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

std::chrono::duration<double, std::milli> TestPort::sinceStart() const
{
    std::lock_guard lock(m_mutex);
    return m_now - m_start;
}

bool TestPort::open(const PortAddress&, int, int)
{
    std::lock_guard lock(m_mutex);
    m_open = true;
    return true;
}

bool TestPort::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

void TestPort::close()
{
    std::lock_guard lock(m_mutex);
    m_open = false;
}

void TestPort::discardInput()
{
    std::lock_guard lock(m_mutex);
    // Only bytes already due by now are dropped, so later bytes of a reply still on its way
    // remain; the stream likewise skips past its due times.
    std::erase_if(m_line, [this](const Arrival& a) { return a.at <= m_now; });
    while (m_streamNext && *m_streamNext <= m_now)
        *m_streamNext += m_streamGap;
}

std::size_t TestPort::write(std::span<const std::uint8_t> bytes)
{
    std::lock_guard lock(m_mutex);
    if (!m_open || lostLocked())
        return 0;
    // The device hears the request once it has gone over the line, and a
    // stream it was sending stops there.
    m_now += m_byteTime * static_cast<long>(bytes.size());
    m_written.push_back({m_now, Bytes(bytes.begin(), bytes.end())});
    m_streamNext.reset();

    Reply reply;
    // Scripted replies come first and are used once each, in order; then the device answers;
    // without either, the default Reply means silence.
    if (m_nextReply < m_script.size())
        reply = m_script[m_nextReply++];
    else if (m_device)
        reply = m_device(bytes);

    // Like a device on a two-wire line, it hears nothing while it talks:
    // an answer still going out delays the next one.
    Clock::time_point at = std::max(m_now, m_busyUntil);
    for (const Reply::Piece& piece : reply.pieces) {
        at += piece.after;
        for (std::uint8_t byte : piece.bytes) {
            at += m_byteTime;
            m_line.push_back({at, byte});
        }
    }
    m_busyUntil = at;
    // A stable sort keeps bytes due at the same time in the order they were queued.
    std::stable_sort(m_line.begin(), m_line.end(), [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
    if (reply.streamGap) {
        // The stream is never faster than the wire, so a gap of 0 becomes one byte time; its first
        // byte comes one byte time after the reply's last.
        m_streamGap = std::max<Clock::duration>(*reply.streamGap, m_byteTime);
        m_streamNext = at + m_byteTime;
    }
    if (reply.lost)
        m_lostAt = at;
    return bytes.size();
}

std::optional<TestPort::Arrival> TestPort::nextByte(Clock::time_point until) const
{
    const bool fromLine = !m_line.empty() && m_line.front().at <= until;
    const bool fromStream = m_streamNext && *m_streamNext <= until;
    // When a line byte and a stream byte are due together, the line byte wins; takeByte() makes
    // the same choice, so the two stay in step.
    if (fromLine && (!fromStream || m_line.front().at <= *m_streamNext))
        return m_line.front();
    if (fromStream)
        return Arrival{*m_streamNext, kJunk};
    return std::nullopt;
}

void TestPort::takeByte()
{
    if (!m_line.empty() && (!m_streamNext || m_line.front().at <= *m_streamNext))
        m_line.erase(m_line.begin());
    else if (m_streamNext)
        *m_streamNext += m_streamGap;
}

bool TestPort::advance(Clock::time_point to)
{
    // A stop at or before the target wins. The clock goes only to the stop time and never
    // backwards, the stop is used once, and the interrupt flag stays set until resume().
    if (m_stopAt && *m_stopAt <= to) {
        m_now = std::max(m_now, *m_stopAt);
        m_stopAt.reset();
        m_interrupted = true;
        return false;
    }
    m_now = std::max(m_now, to);
    return true;
}

Transport::ReadResult TestPort::read(std::span<std::uint8_t> into, Clock::time_point notAfter, const ReadRule& rule)
{
    std::lock_guard lock(m_mutex);
    ReadResult result;
    if (m_interrupted) {
        result.interrupted = true;
        return result;
    }
    if (!m_open || lostLocked())
        return result;
    // Example: asking for 4 bytes with nothing arriving gives up after 4 × 10 + 10 = 50 ms of
    // scripted time.
    const auto nothingLimit = m_now + kByteGap * static_cast<long>(into.size()) + kByteGap;
    Clock::time_point quietEnd = nothingLimit;
    while (result.count < into.size()) {
        // Before the first byte the whole nothing-limit applies, and after it only the quiet since
        // the last byte; notAfter caps both.
        Clock::time_point limit = std::min(result.count == 0 ? nothingLimit : quietEnd, notAfter);
        if (m_lostAt && *m_lostAt < limit)
            limit = *m_lostAt;  // nothing comes after the line has gone
        const std::optional<Arrival> next = nextByte(limit);
        if (!advance(next ? next->at : limit)) {
            result.interrupted = true;  // a stop before the byte came leaves it on the line
            return result;
        }
        if (!next)
            return result;
        takeByte();
        into[result.count++] = next->byte;
        // The rule sees every byte of this call so far, and its quiet replaces the 10 ms for the
        // next wait.
        const auto advice = rule ? rule(into.first(result.count)) : ReadAdvice{};
        quietEnd = m_now + advice.quiet.value_or(kByteGap);
    }
    return result;
}

bool TestPort::lost() const
{
    std::lock_guard lock(m_mutex);
    return lostLocked();
}

bool TestPort::pause(std::chrono::milliseconds duration)
{
    std::lock_guard lock(m_mutex);
    if (m_interrupted)
        return false;
    return advance(m_now + duration);
}

void TestPort::interrupt() { m_interrupted = true; }

void TestPort::resume() { m_interrupted = false; }

bool TestPort::interrupted() const { return m_interrupted; }

Clock::time_point TestPort::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

}  // namespace orvanic::test
