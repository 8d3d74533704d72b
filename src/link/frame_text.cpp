/*
 * Formats monitored frames as text: hex bytes, a Russian byte count with the right plural ending,
 * and a local time of day to the millisecond. frameLine joins these into one aligned row.
 */
#include "link/frame_text.h"

#include <cstdio>
#include <ctime>

namespace orvanic {
namespace {

std::string timeOfDay(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(time_point_cast<std::chrono::seconds>(time));
    std::tm local{};
    localtime_r(&seconds, &local);
    // The milliseconds are the remainder of the full time point over whole seconds, so
    // 14:03:07.215 shows 215.
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count() % 1000;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
    return text;
}

}  // namespace

std::string hexBytes(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!text.empty())
            text.push_back(' ');
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

std::string byteCountText(std::size_t count)
{
    const std::size_t lastTwo = count % 100;
    const std::size_t last = count % 10;
    // Last digits 2 to 4 take "байта" unless the number ends in 12 to 14: 22 gives "22 байта", 12
    // gives "12 байт" and 5 gives "5 байт".
    const bool few = last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14);
    return std::to_string(count) + (few ? " байта" : " байт");
}

std::string frameLine(const MonitoredFrame& frame)
{
    const char* arrow = frame.direction == FrameDirection::Sent ? "→" : "←";
    // Lengths reach 500 bytes: three digits, and "байт" one letter short of "байта".
    const std::string count = byteCountText(frame.bytes.size());
    const std::size_t digits = count.find(' ');
    // Pads the number to three digits and gives the shorter word a trailing space, so "7 байт"
    // becomes "  7 байт " and "22 байта" becomes " 22 байта", both nine characters wide.
    const std::string padded = std::string(digits < 3 ? 3 - digits : 0, ' ') + count
        + (count.ends_with("байта") ? "" : " ");
    return timeOfDay(frame.time) + "  " + arrow + "  " + padded + "  " + hexBytes(frame.bytes);
}

}  // namespace orvanic
