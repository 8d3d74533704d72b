// One table of line faults, run against the core exchanges (identification,
// poll, clock read and set, archive period, parameter read) over the test
// port in scripted time: outcome, row texts and the timing rules of an
// answer, exact and untouched by a busy machine. The same table runs over a
// pseudo-terminal with orvanic-sim once per command, as the check that the
// test port behaves like the real line. The windows show these outcomes as
// their rows and message boxes; each window's own test shows one of them.

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <optional>
#include <stdlib.h>
#include <unistd.h>

#include "acquire/device_clock.h"
#include "acquire/poll_exchange.h"
#include "acquire/value_texts.h"
#include "archive/archive_exchange.h"
#include "archive/archive_walk.h"
#include "archive/parameter_table.h"
#include "link/link.h"
#include "link/modbus.h"
#include "session/connect_device.h"
#include "sim/record_values.h"
#include "support/archive_select_faults.h"
#include "support/sim_device.h"
#include "support/device_link.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "support/test_port.h"

namespace orvanic {
namespace {

using Clock = std::chrono::steady_clock;
using Texts = std::vector<std::string>;

enum class Command { Identify, Poll, ClockRead, ClockSet, Archive, Parameters };

const char* commandName(Command c)
{
    switch (c) {
    case Command::Identify: return "Identify";
    case Command::Poll: return "Poll";
    case Command::ClockRead: return "ClockRead";
    case Command::ClockSet: return "ClockSet";
    case Command::Archive: return "Archive";
    case Command::Parameters: return "Parameters";
    }
    return "";
}

void PrintTo(Command c, std::ostream* os) { *os << commandName(c); }

const std::string kNoAnswer = "Устройство не отвечает.";
const std::string kCrc = "Ошибка CRC";
const std::string kConnected = "connected";
const std::string kFirstRow = "* 100|200|300|01:00:00|";
const std::string kSecondRow = "* 100,5|200,5|300,5|02:00:00|Обрыв";
// After the hours the archive reads, which the device has ended by then.
const std::string kClock = "05.03.2017 13:05";
const std::string kMissing = " - данные отсутствуют";

std::string hour(int h)
{
    return (h < 10 ? "0" : "") + std::to_string(h) + ":05.03.2017";
}

// The limit on a whole answer at 9600 bit/s, from its first byte.
double answerLimitMs()
{
    return std::chrono::duration<double, std::milli>(answerTimeLimit(9600, receivePauseMs(19200, 9600))).count();
}

// One fault on one command. Request 1 is always the identification, so the
// scenarios name requests as the windows see them. The cost is the scripted
// time the command takes after the identification, from `fromMs` up to but
// not including `toMs`.
struct LineFault {
    const char* name;
    Command command;
    std::uint8_t protocol;
    std::string scenario;
    Texts seen;  // rows and messages, in order
    double fromMs;
    double toMs;
    int firstHour = 10;  // of the archive read
    int lastHour = 12;
    friend void PrintTo(const LineFault& f, std::ostream* os) { *os << f.name; }
};

// Poll: a good answer costs its wire time and the poll interval (1 s)
// between the two polls; one that never becomes whole (Modbus noise, 600
// bytes) the long-form silence after it (5 s); one whole by its shape but
// garbled (own noise ends in 10 03 and a checksum) a short quiet only; a
// missing one the first-byte limit (4 s).
const LineFault kFaults[] = {
    {"PollGood", Command::Poll, 0, "", {kFirstRow, kSecondRow}, 1000, 1150},
    {"PollNoiseOwn", Command::Poll, 0, "fault request=2 garbage=8\n", {kCrc, kSecondRow}, 1000, 1300},
    {"PollNoiseModbus", Command::Poll, 1, "fault request=2 garbage=8\n", {kCrc, kSecondRow}, 6010, 6300},
    {"PollOversizeOwn", Command::Poll, 0, "fault request=2 oversize=600\n", {kCrc, kSecondRow}, 6635, 6900},
    {"PollOversizeModbus", Command::Poll, 1, "fault request=2 oversize=600\n", {kCrc, kSecondRow}, 6635, 6900},
    // Pieces are waited for however long the gaps, and the answer ends as
    // soon as it is whole.
    {"PollGaps40Own", Command::Poll, 0, "fault request=* chunks=4,40\n", {kFirstRow, kSecondRow}, 1240, 1550},
    {"PollGaps60Modbus", Command::Poll, 1, "fault request=* chunks=4,60\n", {kFirstRow, kSecondRow}, 1360, 1550},
    {"PollGaps300Own", Command::Poll, 0, "fault request=* chunks=3,300\n", {kFirstRow, kSecondRow}, 2200, 2350},
    // The address in an answer is not examined.
    // The data exchanges take an answer from another address; a Modbus
    // identification, request 1, does not (link/exchange_test.cpp).
    {"PollAnotherAddressOwn", Command::Poll, 0, "fault request=* address=7\n", {kFirstRow, kSecondRow}, 1000, 1150},
    {"PollAnotherAddressModbus", Command::Poll, 1, "fault request=2- address=7\n", {kFirstRow, kSecondRow}, 1000, 1150},
    // Request 1 was the identification: the poll's first request is lost.
    {"PollEveryOtherOwn", Command::Poll, 0, "fault every=2 silent\n", {kNoAnswer}, 4000, 4030},
    {"PollEveryOtherModbus", Command::Poll, 1, "fault every=2 silent\n", {kNoAnswer}, 4000, 4030},
    // A line that never falls silent ends each answer at the answer limit,
    // as a checksum failure, with a byte at once or one every 3 s.
    {"PollStreamOwn", Command::Poll, 0, "fault request=2 stream\nfault request=3 stream\n", {kCrc, kCrc}, 0, 0},
    {"PollStreamModbus", Command::Poll, 1, "fault request=2 stream\nfault request=3 stream\n", {kCrc, kCrc}, 0, 0},
    {"PollDribbleOwn", Command::Poll, 0, "fault request=2 stream=3000\nfault request=3 stream=3000\n", {kCrc, kCrc}, 0, 0},
    {"PollDribbleModbus", Command::Poll, 1, "fault request=2 stream=3000\nfault request=3 stream=3000\n", {kCrc, kCrc}, 0, 0},
    // A device that goes mid-answer: what came is a garbled answer, and the
    // next request finds the line gone at once, without the silences.
    {"PollVanishOwn", Command::Poll, 0, "fault request=2 vanish\n", {kCrc, kNoAnswer}, 1000, 1150},
    {"PollVanishModbus", Command::Poll, 1, "fault request=2 vanish\n", {kCrc, kNoAnswer}, 1000, 1150},

    // Clock read: only an intact answer is read as a clock; noise before
    // one would otherwise shift other bytes into a valid date.
    {"ClockGood", Command::ClockRead, 0, "", {kClock}, 0, 100},
    {"ClockNoiseOwn", Command::ClockRead, 0, "fault request=2 garbage=8\n", {kCrc}, 0, 200},
    {"ClockNoiseModbus", Command::ClockRead, 1, "fault request=2 garbage=1\n", {kCrc}, 5010, 5200},
    {"ClockOversizeOwn", Command::ClockRead, 0, "fault request=2 oversize=600\n", {kCrc}, 5010, 5800},
    {"ClockOversizeModbus", Command::ClockRead, 1, "fault request=2 oversize=600\n", {kCrc}, 5010, 5800},
    {"ClockGaps40Modbus", Command::ClockRead, 1, "fault request=* chunks=3,40\n", {kClock}, 80, 180},
    {"ClockGaps60Own", Command::ClockRead, 0, "fault request=* chunks=3,60\n", {kClock}, 120, 300},
    {"ClockGaps300Modbus", Command::ClockRead, 1, "fault request=* chunks=2,300\n", {kClock}, 300, 400},
    {"ClockAnotherAddressOwn", Command::ClockRead, 0, "fault request=* address=7\n", {kClock}, 0, 100},
    {"ClockAnotherAddressModbus", Command::ClockRead, 1, "fault request=2- address=7\n", {kClock}, 0, 100},
    {"ClockEveryOtherOwn", Command::ClockRead, 0, "fault every=2 silent\n", {kNoAnswer}, 4000, 4030},
    // Half a clock answer and then gone: no clock, and no silence waited.
    {"ClockVanishOwn", Command::ClockRead, 0, "fault request=2 vanish\n", {kCrc}, 0, 150},
    {"ClockVanishModbus", Command::ClockRead, 1, "fault request=2 vanish\n", {kCrc}, 0, 150},

    // Clock set: the frame's short answer is taken off the line, and the
    // clock read back shows the new time; a device that did not hear the
    // frame is waited for one second only.
    {"ClockSetOwn", Command::ClockSet, 0, "", {"07.08.2019 11:12"}, 0, 200},
    {"ClockSetModbus", Command::ClockSet, 1, "", {"07.08.2019 11:12"}, 0, 200},
    {"ClockSetUnconfirmedOwn", Command::ClockSet, 0, "fault request=2 silent\n", {kClock}, 1000, 1130},
    {"ClockSetUnconfirmedModbus", Command::ClockSet, 1, "fault request=2 silent\n", {kClock}, 1000, 1130},
    // Acknowledged but not done: the clock read back shows it.
    {"ClockSetIgnoredOwn", Command::ClockSet, 0, "fault request=2 ignore\n", {kClock}, 0, 200},
    {"ClockSetIgnoredModbus", Command::ClockSet, 1, "fault request=2 ignore\n", {kClock}, 0, 200},

    // Archive, hours 10 to 12 (or fewer): own reads ask once a period, Modbus
    // selects the period and then reads it. A garbled answer is a checksum
    // failure and its period is asked again.
    {"ArchiveNoiseOwn", Command::Archive, 0, "fault request=3 garbage=8\n", {hour(10), kCrc, hour(11), hour(12)}, 300, 600},
    {"ArchiveNoiseModbus", Command::Archive, 1, "fault request=5 garbage=8\n", {hour(10), kCrc, hour(11), hour(12)}, 5010, 5550},
    {"ArchiveOversizeOwn", Command::Archive, 0, "fault request=3 oversize=600\n", {hour(10), kCrc, hour(11)}, 5635, 6300, 10, 11},
    {"ArchiveOversizeModbus", Command::Archive, 1, "fault request=5 oversize=600\n", {hour(10), kCrc, hour(11)}, 5635, 6300, 10, 11},
    {"ArchiveGaps40Modbus", Command::Archive, 1, "fault request=* chunks=3,40\n", {hour(10), hour(11), hour(12)}, 480, 900},
    {"ArchiveGaps60Own", Command::Archive, 0, "fault request=* chunks=3,60\n", {hour(10), hour(11), hour(12)}, 360, 950},
    {"ArchiveGaps300Own", Command::Archive, 0, "fault request=* chunks=3,300\n", {hour(10), hour(11)}, 1200, 1350, 10, 11},
    {"ArchiveAnotherAddressOwn", Command::Archive, 0, "fault request=* address=7\n", {hour(10), hour(11), hour(12)}, 0, 200},
    {"ArchiveAnotherAddressModbus", Command::Archive, 1, "fault request=2- address=7\n", {hour(10), hour(11), hour(12)}, 0, 300},
    // A period without an answer is a row of its own after the archive's
    // 6 s, and the read goes on.
    {"ArchiveEveryOtherOwn", Command::Archive, 0, "fault every=2 silent\n", {hour(10) + kMissing, hour(11)}, 6000, 6100, 10, 11},
    // Every Modbus select is lost, so the device never has the period to
    // give: the record's read is refused and no values are shown.
    {"ArchiveEveryOtherModbus", Command::Archive, 1, "fault every=2 silent\n", {hour(10) + " - Ошибка структуры данных"}, 4000, 4200, 10, 10},
    // Hours 0 and 1 come, then the device goes, mid-answer or before
    // answering; without the line the read ends there, without waiting.
    {"ArchiveVanishMidAnswerOwn", Command::Archive, 0, "fault request=4 vanish\n", {hour(0), hour(1), kCrc, kNoAnswer}, 0, 450, 0, 23},
    {"ArchiveVanishMidAnswerModbus", Command::Archive, 1, "fault request=7 vanish\n", {hour(0), hour(1), kCrc, kNoAnswer}, 0, 400, 0, 23},
    {"ArchiveVanishBetweenOwn", Command::Archive, 0, "fault request=4 silent vanish\n", {hour(0), hour(1), hour(2) + kMissing, kNoAnswer}, 0, 200, 0, 23},
    {"ArchiveVanishBetweenModbus", Command::Archive, 1, "fault request=6 silent vanish\n", {hour(0), hour(1), hour(2) + kMissing, kNoAnswer}, 0, 300, 0, 23},

    // Parameter read (Modbus registers).
    {"ParametersSilent", Command::Parameters, 1, "fault request=2 silent\n", {kNoAnswer}, 4000, 4030},
    {"ParametersChecksum", Command::Parameters, 1, "fault request=2 crc\n", {kCrc}, 0, 200},
    {"ParametersCutShort", Command::Parameters, 1, "fault request=2 short=6\n", {kCrc}, 5010, 5200},

    // Identification: the first byte must come within 4 s; a whole answer
    // with a bad checksum ends on a short quiet, not the long silence.
    {"IdentifyLateButInTime", Command::Identify, 0, "fault request=1 delay=3500\n", {kConnected}, 3500, 3600},
    {"IdentifyTooLate", Command::Identify, 0, "fault request=1 delay=4500\n", {kNoAnswer}, 4000, 4030},
    {"IdentifyInPiecesOwn", Command::Identify, 0, "fault request=1 chunks=3,1500\n", {kConnected}, 3000, 3100},
    {"IdentifyInPiecesModbus", Command::Identify, 1, "fault request=1 chunks=3,1500\n", {kConnected}, 3000, 3100},
    {"IdentifyChecksumOwn", Command::Identify, 0, "fault request=* crc\n", {kCrc}, 0, 200},
    {"IdentifyChecksumModbus", Command::Identify, 1, "fault request=* crc\n", {kCrc}, 0, 200},
};

// A pseudo-terminal nobody answers: identifyDevice opens the meter's port
// by name before its exchange, which then goes over the test port instead.
class IdleTerminal {
public:
    IdleTerminal()
        : m_master(::posix_openpt(O_RDWR | O_NOCTTY))
    {
        ::grantpt(m_master);
        ::unlockpt(m_master);
        m_path = ::ptsname(m_master);
    }
    ~IdleTerminal() { ::close(m_master); }
    const std::string& path() const { return m_path; }

private:
    int m_master;
    std::string m_path;
};

// The line under one run: the test port with the simulator's device in
// memory, or orvanic-sim on a pseudo-terminal.
class Line {
public:
    Line(bool inMemory, const std::string& scenario)
    {
        if (inMemory) {
            m_device.emplace(scenario);
            m_port.emplace();
            m_device->attachTo(*m_port);
            m_idle.emplace();
            meter.link.useTransport(*m_port);
            meter.line.port = m_idle->path();
        } else {
            m_sim.emplace(std::vector<std::string>{}, scenario);
            meter.line.port = m_sim->portPath();
        }
    }
    ~Line() { meter.link.closePort(); }

    double msNow() const
    {
        const Clock::time_point now = m_port ? m_port->now() : Clock::now();
        return std::chrono::duration<double, std::milli>(now.time_since_epoch()).count();
    }
    bool inMemory() const { return m_port.has_value(); }
    test::TestPort& port() { return *m_port; }

    test::DeviceLink meter;

private:
    std::optional<test::SimDevice> m_device;
    std::optional<test::TestPort> m_port;
    std::optional<IdleTerminal> m_idle;
    std::optional<test::SimProcess> m_sim;
};

std::string clockText(const DeviceClock& clock)
{
    if (!clock.date || !clock.time)
        return "no clock";
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", clock.date->day, clock.date->month, clock.date->year,
                  clock.time->hour, clock.time->minute);
    return text;
}

std::string clockOutcome(test::DeviceLink& meter)
{
    const ClockReading reading = readClock(meter.link, 2017);
    if (reading.received == ReceiveResult::NoAnswer)
        return kNoAnswer;
    if (reading.received == ReceiveResult::Interrupted)
        return "interrupted";
    return reading.garbled ? kCrc : clockText(reading.clock);
}

// Two polls as the window makes them, with the poll interval between.
Texts poll(test::DeviceLink& meter)
{
    Texts seen;
    RowTexts texts{};
    for (int i = 0; i < 2; ++i) {
        const PollResult r = pollDevice(meter.link, meter.device.layout, PollKind::Current, ",", [] { return std::string("*"); }, texts);
        if (r.received != ReceiveResult::Received) {
            seen.push_back(r.received == ReceiveResult::NoAnswer ? kNoAnswer : "interrupted");
            break;
        }
        if (r.row != RowKind::Data) {
            seen.push_back(r.row == RowKind::CrcError ? kCrc : "row " + std::to_string(int(r.row)));
        } else {
            std::string row = "*";
            for (int field = 1; field <= 5; ++field)
                row += (field == 1 ? " " : "|") + texts[field];
            seen.push_back(row);
        }
        if (i == 0 && !meter.link.transport().pause(r.interval))
            break;
    }
    return seen;
}

// The archive read as the window walks it; data rows must hold the device's
// record of their period.
Texts archive(test::DeviceLink& meter, int firstHour, int lastHour)
{
    ArchiveWalk walk = startArchiveWalk(ArchiveType::Hourly, {2017, 3, 5}, {2017, 3, 5}, firstHour, lastHour);
    Texts seen;
    RowTexts texts{};
    for (;;) {
        const ArchivePeriodResult r = readArchivePeriod(meter.link, meter.device.layout, walk, ",", texts);
        if (r.interrupted) {
            seen.push_back("interrupted");
            break;
        }
        seen.push_back(texts[0]);
        if (r.outcome == ArchiveOutcome::Data) {
            const sim::ArchivePeriod period{17, 3, 5, std::stoi(texts[0].substr(0, 2))};
            for (int field = 1; field <= 3; ++field)
                EXPECT_EQ(texts[field], numberText(sim::archiveFieldValue(field, period), ",")) << texts[0];
        }
        const WalkStep step = afterArchiveExchange(walk, asksAgain(r.outcome));
        if (r.portLost) {
            seen.push_back(kNoAnswer);
            break;
        }
        if (step == WalkStep::Finished)
            break;
    }
    return seen;
}

Texts run(Line& line, const LineFault& f, double& costMs)
{
    test::DeviceLink& s = line.meter;
    s.line.protocol = f.protocol;
    s.line.address = 1;
    double start = line.msNow();
    const ConnectOutcome connected = s.connect();
    if (f.command == Command::Identify) {
        costMs = line.msNow() - start;
        return {connected.status.ok() ? kConnected : connected.message ? connected.message->text : "interrupted"};
    }
    if (!connected.status.ok())
        return {"not connected: " + (connected.message ? connected.message->text : "interrupted")};
    start = line.msNow();
    Texts seen;
    switch (f.command) {
    case Command::Poll:
        seen = poll(s);
        break;
    case Command::ClockRead:
        seen = {clockOutcome(s)};
        break;
    case Command::ClockSet:
        setClock(s.link, {2019, 8, 7}, {11, 12, 0});
        costMs = line.msNow() - start;
        return {clockOutcome(s)};
    case Command::Archive:
        seen = archive(s, f.firstHour, f.lastHour);
        break;
    case Command::Parameters: {
        const ParameterReadResult r = readParameters(s.link, s.device.layout, nullptr, ",");
        const std::optional<UserMessage> message = parameterReadMessage(r.outcome, r.exceptionCode);
        seen = {message ? message->text : "read"};
        break;
    }
    case Command::Identify:
        break;
    }
    costMs = line.msNow() - start;
    return seen;
}

class LineFaults : public ::testing::TestWithParam<LineFault> {};

TEST_P(LineFaults, OverTheTestPort)
{
    const LineFault& f = GetParam();
    Line line(true, "clock " + kClock + ":00\n" + f.scenario);
    double costMs = 0;
    EXPECT_EQ(run(line, f, costMs), f.seen);
    // An endless line costs the answer limit for each of its answers.
    const bool endless = f.scenario.find("stream") != std::string::npos;
    const double from = endless ? 2 * answerLimitMs() + 1000 : f.fromMs;
    const double to = endless ? from + 100 : f.toMs;
    EXPECT_GE(costMs, from);
    EXPECT_LT(costMs, to);
}

INSTANTIATE_TEST_SUITE_P(Exchange, LineFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& param) { return std::string(param.param.name); });

// The same faults of one command over a pseudo-terminal, each with an
// orvanic-sim of its own: the outcomes the test port gave. Faults that cost
// seconds of real waiting are left to the test port and to the contract of
// the test port's bytes (link/test_port_test.cpp).
class LineFaultsOverAPseudoTerminal : public ::testing::TestWithParam<Command> {};

TEST_P(LineFaultsOverAPseudoTerminal, GiveWhatTheTestPortGives)
{
    int ran = 0;
    for (const LineFault& f : kFaults) {
        if (f.command != GetParam() || f.toMs > 1500 || f.scenario.find("stream") != std::string::npos)
            continue;
        SCOPED_TRACE(f.name);
        Line line(false, "clock " + kClock + ":00\n" + f.scenario);
        double costMs = 0;
        EXPECT_EQ(run(line, f, costMs), f.seen);
        ++ran;
    }
    EXPECT_GT(ran, 0);
}

INSTANTIATE_TEST_SUITE_P(Exchange, LineFaultsOverAPseudoTerminal,
                         ::testing::Values(Command::Identify, Command::Poll, Command::ClockRead, Command::ClockSet,
                                           Command::Archive, Command::Parameters),
                         [](const auto& param) { return std::string(commandName(param.param)); });

// A Modbus archive read whose selects go astray: over the test port, each
// lost select costing the select's answer limit, and over a pseudo-terminal
// where none is lost. Data rows hold their own period's values (archive()).
class SelectFaults : public ::testing::TestWithParam<test::SelectFault> {};

TEST_P(SelectFaults, NoRowHoldsAnotherPeriodsRecord)
{
    const test::SelectFault& f = GetParam();
    const LineFault read{f.name, Command::Archive, 1, f.scenario, f.rows, 0, 0, 10, 12};
    for (const bool inMemory : {true, false}) {
        if (!inMemory && f.lostSelects > 0)
            continue;
        SCOPED_TRACE(inMemory ? "test port" : "pseudo-terminal");
        Line line(inMemory, "clock " + kClock + ":00\n" + f.scenario);
        double costMs = 0;
        EXPECT_EQ(run(line, read, costMs), f.rows);
        // A lost select costs its answer limit and the pause before the
        // read; every exchange its wire time, under 100 ms at 9600 bit/s.
        if (inMemory) {
            EXPECT_GE(costMs, f.lostSelects * 4000.0);
            EXPECT_LT(costMs, f.lostSelects * 4100.0 + 100.0 * static_cast<double>(f.rows.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Archive, SelectFaults, ::testing::ValuesIn(test::selectFaults()),
                         [](const auto& param) { return std::string(param.param.name); });

struct EndlessAnswer {
    const char* name;
    std::string scenario;
    std::uint8_t protocol;
    friend void PrintTo(const EndlessAnswer& e, std::ostream* os) { *os << e.name; }
};

const EndlessAnswer kEndlessAnswers[] = {
    {"OwnStream", "fault request=* stream\n", 0},
    {"ModbusStream", "fault request=* stream\n", 1},
    {"OwnDribble", "fault request=* stream=3000\n", 0},
    {"ModbusDribble", "fault request=* stream=3000\n", 1},
};

class EndlessAnswers : public ::testing::TestWithParam<EndlessAnswer> {};

// A line that never stops sending ends the answer at the answer limit as a
// checksum failure, and the log holds what came, no more than the buffer.
TEST_P(EndlessAnswers, EndAtTheAnswerLimitAsAChecksumFailure)
{
    const EndlessAnswer& c = GetParam();
    test::TempDir dir;
    const std::filesystem::path oldDir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        Line line(true, c.scenario);
        line.meter.line.protocol = c.protocol;
        line.meter.line.logging = true;
        const double start = line.msNow();
        EXPECT_EQ(line.meter.connect().message, crcErrorMessage());
        EXPECT_GE(line.msNow() - start, answerLimitMs());
        EXPECT_LT(line.msNow() - start, answerLimitMs() + 50);
    }
    std::filesystem::current_path(oldDir);
    const std::string log = test::readFile(dir.path() / "QN.log");
    EXPECT_LE(log.size(), 11 + 8 + 2 + 11 + kFrameCapacity + 2 + 9);
    EXPECT_NE(log.find("\x55\x55"), std::string::npos);
}

// A stop while an answer streams ends the exchange at its moment, not at
// the answer limit.
TEST_P(EndlessAnswers, AStopEndsTheWaitAtOnce)
{
    const EndlessAnswer& c = GetParam();
    std::string scenario = c.scenario;
    scenario.replace(scenario.find('*'), 1, "2");  // the poll's request, after a good identification
    Line line(true, scenario);
    line.meter.line.protocol = c.protocol;
    ASSERT_TRUE(line.meter.connect().status.ok());
    const Clock::time_point stop = line.port().now() + std::chrono::milliseconds(1500);
    line.port().interruptAt(stop);
    RowTexts texts{};
    const PollResult r = pollDevice(line.meter.link, line.meter.device.layout, PollKind::Current, ",", [] { return std::string(); }, texts);
    EXPECT_EQ(r.received, ReceiveResult::Interrupted);
    EXPECT_EQ(line.port().now(), stop);
}

INSTANTIATE_TEST_SUITE_P(Exchange, EndlessAnswers, ::testing::ValuesIn(kEndlessAnswers),
                         [](const auto& param) { return std::string(param.param.name); });

// A whole answer with a matching checksum ends once the line has been quiet
// for the gap between frames (1.75 ms above 19200 bit/s, 3.5 characters of
// 11 bits below). Bytes within the gap make the answer too long: it waits
// out the long silence and is refused. Bytes after it are no part of it,
// and the next request drops them, as they have come by then.
struct FrameTail {
    const char* name;
    int speed;
    int tailAfterMs;  // before the tail's first byte starts, after the frame's last
    bool accepted;
    friend void PrintTo(const FrameTail& t, std::ostream* os) { *os << t.name; }
};

const FrameTail kFrameTails[] = {
    {"WithinTheGapAt115200", 115200, 1, false},
    {"AfterTheGapAt115200", 115200, 2, true},
    {"WithinTheGapAt9600", 9600, 2, false},
    {"AfterTheGapAt9600", 9600, 4, true},
};

class FrameTails : public ::testing::TestWithParam<FrameTail> {};

TEST_P(FrameTails, EndTheAnswerOrMakeItTooLong)
{
    const FrameTail& c = GetParam();
    const test::Bytes frame = modbus::frame({0x01, modbus::kReadHoldingRegisters, 0x02, 0x12, 0x34});
    const test::Bytes tail(3, 0xAA);
    const test::Bytes request = modbus::readHoldingRegisters(1, 0, 1);
    test::TestPort port(c.speed);
    port.script(test::TestPort::Reply::answer(frame).then(test::TestPort::Ms(c.tailAfterMs), tail));
    port.script(test::TestPort::Reply::answer(frame));
    Link link;
    link.useTransport(port);
    link.takeSettingsFrom([&c] {
        ExchangeSettings settings;
        settings.speed = c.speed;
        return settings;
    });
    ASSERT_TRUE(link.openPort());
    const auto byteTime = std::chrono::duration<double, std::micro>(10e6 / c.speed);
    const auto expected = ExpectedAnswer::modbus(modbus::kReadHoldingRegisters);
    {
        auto exchange = link.begin();
        exchange.send(request);
        const Clock::time_point sent = port.now();
        ASSERT_EQ(exchange.receive(ReceiveLimits{}, expected), ReceiveResult::Received);
        const auto took = std::chrono::duration<double, std::micro>(port.now() - sent);
        const test::Bytes answer(exchange.answer().begin(), exchange.answer().end());
        if (c.accepted) {
            EXPECT_EQ(answer, frame);
            EXPECT_NEAR(took.count(), (byteTime * frame.size() + interFrameGap(c.speed)).count(), 1.0);
        } else {
            test::Bytes tooLong = frame;
            tooLong.insert(tooLong.end(), tail.begin(), tail.end());
            EXPECT_EQ(answer, tooLong);
            EXPECT_GT(took, std::chrono::seconds(5));
        }
        EXPECT_TRUE(exchange.pause(std::chrono::milliseconds(20)));
    }
    auto next = link.begin();
    next.send(request);
    ASSERT_EQ(next.receive(ReceiveLimits{}, expected), ReceiveResult::Received);
    EXPECT_EQ(test::Bytes(next.answer().begin(), next.answer().end()), frame);
}

INSTANTIATE_TEST_SUITE_P(Exchange, FrameTails, ::testing::ValuesIn(kFrameTails),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace orvanic
