/*
 * Turns the command line into an Options value, throwing OptionsError with a readable message on
 * anything it rejects, and supplies the usage text. parseOptions walks argv once, splits the
 * "--name=value" form, dispatches on the name and hands each value to one of the small parsers in
 * the anonymous namespace. After the loop it checks the combinations that no single option can
 * check alone. A repeated option keeps its last value, but once one network line kind is chosen
 * the other kind throws.
 */
#include "options.h"

#include <charconv>
#include <string_view>

namespace orvanic::sim {

namespace {

// The largest --speed accepted.
constexpr unsigned kMaxSpeed = 4'000'000;

// Exact, case-sensitive match on the three names; anything else throws, including an empty value.
ProtocolChoice parseProtocol(std::string_view text)
{
    if (text == "own")
        return ProtocolChoice::Own;
    if (text == "modbus")
        return ProtocolChoice::Modbus;
    if (text == "auto")
        return ProtocolChoice::Auto;
    throw OptionsError("--protocol must be own, modbus or auto, not '" + std::string(text) + "'");
}

unsigned parseSpeed(std::string_view text)
{
    unsigned value = 0;
    // from_chars skips no leading spaces and takes no sign for an unsigned value, so " 9600" and
    // "+9600" fail here.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "9600x", and the errc check refuses values too
    // big for unsigned instead of wrapping them; "0" and "4000001" are refused too.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value == 0 || value > kMaxSpeed)
        throw OptionsError("--speed must be a baud rate, not '" + std::string(text) + "'");
    return value;
}

std::uint16_t parsePort(std::string_view option, std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Same rules as the speed except that 0 passes, meaning any free port, while 65536 and above
    // throw; the option name is passed so the message names --tcp or --modbus-tcp as typed.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > 65535)
        throw OptionsError(std::string(option) + " must be a port number (0 for any free one), not '" + std::string(text) + "'");
    return static_cast<std::uint16_t>(value);
}

}  // namespace

Options parseOptions(int argc, char** argv)
{
    Options options;
    bool protocolGiven = false;
    // Starts at 1 to skip the program name; value() may also advance i when the value is the next
    // argument.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Both "--name value" and "--name=value".
        std::optional<std::string_view> inlineValue;
        // Only arguments beginning with "--" are split, at the first '='. "--speed=19200" gives
        // arg "--speed" and value "19200", "--scenario=a=b" gives the value "a=b", and "--speed="
        // gives an empty value that parseSpeed refuses.
        if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            inlineValue = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        // Lazy, so only options that take a value consume one. It takes the next argv entry
        // whatever it looks like, so in "--scenario --pace" the file name is "--pace".
        const auto value = [&]() -> std::string_view {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= argc)
                throw OptionsError(std::string(arg) + " needs a value");
            return argv[++i];
        };
        // For flags, so that "--pace=yes" is an error rather than silently taken as --pace.
        const auto noValue = [&] {
            if (inlineValue)
                throw OptionsError(std::string(arg) + " takes no value");
        };

        if (arg == "--protocol") {
            options.protocol = parseProtocol(value());
            // Recorded for the --modbus-tcp check after the loop.
            protocolGiven = true;
        } else if (arg == "--tcp" || arg == "--modbus-tcp") {
            const LineKind kind = arg == "--tcp" ? LineKind::Tcp : LineKind::ModbusTcp;
            // PseudoTerminal is the default and means neither network option was seen yet.
            // Repeating the same option only replaces the port.
            if (options.line != LineKind::PseudoTerminal && options.line != kind)
                throw OptionsError("--tcp and --modbus-tcp exclude each other");
            options.line = kind;
            options.port = parsePort(arg, value());
        } else if (arg == "--speed") {
            options.speed = parseSpeed(value());
        } else if (arg == "--pace") {
            noValue();
            options.pace = true;
        } else if (arg == "--scenario") {
            options.scenario = std::string(value());
        } else if (arg == "--link") {
            options.link = std::string(value());
            // Unlike --scenario and --record, an empty --link path is refused at once.
            if (options.link->empty())
                throw OptionsError("--link needs a path");
        } else if (arg == "--record") {
            options.record = std::string(value());
        } else if (arg == "--verbose") {
            noValue();
            options.verbose = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else {
            // Quotes argv[i] whole, so "--foo=bar" appears as typed; stray positional arguments
            // also end up here.
            throw OptionsError("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    // Checked after the loop, so the order of --link and --tcp on the command line does not
    // matter.
    if (options.line != LineKind::PseudoTerminal && options.link)
        throw OptionsError("--link is for the pseudo-terminal only, not with --tcp or --modbus-tcp");
    // --protocol auto or modbus stays allowed with --modbus-tcp; only an explicit own is refused.
    if (options.line == LineKind::ModbusTcp && protocolGiven && options.protocol == ProtocolChoice::Own)
        throw OptionsError("--modbus-tcp serves Modbus only, not --protocol own");
    return options;
}

const char* usageText()
{
    // A single string literal with static storage, so the returned pointer stays valid for the
    // whole run.
    return "usage: orvanic-sim [--protocol own|modbus|auto] [--speed N] [--pace] [--scenario FILE]\n"
           "                   [--link PATH | --tcp PORT | --modbus-tcp PORT] [--record FILE] [--verbose]\n"
           "The first line printed tells where to connect: the pseudo-terminal's path,\n"
           "tcp://127.0.0.1:PORT or modbus-tcp://127.0.0.1:PORT.\n"
           "  --link PATH        make PATH a symbolic link to the pseudo-terminal\n"
           "  --tcp PORT         instead of a pseudo-terminal, a transparent serial server on\n"
           "                     127.0.0.1: the line's bytes unchanged in a TCP stream, faults,\n"
           "                     --protocol and --pace as on the terminal; PORT 0 picks a free port\n"
           "  --modbus-tcp PORT  a Modbus TCP gateway on 127.0.0.1 (Modbus only): MBAP requests,\n"
           "                     unit id = device address; the answer keeps the transaction id.\n"
           "                     Faults in MBAP terms: crc sends the answer whole (MBAP has no\n"
           "                     checksum), short cuts the frame as much as the RTU answer while\n"
           "                     its length field counts the whole answer, oversize and garbage\n"
           "                     add junk after or before it; timing faults as on the terminal\n"
           "  Network clients are served one at a time: the next one waits, connected but\n"
           "  unanswered, until the one before has gone; the device, its clock, request\n"
           "  count and faults carry over from one client to the next.\n"
           "  --record FILE  append every request answered to FILE, one line of hex bytes each\n"
           "Scenario lines (--scenario FILE); '#' starts a comment, except in a description:\n"
           "  description TEXT   the self-description, NUMBER|NAME|FIELD...\n"
           "  clock DD.MM.YYYY HH:MM:SS   the device clock's start (default: the PC's time);\n"
           "                     an archive period this clock has not ended gets the no-data answer\n"
           "  address N          answer address N only (default: every address)\n"
           "  archive-selected PERIOD   the Modbus archive record selected before any select\n"
           "                     (default: none, and a read before a select gets exception 2)\n"
           "  device N [NUMBER]  one more device on the line, at address N only, as NUMBER\n"
           "                     (default: the description's number plus one for each device\n"
           "                     before it, so 1234, 1235, ...); not with address. Each device\n"
           "                     has its own clock, counters and request count; a request for\n"
           "                     an address without a device is ignored\n"
           "  fault WHEN [times=K] KIND...   WHEN is request=N, request=N- (N and every later\n"
           "                     one), request=*, every=N,\n"
           "                     period=PERIOD (the reads of an archive period) or select=PERIOD\n"
           "                     (its Modbus selects; select=* every select); PERIOD is\n"
           "                     DD.MM.YYYY/HH, DD.MM.YYYY or MM.YYYY; times=K: the first K of them.\n"
           "                     KIND is silent, crc, nodata, short[=N], delay=MS, chunks=N,GAP_MS,\n"
           "                     oversize[=N], garbage[=N], address=N, vanish, stream[=GAP_MS] or\n"
           "                     ignore (answered as done, but the device stays as it was: a select\n"
           "                     silent or ignored leaves the record selected before).\n"
           "                     With device lines each fault hits every device, counting that\n"
           "                     device's requests, and vanish takes the whole line away\n"
           "  param-refuse FIRST[-LAST] [CODE]   a Modbus write (function 16) touching any\n"
           "                     parameter register FIRST..LAST gets exception CODE (default 4)\n"
           "                     and stores nothing\n"
           "  param-keep FIRST[-LAST]   Modbus writes to those registers are acknowledged, but\n"
           "                     they keep their values; the write's other registers are stored.\n"
           "                     The parameter registers are 1000..1199 (read with function 3);\n"
           "                     both lines hit every device on the line\n";
}

}  // namespace orvanic::sim
