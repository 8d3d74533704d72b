#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvanic {

// The network addresses used before, offered again in the port fields. They
// are kept apart from QN.cfg, whose lines stay as they always were: a small
// text file in the program's data folder, one address a line, the most
// recent first.
inline constexpr std::string_view kNetworkPortsFileName = "network-ports.txt";
inline constexpr std::size_t kMaxNetworkPorts = 10;

// The addresses of the file's text, in order: lines that are no network
// address (a serial port, a name that fits no form) are skipped, and so are
// later spellings of an address already listed. At most kMaxNetworkPorts.
std::vector<std::string> parseNetworkPorts(std::string_view text);
std::string formatNetworkPorts(const std::vector<std::string>& ports);

// `ports` with `name` at the front, its earlier entry dropped, cut to
// kMaxNetworkPorts. A name that is no network address leaves them as they are.
std::vector<std::string> withNetworkPort(std::vector<std::string> ports, std::string_view name);

// The list kept in `file`; a missing or unreadable file gives none.
std::vector<std::string> readNetworkPorts(const std::filesystem::path& file);
// Puts `name` at the front of the list in `file`, written atomically. False
// when it could not be written (the list is a convenience: nobody is told).
bool rememberNetworkPort(const std::filesystem::path& file, std::string_view name);

// What the operator reads when a port field holds a name that fits no form.
std::string badPortNameText(std::string_view name);

}  // namespace orvanic
