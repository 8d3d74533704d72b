/*
 * Reads and writes the settings file: a first line "[Application]" followed by key=value; lines.
 * readSettingsFile opens it without blocking, refuses anything but a regular file within
 * kSettingsFileMaxBytes, and parses it. formatSettings writes the same keys back with CRLF
 * endings, and writeSettingsFile stores them atomically. withSettings and settingsOf move the same
 * values into and out of ExchangeSettings.
 */
#include "session/settings.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link/atomic_file.h"

namespace orvanic {
namespace {

std::string_view withoutCr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// Takes the value only when it is a number from `lowest` to `highest`; any
// other leaves the default, as the program knows no other setting.
void parseInRange(std::string_view text, int lowest, int highest, std::uint8_t& out)
{
    // Only spaces are trimmed, so a value with a tab is rejected.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Example: "Bits= 7 ;" leaves " 7 " after the ';' cut, which is trimmed to 7 and kept; "9" is
    // out of range and leaves the default.
    if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
        return;
    out = static_cast<std::uint8_t>(value);
}

void applyLine(std::string_view line, Settings& s)
{
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return;
    const std::string_view key = line.substr(0, eq);
    std::string_view value = line.substr(eq + 1);
    // The value ends at the first ';', or at the end of the line when there is none. The key is
    // taken as written, so spaces around it keep it from matching.
    value = value.substr(0, value.find(';'));
    if (key == "Communication")
        s.devPort = std::string(value);
    else if (key == "Bitrate")
        s.devVelocity = std::string(value);
    else if (key == "Bits")
        parseInRange(value, 7, 8, s.devBits);
    else if (key == "Protocol")
        parseInRange(value, 0, 1, s.devProtocol);
    else if (key == "Energy")
        parseInRange(value, 0, 1, s.devTypeEnergy);
    else if (key == "Log")
        s.devLogFile = value == "1";
}

}  // namespace

std::int32_t velocityValue(const std::string& devVelocity)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(devVelocity.data(), devVelocity.data() + devVelocity.size(), value);
    if (error != std::errc() || end != devVelocity.data() + devVelocity.size())
        return 0;
    return value;
}

// Only the values the settings file holds are replaced; the address, the poll interval and the
// other fields of `line` stay.
ExchangeSettings withSettings(ExchangeSettings line, const Settings& settings)
{
    line.port = settings.devPort;
    // A speed text that is no number gives speed 0.
    line.speed = velocityValue(settings.devVelocity);
    line.dataBits = settings.devBits;
    line.protocol = settings.devProtocol;
    line.energyUnit = settings.devTypeEnergy;
    line.logging = settings.devLogFile;
    return line;
}

Settings settingsOf(const ExchangeSettings& line, const std::string& speedText)
{
    return Settings{line.port, speedText, line.dataBits, line.protocol, line.energyUnit, line.logging};
}

Settings parseSettings(std::string_view content)
{
    Settings s;
    std::size_t start = 0;
    // Only the header and the six lines after it are read, one for each key in any order. Later
    // lines are ignored, and a repeated key takes its last value.
    for (int lineNo = 0; lineNo < 7 && start <= content.size(); ++lineNo) {
        const std::size_t end = content.find('\n', start);
        const std::string_view line = withoutCr(content.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (lineNo == 0) {
            // A file without the header gives all defaults, even when valid keys follow.
            if (line != "[Application]")
                return Settings{};
        } else {
            applyLine(line, s);
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return s;
}

std::string formatSettings(const Settings& s)
{
    std::string out;
    out += "[Application]\r\n";
    out += "Communication=" + s.devPort + ";\r\n";
    out += "Bitrate=" + s.devVelocity + ";\r\n";
    out += "Bits=" + std::to_string(s.devBits) + ";\r\n";
    out += "Protocol=" + std::to_string(s.devProtocol) + ";\r\n";
    out += "Energy=" + std::to_string(s.devTypeEnergy) + ";\r\n";
    out += std::string("Log=") + (s.devLogFile ? "1" : "0") + ";\r\n";
    return out;
}

SettingsFileRead readSettingsFile(const std::filesystem::path& path)
{
    // Non-blocking, so that a FIFO under the name cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A file that cannot be opened, a missing one included, gives the defaults with no message.
    if (fd < 0)
        return {};
    const auto refuse = [&](std::string why) {
        ::close(fd);
        return SettingsFileRead{Settings{}, "Файл настроек " + path.string() + " не прочитан (" + std::move(why)
                                                + "); действуют настройки по умолчанию. Замените его обычным файлом или удалите."};
    };
    struct stat status {};
    // A FIFO, a directory or any other non-regular file is refused with a message that names the
    // file.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return refuse("это не обычный файл");
    // One byte past the limit tells a file that is too long.
    std::string content(kSettingsFileMaxBytes + 1, '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        const ssize_t r = ::read(fd, content.data() + got, content.size() - got);
        // A read cut short by a signal is tried again.
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            ::close(fd);
            // A read error gives the defaults with no message, unlike the refusals.
            return {};
        }
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    // A file of exactly the limit is accepted; one byte more fills the buffer and is refused.
    if (got > kSettingsFileMaxBytes)
        return refuse("он больше " + std::to_string(kSettingsFileMaxBytes / 1024) + " КБ");
    ::close(fd);
    content.resize(got);
    // Only the bytes read are parsed; the buffer's unused tail is cut off first.
    return {parseSettings(content), std::nullopt};
}

bool writeSettingsFile(const Settings& settings, const std::filesystem::path& path)
{
    return writeFileAtomically(path, formatSettings(settings));
}

}  // namespace orvanic
