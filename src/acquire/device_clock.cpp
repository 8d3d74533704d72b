/*
 * Builds and reads the clock frames for both protocols and runs the read and set exchanges over a
 * Link. Reading sends clockReadRequest and waits for the clockReadAnswer shape. Only an answer
 * that passes clockAnswerIntact goes to decodeClockAnswer, which takes six bytes at per-protocol
 * offsets and rebuilds a four-digit year near the current one. Setting sends the fields as a
 * two-digit year and plain bytes, and its answer is only drained; the reading has to be checked
 * afterwards with a second read.
 */
#include "acquire/device_clock.h"

#include <chrono>

#include "link/modbus.h"
#include "link/own_protocol.h"

namespace orvanic {
namespace {

constexpr std::uint8_t kReadClock = 0x09;
constexpr std::uint8_t kSetClock = 0x01;
constexpr std::uint16_t kClockRegister = 0;
constexpr std::uint16_t kClockRegisters = 3;
constexpr std::uint8_t kSetClockRegister = 10;

// Offsets of year, month, day, hour, minute and second in the answers.
constexpr std::size_t kOwnOffsets[6] = {4, 5, 6, 7, 8, 9};
// Modbus holds the six fields in a different byte order from the own protocol.
constexpr std::size_t kModbusOffsets[6] = {4, 3, 6, 5, 8, 7};

// Returns the year ending in yearOfCentury within [currentYear − 50, currentYear + 49]: with 2025,
// 99 gives 1975 + 24 = 1999 and 30 gives 1975 + 55 = 2030; the double modulo keeps a negative
// difference in 0..99.
int fullYear(int yearOfCentury, int currentYear)
{
    int year = currentYear - 50;
    year += ((yearOfCentury - year) % 100 + 100) % 100;
    return year;
}

// ok() rejects month 0 or 13, day 0, and days past the month's end, including 29 February in a
// non-leap year.
bool validDate(const CalendarDate& d)
{
    using namespace std::chrono;
    return year_month_day{year{d.year}, month{static_cast<unsigned>(d.month)}, day{static_cast<unsigned>(d.day)}}.ok();
}

// Keeps the last two digits; the added 100 keeps the result in 0..99 even for a negative year.
std::uint8_t yearOfCentury(int year)
{
    return static_cast<std::uint8_t>(((year % 100) + 100) % 100);
}

}  // namespace

bool isDeviceDate(const CalendarDate& date)
{
    return date.year >= 2000 && date.year <= 2099 && validDate(date);
}

std::vector<std::uint8_t> clockReadRequest(Protocol protocol, std::uint8_t address)
{
    if (protocol == Protocol::Modbus)
        return modbus::readHoldingRegisters(address, kClockRegister, kClockRegisters);
    return own::request(address, kReadClock);
}

ExpectedAnswer clockReadAnswer(Protocol protocol)
{
    if (protocol == Protocol::Modbus)
        return ExpectedAnswer::modbus(modbus::kReadHoldingRegisters);
    // The own answer is awaited at a fixed length: the payload offset, the six clock bytes and
    // four more.
    return ExpectedAnswer::own(own::kPayloadOffset + 6 + 4);
}

DeviceClock decodeClockAnswer(Protocol protocol, std::span<const std::uint8_t> answer, int currentYear)
{
    // Bytes the answer does not reach read as 0.
    const std::size_t* offsets = protocol == Protocol::Modbus ? kModbusOffsets : kOwnOffsets;
    // Each value is a single byte, 0 to 255, so out-of-range fields are caught by the checks below
    // and not by narrowing.
    int v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = offsets[i] < answer.size() ? answer[offsets[i]] : 0;
    DeviceClock clock;
    // Zeros in place of missing bytes give month 0 and so no date, yet they do give a time of
    // 00:00:00.
    const CalendarDate date{fullYear(v[0], currentYear), v[1], v[2]};
    if (validDate(date))
        clock.date = date;
    // The time is kept only when all three fields are in range; otherwise it stays empty, apart
    // from the date.
    if (v[3] < 24 && v[4] < 60 && v[5] < 60)
        clock.time = TimeOfDay{v[3], v[4], v[5]};
    return clock;
}

bool clockAnswerIntact(Protocol protocol, std::span<const std::uint8_t> answer)
{
    if (protocol == Protocol::Modbus)
        return answer.size() >= modbus::kMinAnswerLength && modbus::checksumMatches(answer);
    return answer.size() >= own::kMinAnswerLength && own::checksumMatches(answer);
}

// Values are cast straight to bytes, so only dates that pass isDeviceDate and real times of day
// fit in a byte.
std::vector<std::uint8_t> setClockRequest(Protocol protocol, std::uint8_t address, const CalendarDate& date,
                                          const TimeOfDay& time)
{
    const auto yy = yearOfCentury(date.year);
    const auto month = static_cast<std::uint8_t>(date.month);
    const auto day = static_cast<std::uint8_t>(date.day);
    const auto hour = static_cast<std::uint8_t>(time.hour);
    const auto minute = static_cast<std::uint8_t>(time.minute);
    const auto second = static_cast<std::uint8_t>(time.second);
    if (protocol == Protocol::Modbus)
        return modbus::frame({address, modbus::kWriteMultipleRegisters, 0x00, kSetClockRegister, 0x00, 0x04, 0x08,
                              yy, 0x01, day, month, minute, hour, 0xFF, second});
    const std::uint8_t params[] = {yy, month, day, hour, minute, second};
    return own::request(address, kSetClock, params);
}

ExpectedAnswer setClockAnswer(Protocol protocol)
{
    if (protocol == Protocol::Modbus)
        return ExpectedAnswer::modbus(modbus::kWriteMultipleRegisters);
    return ExpectedAnswer::own(8);
}

// Counting whole days from 1899-12-30: 2000-01-01 gives 36,526.
double toTDateTime(const CalendarDate& date)
{
    using namespace std::chrono;
    const sys_days day = year_month_day{year{date.year}, month{static_cast<unsigned>(date.month)},
                                        std::chrono::day{static_cast<unsigned>(date.day)}};
    const sys_days epoch = year_month_day{year{1899}, December, std::chrono::day{30}};
    return static_cast<double>((day - epoch).count());
}

// The fraction of a day: 12:00:00 gives 0.5 and 06:00:00 gives 0.25.
double toTDateTime(const TimeOfDay& time)
{
    return (time.hour * 3600.0 + time.minute * 60.0 + time.second) / 86400.0;
}

// The exchange from link.begin stays in scope until the answer is judged and decoded, so the
// answer is read within this one exchange.
ClockReading readClock(Link& link, int currentYear)
{
    auto exchange = link.begin();
    const Protocol protocol = protocolOf(exchange.settings().protocol);
    ClockReading reading;
    exchange.send(clockReadRequest(protocol, exchange.settings().address));
    reading.received = exchange.receive(ReceiveLimits{}, clockReadAnswer(protocol));
    // garbled is set only for an answer that arrived; for no answer, the received result alone
    // tells the caller, and the clock stays empty.
    if (reading.received == ReceiveResult::Received) {
        reading.garbled = !clockAnswerIntact(protocol, exchange.answer());
        if (!reading.garbled)
            reading.clock = decodeClockAnswer(protocol, exchange.answer(), currentYear);
    }
    return reading;
}

void setClock(Link& link, const CalendarDate& date, const TimeOfDay& time)
{
    auto exchange = link.begin();
    const Protocol protocol = protocolOf(exchange.settings().protocol);
    exchange.send(setClockRequest(protocol, exchange.settings().address, date, time));
    // Logging stops after the request is sent, so the answer read next stays out of the log.
    exchange.stopLogging();
    // The receive result is ignored, because this read only clears the device's reply off the
    // line; small limits keep it short.
    exchange.receive(ReceiveLimits{0, 19200}, setClockAnswer(protocol));
}

}  // namespace orvanic
