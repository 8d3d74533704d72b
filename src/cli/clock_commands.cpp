#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <ctime>
#include <iostream>

#include "acquire/device_clock.h"
#include "cli/commands.h"
#include "link/user_message.h"
#include "session/session.h"

namespace orvanic::cli {
namespace {

bool openOrReport(Connection& connection)
{
    if (connection.link.openPort())
        return true;
    std::cerr << oneLine(portUnavailableText(connection.link)) << '\n';
    return false;
}

// How far the clock read back may be from the one set, the time since the
// set frame allowed for.
constexpr long long kSetClockTolerance = 2;

int currentYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

std::string clockText(const CalendarDate& date, const TimeOfDay& time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", date.day, date.month, date.year, time.hour, time.minute,
                  time.second);
    return text;
}

// Reads the device clock on the open port; nothing after a message on stderr.
std::optional<DeviceClock> readDeviceClock(Connection& connection)
{
    const ClockReading reading = readClock(connection.link, currentYear());
    if (reading.received != ReceiveResult::Received) {
        std::cerr << (reading.received == ReceiveResult::NoAnswer ? oneLine(withDetail(text::kNoAnswer, connection.link.failureDetail())) : std::string(kInterruptedText)) << '\n';
        return std::nullopt;
    }
    if (reading.garbled) {
        std::cerr << text::kCrcError << '\n';
        return std::nullopt;
    }
    const DeviceClock& clock = reading.clock;
    if (!clock.date || !clock.time) {
        std::cerr << "Прибор передал неверные дату или время.\n";
        return std::nullopt;
    }
    return clock;
}

}  // namespace

int runClock(Connection& connection, const CliOptions&)
{
    if (!openOrReport(connection))
        return 1;
    const std::optional<DeviceClock> clock = readDeviceClock(connection);
    connection.link.closePort();
    if (!clock)
        return 1;
    std::printf("%s\n", clockText(*clock->date, *clock->time).c_str());
    return 0;
}

int runSetClock(Connection& connection, const CliOptions& options)
{
    CalendarDate date;
    TimeOfDay time;
    char end = 0;
    const std::string text = options.arguments.size() == 2 ? options.arguments[0] + " " + options.arguments[1] : "";
    if (std::sscanf(text.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%c", &date.day, &date.month, &date.year, &time.hour, &time.minute,
                    &time.second, &end) != 6
        || time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 || time.second > 59) {
        std::cerr << "Укажите дату и время в виде ДД.ММ.ГГГГ ЧЧ:ММ:СС.\n";
        return 2;
    }
    if (!isDeviceDate(date)) {
        std::cerr << badDateText(options.arguments[0]) << '\n';
        return 2;
    }
    if (!openOrReport(connection))
        return 1;
    const auto sentAt = std::chrono::steady_clock::now();
    // Whatever the device answers is taken off the line and not judged.
    setClock(connection.link, date, time);

    // The set frame has no confirmation of its own: the clock read back is.
    const std::optional<DeviceClock> clock = readDeviceClock(connection);
    connection.link.closePort();
    if (!clock)
        return 1;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - sentAt).count();
    const double days = toTDateTime(*clock->date) + toTDateTime(*clock->time) - toTDateTime(date) - toTDateTime(time);
    const long long off = std::llround(days * 86400.0) - elapsed;
    if (off < -kSetClockTolerance || off > kSetClockTolerance) {
        std::cerr << "Часы прибора не установлены: прибор показывает " << clockText(*clock->date, *clock->time) << ".\n";
        return 1;
    }
    return 0;
}

}  // namespace orvanic::cli
