// How long an exchange takes from request to completed answer, against a
// simulated device that sends no faster than the line allows, compared with
// the wire time of the two frames; and the same exchange while the frame
// monitor is watched, as the monitor window does it: a thread takes the
// frames every 100 ms and formats them. Short runs of rounds with and without
// the monitor alternate, so a drift of the machine falls on both alike.
// Last, the same exchanges over loopback tcp:// and modbus-tcp:// beside the
// pseudo-terminal.
// Run: build/bench/bench_exchange

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "link/frame_text.h"
#include "link/identification.h"
#include "link/link.h"
#include "link/modbus.h"
#include "support/sim_process.h"

using namespace orvanic;

namespace {

struct Probe {
    const char* name;
    Protocol protocol;
    std::vector<std::uint8_t> request;
    ExpectedAnswer expected;
};

// The settings of a link whose exchanges go over `port` at `speed`.
std::function<ExchangeSettings()> lineAt(const std::string& port, int speed)
{
    ExchangeSettings line;
    line.port = port;
    line.speed = speed;
    return [line] { return line; };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What the monitor window does on its timer, in a thread of its own.
class MonitorWatcher {
public:
    explicit MonitorWatcher(FrameMonitor& monitor)
        : m_thread([this, &monitor] {
            while (!m_stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                for (const MonitoredFrame& frame : monitor.take().frames) {
                    m_chars += frameLine(frame).size();
                    ++m_frames;
                }
            }
        })
    {
    }
    ~MonitorWatcher()
    {
        m_stop = true;
        m_thread.join();
    }
    std::size_t frames() const { return m_frames; }
    std::size_t chars() const { return m_chars; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_frames{0};
    std::atomic<std::size_t> m_chars{0};
    std::thread m_thread;
};

// Outside the timed exchanges: the watcher gets to take the last frames
// before the monitor stops and drops what it holds.
void stopWhenTaken(FrameMonitor& monitor)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    monitor.stop();
}

// The monitor's own share of an exchange: recording one 53-byte answer,
// watched (with the watcher taking) and not.
void printRecordCost()
{
    constexpr int kFrames = 200000;
    const std::vector<std::uint8_t> answer(53, 0x5A);
    FrameMonitor monitor;
    MonitorWatcher watcher(monitor);
    for (bool watched : {false, true}) {
        if (watched)
            monitor.start();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i)
            monitor.record(FrameDirection::Received, answer);
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        std::printf("recording a 53-byte frame, %s: %.0f ns\n", watched ? "watched" : "not watched", ns / kFrames);
    }
    monitor.stop();
}

// An answer whole by its shape but failing its checksum: how long the
// exchange goes on after the answer's last byte.
void printBadChecksumEnds()
{
    constexpr int kRounds = 10;
    std::printf("\nanswers with a bad checksum\n%-8s %-24s %9s %11s %13s\n", "speed", "exchange", "wire ms", "median ms",
                "after last ms");
    for (int speed : {9600, 115200}) {
        test::SimProcess sim({"--pace", "--speed", std::to_string(speed)}, "fault request=* crc\n");
        for (const Protocol protocol : {Protocol::Own, Protocol::Modbus}) {
            Link link;
            link.takeSettingsFrom(lineAt(sim.portPath(), speed));
            if (!link.openPort())
                return;
            const std::vector<std::uint8_t> request = identificationRequest(protocol, 1);
            std::vector<double> times;
            std::size_t answerBytes = 0;
            for (int round = 0; round < kRounds; ++round) {
                auto exchange = link.begin();
                const auto start = std::chrono::steady_clock::now();
                exchange.send(request);
                exchange.receive(ReceiveLimits{}, identificationAnswer(protocol));
                times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                answerBytes = exchange.answer().size();
            }
            link.closePort();
            const double wire = 10.0 * static_cast<double>(request.size() + answerBytes) * 1000.0 / speed;
            const double m = median(times);
            std::printf("%-8d %-24s %9.1f %11.1f %13.1f\n", speed,
                        protocol == Protocol::Own ? "identification, own" : "identification, Modbus", wire, m, m - wire);
        }
    }
}

double medianExchangeMs(Link& link, const Probe& probe, int rounds)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        auto exchange = link.begin();
        const auto start = std::chrono::steady_clock::now();
        exchange.send(probe.request);
        if (exchange.receive(ReceiveLimits{}, probe.expected) != ReceiveResult::Received)
            return -1.0;
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return median(times);
}

// The same exchanges over the network lines: the simulator serving its
// device on a loopback TCP port, transparent and as a Modbus TCP gateway,
// paced at the line's speed, compared with its pseudo-terminal.
void printTransports(const Probe* probes, std::size_t count)
{
    constexpr int kRounds = 20;
    std::printf("\ntransports (loopback)\n%-8s %-24s %-13s %9s %11s %7s %10s\n", "speed", "exchange", "line", "wire ms",
                "median ms", "ratio", "vs pty %");
    for (int speed : {9600, 115200}) {
        const std::vector<std::string> paced = {"--pace", "--speed", std::to_string(speed)};
        auto withOption = [&paced](std::vector<std::string> extra) {
            extra.insert(extra.begin(), paced.begin(), paced.end());
            return extra;
        };
        test::SimProcess pty(paced);
        test::SimProcess tcp(withOption({"--tcp", "0"}));
        test::SimProcess gateway(withOption({"--modbus-tcp", "0"}));
        for (std::size_t i = 0; i < count; ++i) {
            const Probe& probe = probes[i];
            double onPty = 0;
            for (const test::SimProcess* sim : {&pty, &tcp, &gateway}) {
                if (sim == &gateway && probe.protocol == Protocol::Own)
                    continue;  // a gateway carries Modbus only
                Link link;
                link.takeSettingsFrom(lineAt(sim->address(), speed));
                if (!link.openPort()) {
                    std::fprintf(stderr, "cannot open %s\n", sim->address().c_str());
                    return;
                }
                const double m = medianExchangeMs(link, probe, kRounds);
                std::size_t answerBytes = 0;
                {
                    // The answer's length on the line, for the wire time.
                    auto exchange = link.begin();
                    exchange.send(probe.request);
                    exchange.receive(ReceiveLimits{}, probe.expected);
                    answerBytes = exchange.answer().size();
                }
                link.closePort();
                if (sim == &pty)
                    onPty = m;
                const double wire = 10.0 * static_cast<double>(probe.request.size() + answerBytes) * 1000.0 / speed;
                const char* line = sim == &pty ? "pty" : sim == &tcp ? "tcp://" : "modbus-tcp://";
                std::printf("%-8d %-24s %-13s %9.1f %11.1f %7.2f %10.1f\n", speed, probe.name, line, wire, m, m / wire,
                            100.0 * (m - onPty) / onPty);
            }
        }
    }
}

}  // namespace

int main()
{
    constexpr int kRounds = 30;  // of each kind
    constexpr int kBlock = 5;    // rounds of one kind in a row
    const Probe probes[] = {
        {"identification, own", Protocol::Own, identificationRequest(Protocol::Own, 1), identificationAnswer(Protocol::Own)},
        {"identification, Modbus", Protocol::Modbus, identificationRequest(Protocol::Modbus, 1), identificationAnswer(Protocol::Modbus)},
        {"14 registers, Modbus", Protocol::Modbus, modbus::readHoldingRegisters(1, 100, 14),
         ExpectedAnswer::modbus(modbus::kReadHoldingRegisters)},
    };
    std::printf("%-8s %-24s %5s %5s %9s %11s %7s %13s %14s %8s\n", "speed", "exchange", "req", "ans", "wire ms",
                "median ms", "ratio", "after last ms", "monitored ms", "extra %");
    std::size_t formatted = 0;
    std::size_t formattedChars = 0;
    for (int speed : {9600, 115200}) {
        test::SimProcess sim({"--pace", "--speed", std::to_string(speed)});
        for (const Probe& probe : probes) {
            Link link;
            link.takeSettingsFrom(lineAt(sim.portPath(), speed));
            if (!link.openPort()) {
                std::fprintf(stderr, "cannot open %s\n", sim.portPath().c_str());
                return 1;
            }
            std::vector<double> times;
            std::vector<double> monitoredTimes;
            std::size_t answerBytes = 0;
            MonitorWatcher watcher(link.monitor);
            for (int round = 0; round < 2 * kRounds; ++round) {
                const bool monitored = round / kBlock % 2 == 1;
                if (monitored && !link.monitor.watching())
                    link.monitor.start();
                if (!monitored && link.monitor.watching())
                    stopWhenTaken(link.monitor);
                auto exchange = link.begin();
                const auto start = std::chrono::steady_clock::now();
                exchange.send(probe.request);
                const ReceiveResult r = exchange.receive(ReceiveLimits{}, probe.expected);
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                if (r != ReceiveResult::Received) {
                    std::fprintf(stderr, "%s: no answer\n", probe.name);
                    return 1;
                }
                answerBytes = exchange.answer().size();
                (monitored ? monitoredTimes : times).push_back(ms);
            }
            stopWhenTaken(link.monitor);
            formatted += watcher.frames();
            formattedChars += watcher.chars();
            link.closePort();
            const double wire = 10.0 * static_cast<double>(probe.request.size() + answerBytes) * 1000.0 / speed;
            const double m = median(times);
            const double mm = median(monitoredTimes);
            std::printf("%-8d %-24s %5zu %5zu %9.1f %11.1f %7.2f %13.1f %14.1f %8.1f\n", speed, probe.name,
                        probe.request.size(), answerBytes, wire, m, m / wire, m - wire, mm, 100.0 * (mm - m) / m);
        }
    }
    std::printf("frames the watcher took and formatted: %zu (%zu characters)\n", formatted, formattedChars);
    printRecordCost();
    printBadChecksumEnds();
    printTransports(probes, std::size(probes));
    return 0;
}
