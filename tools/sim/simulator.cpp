#include "simulator.h"

#include "device.h"
#include "faults.h"
#include "line.h"
#include "mbap_gateway.h"
#include "stop_signal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <stdexcept>
#include <thread>

namespace orvanic::sim {

namespace {

using Clock = std::chrono::steady_clock;

// A partial request followed by this much silence is given up.
constexpr auto kPartialTimeout = std::chrono::seconds(1);
// A vanishing device waits this long for the client to take the part of
// the answer it got, so that it really goes away mid-answer.
constexpr auto kVanishDrainLimit = std::chrono::seconds(2);
constexpr auto kVanishLinger = std::chrono::milliseconds(50);
// An endless answer is a run of one byte that never starts a frame of
// either protocol; without --pace it goes out as at this speed.
constexpr std::uint8_t kStreamFill = 0x55;
constexpr unsigned kUnpacedStreamBaud = 9600;
constexpr std::size_t kStreamBurst = 256;

}  // namespace

Simulator::Simulator(std::vector<BusDevice> devices, const SimulatorSettings& settings)
    : m_devices(std::move(devices))
    , m_verbose(settings.verbose)
    , m_framing(settings.modbusGateway ? std::unique_ptr<Framing>(std::make_unique<MbapGateway>(m_modbus))
                                       : std::make_unique<RequestSplitter>(settings.protocol, m_own, m_modbus))
    , m_writer(settings.paceBaud)
    , m_lineBaud(settings.paceBaud.value_or(kUnpacedStreamBaud))
{
    if (settings.recordPath) {
        m_record.reset(std::fopen(settings.recordPath->c_str(), "a"));
        if (!m_record)
            throw std::runtime_error("cannot open " + *settings.recordPath);
    }
}

Simulator::End Simulator::serve(Line& line)
{
    m_line = &line;
    while (!stopRequested() && !m_vanished && !line.closed()) {
        Deadline wakeAt = m_framing->hasPending() ? Deadline(m_lastByteAt + kPartialTimeout) : std::nullopt;
        if (m_streamNext)
            wakeAt = wakeAt ? std::min(*wakeAt, *m_streamNext) : *m_streamNext;
        const short events = waitForFd(line.fd(), POLLIN, wakeAt);
        if (stopRequested())
            break;
        continueStream();
        if (events != 0) {
            // Hang-up or error without data: do not spin on it. A network
            // client that left has closed the line by now.
            if (!receive() && (events & POLLIN) == 0 && !line.closed())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } else if (m_framing->hasPending() && Clock::now() >= m_lastByteAt + kPartialTimeout) {
            m_framing->dropPending();
            logDropped();
        }
    }
    m_line = nullptr;
    if (stopRequested())
        return End::Stopped;
    if (m_vanished)
        return End::Vanished;
    // A partial request and an endless answer end with their client.
    log("the client has gone", {});
    m_framing->dropPending();
    logDropped();
    m_streamNext.reset();
    return End::LineClosed;
}

// Returns whether any bytes came.
bool Simulator::receive()
{
    std::array<std::uint8_t, 4096> buffer{};
    bool got = false;
    while (const std::size_t count = m_line->read(buffer)) {
        m_framing->append(std::span(buffer).first(count));
        m_lastByteAt = Clock::now();
        got = true;
    }
    while (!stopRequested() && !m_vanished && !m_line->closed()) {
        const std::optional<RequestFrame> frame = m_framing->next();
        logDropped();
        if (!frame)
            break;
        handle(*frame);
    }
    return got;
}

void Simulator::handle(const RequestFrame& frame)
{
    const Request& request = frame.request;
    const auto addressed = std::find_if(m_devices.begin(), m_devices.end(),
                                        [&](const BusDevice& d) { return d.device.answersTo(request.address); });
    if (addressed == m_devices.end()) {
        log("request for another address, ignored:", frame.bytes);
        return;
    }
    Device& device = addressed->device;
    const std::uint64_t requestNumber = ++addressed->requests;
    m_streamNext.reset();  // a device babbling on stops when one on the line is spoken to
    const std::optional<ArchivePeriod> period = frame.protocol->archivePeriod(request, device);
    const FaultKinds faults = addressed->faults.faultsFor(requestNumber, period);
    if (m_verbose)
        std::fprintf(stderr, "orvanic-sim: request %llu (%s) at address %u\n",
                     static_cast<unsigned long long>(requestNumber), frame.protocol->name(),
                     static_cast<unsigned>(request.address));
    log("<-", frame.bytes);
    record(frame.bytes);
    if (faults.streamGap) {
        log("stream fault, junk without end", {});
        startStream(*faults.streamGap);
        return;
    }
    if (faults.silent) {
        log("silent fault, no answer", {});
        if (faults.vanish)
            vanish();
        return;
    }
    // A device set to the wrong address answers as that address.
    Request asked = request;
    if (faults.answerAddress)
        asked.address = *faults.answerAddress;
    // A no-data answer leaves the device untouched, so counters do not move.
    const bool noRecord = faults.noData || (period && !device.hasEnded(*period));
    Bytes answer = noRecord ? frame.protocol->noData(asked) : frame.protocol->answer(asked, device);
    if (answer.empty()) {
        log("no answer", {});
        return;
    }
    answer = m_framing->frameAnswer(frame, std::move(answer), faults);
    log("->", answer);
    if (m_writer.write(*m_line, answer, {m_lastByteAt + faults.delay, faults.pieces, faults.pieceGap}) && faults.vanish)
        vanish();
}

void Simulator::vanish()
{
    const auto giveUpAt = Clock::now() + kVanishDrainLimit;
    while (m_line->unreadCount() > 0 && Clock::now() < giveUpAt) {
        if (!sleepUntil(Clock::now() + std::chrono::milliseconds(5)))
            return;
    }
    sleepUntil(Clock::now() + kVanishLinger);
    log("vanish fault, the device goes away", {});
    m_vanished = true;
}

void Simulator::startStream(std::chrono::milliseconds gap)
{
    m_streamGap = gap.count() > 0 ? std::chrono::microseconds(gap) : std::chrono::microseconds(10'000'000 / m_lineBaud);
    m_streamNext = Clock::now();
}

void Simulator::continueStream()
{
    if (!m_streamNext || Clock::now() < *m_streamNext)
        return;
    const auto late = Clock::now() - *m_streamNext;
    const std::size_t due = std::min<std::size_t>(kStreamBurst, 1 + static_cast<std::size_t>(late / m_streamGap));
    const Bytes bytes(due, kStreamFill);
    // Bytes nobody takes off the line are lost, as on a real one; waiting
    // for room would stop the device hearing the next request.
    [[maybe_unused]] const ssize_t written = m_line->write(bytes);
    *m_streamNext += static_cast<long>(due) * m_streamGap;
    if (*m_streamNext < Clock::now() - std::chrono::milliseconds(100))
        m_streamNext = Clock::now();
}

void Simulator::record(std::span<const std::uint8_t> bytes)
{
    if (!m_record)
        return;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(m_record.get(), i == 0 ? "%02X" : " %02X", bytes[i]);
    std::fputc('\n', m_record.get());
    std::fflush(m_record.get());
}

void Simulator::logDropped()
{
    const Bytes dropped = m_framing->takeDropped();
    if (!dropped.empty())
        log("dropped:", dropped);
}

void Simulator::log(const char* what, std::span<const std::uint8_t> bytes) const
{
    if (!m_verbose)
        return;
    std::fprintf(stderr, "orvanic-sim: %s", what);
    for (std::uint8_t byte : bytes)
        std::fprintf(stderr, " %02X", byte);
    std::fputc('\n', stderr);
}

}  // namespace orvanic::sim
