/*
 * Tells from a connection's first bytes whether a serial device server sent one of its refusal
 * texts instead of line bytes. It also puts a Modbus gateway's own exceptions into words for the
 * user.
 */
#include "link/server_banner.h"

#include <algorithm>
#include <string_view>

namespace orvanic {
namespace {

struct Banner {
    std::string_view start;
    std::string_view problem;
};

// The texts Debian's ser2net 4 sends, each followed by "\r\n" and a close.
constexpr Banner kBanners[] = {
    {"Port already in use", "порт сервера занят: к нему уже подключён другой клиент"},
    {"Port's device already in use", "последовательный порт сервера занят другим его подключением"},
    {"Device open failure", "сервер не смог открыть свой последовательный порт"},
};

std::string quoted(std::span<const std::uint8_t> text)
{
    std::string printable;
    for (const std::uint8_t c : text) {
        if (c == '\r' || c == '\n')
            break;
        // The quote ends at the line end, and any byte outside printable ASCII shows as '?'.
        printable.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    return "«" + printable + "»";
}

}  // namespace

GreetingCheck checkServerGreeting(std::span<const std::uint8_t> start)
{
    const std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
    bool mayBecomeOne = false;
    for (const Banner& banner : kBanners) {
        // Compared over the shorter length: "Port" fits the first two banners and so is not yet
        // known, while "Device open failure: x\r\n" is a Banner.
        const std::size_t common = std::min(text.size(), banner.start.size());
        if (text.substr(0, common) != banner.start.substr(0, common))
            continue;
        if (text.size() <= banner.start.size()) {
            mayBecomeOne = true;
            continue;
        }
        if (text.find("\r\n") != std::string_view::npos)
            return {ServerGreeting::Banner, std::string(banner.problem) + " (сервер ответил " + quoted(start) + ")"};
        // Bytes past the banner's start but with no line end yet stay undecided only while they
        // are shorter than kMaxBannerLength.
        mayBecomeOne = text.size() < kMaxBannerLength;
    }
    // Nothing yet (a Telnet negotiation carries no line bytes) may still be anything.
    return {mayBecomeOne || text.empty() ? ServerGreeting::NotYetKnown : ServerGreeting::LineBytes, {}};
}

std::optional<std::string> gatewayExceptionText(std::uint8_t code)
{
    switch (code) {
    case 0x0A: return "шлюз не нашёл путь к прибору (исключение Modbus 0x0A)";
    case 0x0B: return "прибор за шлюзом не ответил (исключение Modbus 0x0B)";
    default: return std::nullopt;
    }
}

}  // namespace orvanic
