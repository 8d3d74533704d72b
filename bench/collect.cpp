// orvanic-cli collect's reading against the wire: 16 simulated meters on 4
// pseudo-terminals (4 on each, a bus), paced at the speed given, each read for a
// month of daily and a day of hourly archive into an SQLite store; the time
// against the wire time of the busiest port (the ports run side by side),
// for the first run and for a second, incremental run of the same day.
// Run: build/bench/bench_collect [SPEED], 115200 by default

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "collect/collector.h"
#include "collect/periods.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

using namespace orvanic;
using namespace orvanic::collect;

namespace {

constexpr int kPorts = 4;
constexpr int kMetersPerPort = 4;
constexpr int kDays = 30;
// The simulated device's frames in the own protocol: an archive request and
// its record's answer, the identification request and its answer (the
// self-description), the clock's request and answer, in bytes before any
// 0x10 is doubled.
constexpr int kArchiveRequest = 15;
constexpr int kArchiveAnswer = 28;
constexpr int kIdentifyRequest = 11;
constexpr int kIdentifyAnswer = 64;
constexpr int kClockRequest = 11;
constexpr int kClockAnswer = 14;

int g_speed = 115200;

double wireSeconds(int bytes)
{
    return bytes * 10.0 / g_speed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        g_speed = std::atoi(argv[1]);
    std::vector<std::unique_ptr<test::SimProcess>> sims;
    for (int p = 0; p < kPorts; ++p) {
        std::string bus;
        for (int a = 1; a <= kMetersPerPort; ++a)
            bus += "device " + std::to_string(a) + "\n";
        sims.push_back(std::make_unique<test::SimProcess>(
            std::vector<std::string>{"--pace", "--speed", std::to_string(g_speed)}, bus));
    }
    const auto now = std::chrono::system_clock::now();
    const PeriodStart yesterday = lastEndedPeriod(ReadKind::Daily, now);
    const PeriodStart monthAgo = lastEndedPeriod(ReadKind::Daily, now - std::chrono::hours(24 * (kDays - 1)));
    // A meter section per archive, so daily and hourly start on their own days.
    std::vector<MeterConfig> meters;
    for (int p = 0; p < kPorts; ++p) {
        for (int a = 1; a <= kMetersPerPort; ++a) {
            for (const ReadKind kind : {ReadKind::Daily, ReadKind::Hourly}) {
                MeterConfig m;
                m.name = "p" + std::to_string(p) + "-m" + std::to_string(a) + "-" + std::string(kindName(kind));
                m.port = sims[static_cast<std::size_t>(p)]->portPath();
                m.address = static_cast<std::uint8_t>(a);
                m.speed = std::to_string(g_speed);
                m.speedInt = g_speed;
                m.kinds = {kind};
                m.since = kind == ReadKind::Daily ? monthAgo.date : yesterday.date;
                meters.push_back(m);
            }
        }
    }
    test::TempDir dir;
    const auto store = openStore((dir.path() / "orvanic.sqlite").string());
    CollectSettings settings;
    auto timed = [&] {
        const auto start = std::chrono::steady_clock::now();
        const auto summaries = collectMeters(meters, *store, settings);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        int periods = 0;
        for (const MeterSummary& s : summaries) {
            periods += s.periods;
            if (!s.status.ok())
                std::fprintf(stderr, "%s: %s\n", s.meter.c_str(), s.status.text.c_str());
        }
        return std::pair{seconds, periods};
    };
    const auto [first, firstPeriods] = timed();
    const auto [second, secondPeriods] = timed();

    // Per port and run: each meter identified once (its second section takes
    // the first one's description), its clock read by each section, then its
    // periods (the first run's hourly ones from yesterday's first hour to the
    // last hour ended, so more than a day's worth; the incremental run's the
    // last stored period of each section again and any new ones).
    const auto wire = [](int periods) {
        return wireSeconds(kMetersPerPort * (kIdentifyRequest + kIdentifyAnswer + 2 * (kClockRequest + kClockAnswer))
                           + periods / kPorts * (kArchiveRequest + kArchiveAnswer));
    };
    std::printf("%-14s %8s %10s %14s %8s\n", "run", "periods", "total s", "busiest port s", "ratio");
    std::printf("%-14s %8d %10.2f %14.3f %8.2f\n", "first", firstPeriods, first, wire(firstPeriods), first / wire(firstPeriods));
    std::printf("%-14s %8d %10.3f %14.3f %8.2f\n", "incremental", secondPeriods, second, wire(secondPeriods),
                second / wire(secondPeriods));
    return 0;
}
