#include "link/link.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "link/port_name.h"

namespace orvanic {
namespace {

// A silent line ends an answer that is not whole after a 500-byte read's
// time-out (10 ms a byte plus 10 ms).
constexpr int kLongFormSilenceMs = 5010;
constexpr int kAnswerMarginMs = 1000;

constexpr std::string_view kRequestUnsent =
    "Запрос не передан: порт не принял его. Проверьте подключение прибора к компьютеру и подключитесь заново.";

using Clock = Transport::Clock;

}  // namespace

int receivePauseMs(int pauseNumerator, int speed)
{
    return speed > 0 ? 50 * (pauseNumerator / speed) : 0;
}

Link::Link()
    : m_settingsSource([] { return ExchangeSettings{}; })
{
}

void Link::takeSettings()
{
    m_settings = m_settingsSource();
}

bool Link::openPort()
{
    const std::lock_guard lock(m_exchange);
    takeSettings();
    const LineSettings wanted{m_settings.port, m_settings.speed, m_settings.dataBits};
    const Transport* open = m_line.load();
    // Devices of one bus are read one after another over the line as it is:
    // closing it between them would make a network line connect again.
    if (m_openedAs == wanted && open->isOpen() && !open->lost())
        return true;
    closePort();
    m_requestUnsent = false;  // what the line opened now says is what counts
    const auto address = parsePortName(m_settings.port);
    {
        const std::lock_guard nameLock(m_nameProblemMutex);
        m_nameProblem = address ? std::string() : "Неверное имя порта «" + m_settings.port + "».";
    }
    if (!address)
        return false;
    Transport* line = m_testLine;
    if (!line)
        line = address->isNetwork() ? static_cast<Transport*>(&m_network) : &m_serial;
    m_line.store(line);
    if (!line->open(*address, m_settings.speed, m_settings.dataBits))
        return false;
    m_openedAs = wanted;
    return true;
}

void Link::closePort()
{
    m_line.load()->close();
}

int Link::handle() const
{
    const Transport* line = m_line.load();
    if (line == &m_serial)
        return m_serial.handle();
    if (line == &m_network)
        return m_network.handle();
    return -1;
}

std::string Link::failureDetail() const
{
    {
        const std::lock_guard lock(m_nameProblemMutex);
        if (!m_nameProblem.empty())
            return m_nameProblem;
    }
    // The line's own reason, where it has one, says more than that the
    // request did not go; a line that has gone is the usual no answer.
    const Transport* line = m_line.load();
    std::string detail = line->failureDetail();
    if (detail.empty() && m_requestUnsent && !line->lost())
        detail = kRequestUnsent;
    return detail;
}

void Link::useTransport(Transport& transport)
{
    m_testLine = &transport;
    m_line.store(&transport);
    m_openedAs.reset();
}

Link::Exchange::Exchange(Link& link, Logging logging)
    : m_link(link)
    , m_lock(link.m_exchange)
{
    link.takeSettings();
    link.m_frameLength = 0;
    link.m_requestUnsent = false;
    // The log is opened within the exchange, so an exchange waiting for the
    // link never closes it under the one under way.
    if (link.m_settings.logging && logging == Logging::Append)
        link.log.open();
    else if (link.m_settings.logging && logging == Logging::Fresh)
        link.log.create();
}

Link::Exchange::~Exchange()
{
    m_link.log.close();
}

void Link::Exchange::send(std::span<const std::uint8_t> request)
{
    const std::size_t n = std::min(request.size(), kFrameCapacity - 2);
    std::copy_n(request.begin(), n, m_link.m_frame.begin());
    m_link.m_frame[n] = 0x0D;
    m_link.m_frame[n + 1] = 0x0A;
    m_link.SendFrame(n);
}

ReceiveResult Link::Exchange::receive(const ReceiveLimits& limits, const ExpectedAnswer& expected)
{
    return m_link.ReceiveFrame(limits, m_link.m_settings.speed, expected);
}

void Link::SendFrame(std::size_t n)
{
    n = std::min(n, kFrameCapacity - 2);
    // Only one side talks at a time, so anything still unread is the late
    // answer of an exchange that was given up (a stop, the set-clock frame)
    // and must not be taken for the start of this one's.
    transport().discardInput();
    const auto request = std::span(m_frame).first(n);
    const bool sent = n > 0 && transport().write(request) == n;
    m_requestUnsent = !sent;
    if (log.isOpen() && sent)
        log.writeSent(std::span(m_frame).first(n + 2));
    else if (log.isOpen())
        log.writeUnsent(std::span(m_frame).first(n + 2));
    if (monitor.watching() && sent)
        monitor.record(FrameDirection::Sent, transport().asCarried(FrameDirection::Sent, request));
    m_bytesWritten = sent ? static_cast<std::uint32_t>(n) : 0;
    m_frame.fill(0);
}

ReceiveResult Link::ReceiveFrame(const ReceiveLimits& limits, int speed, const ExpectedAnswer& expected)
{
    Transport& line = transport();
    const auto start = line.now();
    m_frameLength = 0;
    // Nothing can answer a request that never went: waiting out the first
    // byte's limit would only hold the operator.
    if (m_requestUnsent)
        return ReceiveResult::NoAnswer;

    // The first byte: the answer is missing once the whole seconds elapsed
    // exceed the limit, so a limit of 3 means 4 seconds.
    const auto firstByteDeadline =
        start + limits.firstByteLimit.value_or(std::chrono::seconds(limits.waitSeconds + 1));
    for (;;) {
        const auto r = line.read(std::span(m_frame).first(1));
        if (r.interrupted)
            return ReceiveResult::Interrupted;
        if (r.count == 1)
            break;
        if (line.lost() || line.now() >= firstByteDeadline)
            return ReceiveResult::NoAnswer;
    }

    const int pauseMs = receivePauseMs(limits.pauseNumerator, speed);
    const auto answerDeadline = line.now() + answerTimeLimit(speed, pauseMs);
    const Clock::duration gap = interFrameGap(speed);
    const Clock::duration garbledQuiet = std::max<Clock::duration>(gap, std::chrono::milliseconds(pauseMs));
    std::size_t p = 1;
    // The bytes of a read put after those before it; past the buffer they
    // are read off the line and dropped.
    const auto withRead = [&](std::span<const std::uint8_t> taken) {
        const std::size_t keep = std::min(taken.size(), kFrameCapacity - p);
        std::copy_n(taken.begin(), keep, m_frame.begin() + static_cast<std::ptrdiff_t>(p));
        return std::span<const std::uint8_t>(m_frame).first(p + keep);
    };
    // An answer whole by its shape is over on a short quiet, not the read's
    // 10 ms: with a matching checksum after the gap between frames, so bytes
    // right behind it still make it too long; failing its checksum after
    // the pause between reads, if longer. One not yet whole tells how many
    // bytes it still needs, so a serial line need not wake for each.
    const Transport::ReadRule rule = [&](std::span<const std::uint8_t> taken) -> Transport::ReadAdvice {
        const auto bytes = withRead(taken);
        if (isAnswerComplete(expected, bytes))
            return {gap, 0};
        if (isFrameWhole(expected, bytes))
            return {garbledQuiet, 0};
        return {std::nullopt, bytesStillToCome(expected, bytes)};
    };
    bool overran = true;  // until the answer ends by itself
    while (line.now() < answerDeadline) {
        // The long form: an answer not yet whole waits out a 500-byte read.
        const auto r = line.read(m_chunk, answerDeadline, rule);
        if (r.interrupted)
            return ReceiveResult::Interrupted;
        if (r.count == 0) {
            overran = line.now() >= answerDeadline && !line.lost();
            break;
        }
        const auto bytes = withRead(std::span(m_chunk).first(r.count));
        p = bytes.size();
        if (isFrameWhole(expected, bytes)) {
            overran = false;
            break;
        }
        const auto untilDeadline = std::chrono::duration_cast<std::chrono::milliseconds>(answerDeadline - line.now());
        if (!line.pause(std::min(std::chrono::milliseconds(pauseMs), untilDeadline)))
            return ReceiveResult::Interrupted;
    }
    m_frameLength = static_cast<std::uint32_t>(p);
    if (log.isOpen())
        log.writeReceived(answer());
    if (monitor.watching())
        monitor.record(FrameDirection::Received, line.asCarried(FrameDirection::Received, answer()));
    if (overran) {
        // A line that never falls silent is no answer: the log keeps what
        // came, the caller gets nothing, which it reports as a checksum
        // failure, and what is left is dropped so the next request starts clean.
        m_frameLength = 0;
        line.discardInput();
    }
    return ReceiveResult::Received;
}

std::chrono::milliseconds answerTimeLimit(int speed, int pauseMs)
{
    const int wireMs = speed > 0 ? static_cast<int>((kFrameCapacity * 10 * 1000 + speed - 1) / speed) : 0;
    return std::chrono::milliseconds(wireMs + kLongFormSilenceMs + pauseMs + kAnswerMarginMs);
}

}  // namespace orvanic
