/*
 * Keeps the list of network addresses used before. A text file is read under a size cap, parsed
 * into distinct addresses, changed by moving one address to the front, and written back atomically
 * only when the list changed. Two entries are the same address when placeOf gives them the same
 * key.
 */
#include "session/network_ports.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>

#include "link/atomic_file.h"
#include "link/port_name.h"

namespace orvanic {
namespace {

// A file this large is not ours; reading stops there.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// The place an address names, so that "TCP://Host:1" and "tcp://host:1"
// are listed once: scheme and host names are not case-sensitive.
std::optional<std::string> placeOf(std::string_view name)
{
    const auto address = parsePortName(name);
    if (!address || !address->isNetwork())
        return std::nullopt;
    // The key joins the parsed kind, the port and the lowered host with spaces. Only the host is
    // lowered here; the scheme counts only through the kind that parsePortName gives it.
    std::string place = std::to_string(static_cast<int>(address->kind)) + " " + std::to_string(address->port) + " ";
    for (const char c : address->host)
        place += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return place;
}

}  // namespace

std::vector<std::string> parseNetworkPorts(std::string_view text)
{
    std::vector<std::string> ports;
    std::vector<std::string> places;
    // Reading stops once kMaxNetworkPorts addresses are kept, and the rest of the text is ignored.
    while (!text.empty() && ports.size() < kMaxNetworkPorts) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without '\n' empties the remaining text, so the loop ends after it.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const auto place = placeOf(line);
        // The first spelling of a place is kept exactly as written, case included.
        if (!place || std::find(places.begin(), places.end(), *place) != places.end())
            continue;
        places.push_back(*place);
        ports.emplace_back(line);
    }
    return ports;
}

std::string formatNetworkPorts(const std::vector<std::string>& ports)
{
    std::string text;
    for (const std::string& port : ports)
        text += port + "\n";
    return text;
}

std::vector<std::string> withNetworkPort(std::vector<std::string> ports, std::string_view name)
{
    const auto place = placeOf(name);
    if (!place)
        return ports;
    // The optional keys are compared, so entries that are no network address give nullopt, never
    // match the new name, and stay in the list.
    std::erase_if(ports, [&](const std::string& port) { return placeOf(port) == place; });
    ports.insert(ports.begin(), std::string(name));
    // The entry at the end, the least recent, is dropped.
    if (ports.size() > kMaxNetworkPorts)
        ports.resize(kMaxNetworkPorts);
    return ports;
}

std::vector<std::string> readNetworkPorts(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return {};
    std::ifstream in(file, std::ios::binary);
    // A longer file is cut at 64 KiB, and a partial last line at the cut is still parsed.
    std::string text(kMaxFileBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return parseNetworkPorts(text);
}

bool rememberNetworkPort(const std::filesystem::path& file, std::string_view name)
{
    const auto before = readNetworkPorts(file);
    const auto after = withNetworkPort(before, name);
    // Nothing is written when the name was already first or is no network address, and true is
    // returned as if it had been.
    if (after == before)
        return true;
    return writeFileAtomically(file, formatNetworkPorts(after));
}

std::string badPortNameText(std::string_view name)
{
    return "Неверное имя порта «" + std::string(name) +
           "». Укажите последовательный порт (COM1, /dev/ttyUSB0) или сетевой адрес: "
           "tcp://узел:порт, rfc2217://узел:порт, modbus-tcp://узел:порт.";
}

}  // namespace orvanic
