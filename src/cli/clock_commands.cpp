#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <ctime>
#include <iostream>

#include "acquire/device_clock.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "link/user_message.h"
#include "session/connect_device.h"

namespace orvanic::cli {
namespace {

// The clock commands only print what they read: a stop is a failure.
constexpr StopExit kClockStop = StopExit::Failure;

Status openPort(Connection& connection)
{
    if (connection.link.openPort())
        return Status::success();
    return Status::failure(StatusCode::PortUnavailable, oneLine(portUnavailableText(connection.link)));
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

// The computer's local time to the nearest second: the device starts its
// second anew when it takes the frame.
void setClockComputerNow(CalendarDate& date, TimeOfDay& time)
{
    const std::time_t now =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + std::chrono::milliseconds(500));
    std::tm local{};
    localtime_r(&now, &local);
    date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    time = {local.tm_hour, local.tm_min, local.tm_sec};
}

std::string clockText(const CalendarDate& date, const TimeOfDay& time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", date.day, date.month, date.year, time.hour, time.minute,
                  time.second);
    return text;
}

// Reads the device clock on the open port: ok with its date and time in
// `clock`, or why not.
Status readDeviceClock(Connection& connection, DeviceClock& clock)
{
    const ClockReading reading = readClock(connection.link, currentYear());
    if (reading.received != ReceiveResult::Received)
        return connection.missingAnswer(reading.received);
    if (reading.garbled)
        return Status::failure(StatusCode::Garbled, std::string(text::kCrcError));
    if (!reading.clock.date || !reading.clock.time)
        return Status::failure(StatusCode::BadAnswer, "Прибор передал неверные дату или время.");
    clock = reading.clock;
    return Status::success();
}

}  // namespace

int runClock(Connection& connection, const CliOptions&)
{
    if (const Status opened = openPort(connection); !opened.ok())
        return reportedExit(opened, kClockStop);
    DeviceClock clock;
    const Status read = readDeviceClock(connection, clock);
    connection.link.closePort();
    if (!read.ok())
        return reportedExit(read, kClockStop);
    std::printf("%s\n", clockText(*clock.date, *clock.time).c_str());
    return 0;
}

int runSetClock(Connection& connection, const CliOptions& options)
{
    CalendarDate date;
    TimeOfDay time;
    // Without a date and time the computer's is sent, taken once the port is open.
    const bool computerTime = options.arguments.empty();
    if (!computerTime) {
        char end = 0;
        const std::string text = options.arguments.size() == 2 ? options.arguments[0] + " " + options.arguments[1] : "";
        if (std::sscanf(text.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%c", &date.day, &date.month, &date.year, &time.hour,
                        &time.minute, &time.second, &end) != 6
            || time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 || time.second > 59) {
            return reportedExit({StatusCode::BadInput, "Укажите дату и время в виде ДД.ММ.ГГГГ ЧЧ:ММ:СС "
                                                         "или не указывайте их, чтобы установить время компьютера."}, kClockStop);
        }
        if (!isDeviceDate(date))
            return reportedExit({StatusCode::BadInput, badDateText(options.arguments[0])}, kClockStop);
    }
    if (const Status opened = openPort(connection); !opened.ok())
        return reportedExit(opened, kClockStop);
    if (computerTime)
        setClockComputerNow(date, time);
    const auto sentAt = std::chrono::steady_clock::now();
    // Whatever the device answers is taken off the line and not judged.
    setClock(connection.link, date, time);

    // The set frame has no confirmation of its own: the clock read back is.
    DeviceClock clock;
    const Status read = readDeviceClock(connection, clock);
    connection.link.closePort();
    if (!read.ok())
        return reportedExit(read, kClockStop);
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - sentAt).count();
    const double days = toTDateTime(*clock.date) + toTDateTime(*clock.time) - toTDateTime(date) - toTDateTime(time);
    const long long off = std::llround(days * 86400.0) - elapsed;
    if (off < -kSetClockTolerance || off > kSetClockTolerance)
        return reportedExit({StatusCode::Refused, "Часы прибора не установлены: прибор показывает "
                                                      + clockText(*clock.date, *clock.time) + "."},
                            kClockStop);
    return 0;
}

}  // namespace orvanic::cli
