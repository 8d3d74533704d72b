#include <iostream>
#include <string>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "session/bus_scan.h"

namespace orvanic::cli {
namespace {

// The search only prints what it finds: a stop is a failure.
constexpr StopExit kScanStop = StopExit::Failure;

// False after a message on stderr.
bool parseScanArguments(const std::vector<std::string>& args, ScanRequest& request)
{
    int from = request.from;
    int to = request.to;
    const bool read = readOptionPairs(args, 0, [&](const std::string& option, const std::string& value) {
        if (option == "--from")
            return parseNumber(value, 0, 255, from);
        if (option == "--to")
            return parseNumber(value, 0, 255, to);
        if (option == "--protocol") {
            request.protocols = value == "own" ? ScanProtocols::Own : value == "modbus" ? ScanProtocols::Modbus : ScanProtocols::Both;
            return value == "own" || value == "modbus" || value == "both";
        }
        return false;
    });
    if (!read)
        return false;
    if (from > to) {
        std::cerr << "Начальный адрес больше конечного: " << from << " > " << to << ".\n";
        return false;
    }
    request.from = static_cast<std::uint8_t>(from);
    request.to = static_cast<std::uint8_t>(to);
    return true;
}

// The names the protocol option takes, so a line can be fed back to it; a
// device answering both has them joined by a comma.
std::string protocolNames(const std::vector<Protocol>& protocols)
{
    std::string names;
    for (const Protocol protocol : protocols)
        names += (names.empty() ? "" : ",") + std::string(protocol == Protocol::Modbus ? "modbus" : "own");
    return names;
}

}  // namespace

int runScan(Connection& connection, const CliOptions& options)
{
    ScanRequest request;
    if (!parseScanArguments(options.arguments, request))
        return exitStatus(StatusCode::BadInput, kScanStop);
    // The progress shares the terminal with the devices found, so it is
    // wiped before each of them is printed.
    const bool showProgress = ::isatty(STDERR_FILENO);
    const auto wipeProgress = [&] {
        if (showProgress)
            std::cerr << "\r        \r" << std::flush;
    };
    const ScanOutcome outcome = scanBus(
        connection.link, connection.line.port, request,
        {[&](const FoundDevice& d) {
             wipeProgress();
             std::cout << int{d.address} << '\t' << protocolNames(d.protocols) << '\t' << d.name << '\t' << d.number
                       << std::endl;
         },
         [&](int done, int total) {
             if (showProgress)
                 std::cerr << "\r" << done * 100 / total << " %" << std::flush;
         }});
    wipeProgress();
    if (outcome.message)
        return reportedExit({StatusCode::PortUnavailable, oneLine(outcome.message->text)}, kScanStop);
    if (outcome.end == ScanEnd::Interrupted)
        return reportedExit(Status::stopped(), kScanStop);
    if (outcome.garbled > 0)
        std::cerr << "Ответов с ошибкой: " << outcome.garbled << ".\n";
    if (outcome.found == 0)
        return reportedExit({StatusCode::NoAnswer, "Приборы не найдены."}, kScanStop);
    return 0;
}

}  // namespace orvanic::cli
