/*
 * Parses the settings' port names into a PortAddress, writes an address back as a name, and
 * reduces a name to one text per line. parsePortName splits on "://". A name without it goes
 * through portPath to a device path; a name with it needs a scheme from kSchemes and then
 * HOST:PORT. canonicalPortName parses the name, normalises the host or resolves the path, and
 * rebuilds it through portName, which takes the scheme's spelling from kSchemes.
 */
#include "link/port_name.h"

#include <arpa/inet.h>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>

namespace orvanic {
namespace {

// COM followed by one to three digits, in any case, not starting with 0: "com12" passes, while
// "COM0", "COM01" and "COM1000" do not.
bool isComAlias(std::string_view name)
{
    if (name.size() < 4)
        return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i])
            return false;
    }
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    }
    return name[3] != '0' && name.size() <= 6;
}

// Only `a` is lowered, so `b` must already be in small letters, as every scheme in kSchemes is.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    }
    return true;
}

struct Scheme {
    std::string_view name;
    PortKind kind;
};
constexpr std::array kSchemes = {Scheme{"tcp", PortKind::Tcp}, Scheme{"rfc2217", PortKind::Rfc2217},
                                 Scheme{"modbus-tcp", PortKind::ModbusTcp}};

std::optional<PortKind> schemeKind(std::string_view scheme)
{
    for (const Scheme& s : kSchemes) {
        if (equalsIgnoringCase(scheme, s.name))
            return s.kind;
    }
    return std::nullopt;
}

bool isHostCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// HOST:PORT, HOST a name, an IPv4 address or an IPv6 address in brackets.
bool parseHostAndPort(std::string_view text, PortAddress& address)
{
    std::string_view host;
    std::string_view rest;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return false;
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return false;
    } else {
        // The last ':' splits off the port, and an unbracketed IPv6 address fails because ':' is
        // not a host character.
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos)
            return false;
        host = text.substr(0, colon);
        rest = text.substr(colon);
        if (host.empty())
            return false;
        for (const char c : host) {
            if (!isHostCharacter(c))
                return false;
        }
    }
    if (rest.size() < 2 || rest[0] != ':')
        return false;
    const std::string_view digits = rest.substr(1);
    unsigned value = 0;
    // from_chars takes no sign and reports overflow, and the whole text must be digits, so "80x",
    // "+80", "0" and "70000" are all refused.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535)
        return false;
    // `address` is written only after every check has passed.
    address.host = std::string(host);
    address.port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

std::optional<PortAddress> parsePortName(std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ';')
            return std::nullopt;
    }
    PortAddress address;
    const auto schemeEnd = name.find("://");
    if (schemeEnd == std::string_view::npos) {
        // No scheme means a serial name, and kind keeps its default Serial.
        address.path = portPath(name);
        return address;
    }
    const auto kind = schemeKind(name.substr(0, schemeEnd));
    if (!kind || !parseHostAndPort(name.substr(schemeEnd + 3), address))
        return std::nullopt;
    address.kind = *kind;
    return address;
}

bool carriesOwnProtocol(std::string_view portName)
{
    const auto address = parsePortName(portName);
    return !address || address->kind != PortKind::ModbusTcp;
}

std::string portName(const PortAddress& address)
{
    if (!address.isNetwork())
        return address.path;
    std::string name;
    for (const Scheme& s : kSchemes) {
        if (s.kind == address.kind)
            name = std::string(s.name) + "://";
    }
    const bool ipv6 = address.host.find(':') != std::string::npos;
    return name + (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

namespace {

std::string resolvedPath(const std::string& path)
{
    // realpath allocates its result, which the unique_ptr releases through free; when it fails, as
    // for a path that does not exist, the path is kept as written.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

// "127.000.0.1" stays a name to the resolver, but "::0:1" and "::1" are one
// address: an address is written back the way inet_ntop writes it.
std::string usualHost(const std::string& host)
{
    std::string lower;
    for (const char c : host)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    unsigned char binary[16];
    char text[INET6_ADDRSTRLEN];
    // The 16-byte buffer fits either family, and IPv4 is tried first; a host that parses as
    // neither stays as its lowercase text.
    for (const int family : {AF_INET, AF_INET6}) {
        if (::inet_pton(family, lower.c_str(), binary) == 1 && ::inet_ntop(family, binary, text, sizeof text))
            return text;
    }
    return lower;
}

}  // namespace

std::string canonicalPortName(std::string_view name)
{
    auto address = parsePortName(name);
    if (!address)
        return std::string(name);
    if (address->isNetwork())
        address->host = usualHost(address->host);
    else
        address->path = resolvedPath(address->path);
    return portName(*address);
}

std::string portPath(std::string_view portName)
{
    if (portName.find('/') != std::string_view::npos)
        return std::string(portName);
    if (isComAlias(portName))
        return "/dev/ttyS" + std::to_string(std::stoi(std::string(portName.substr(3))) - 1);
    return "/dev/" + std::string(portName);
}

}  // namespace orvanic
