// orvanic-sim: a heat-metering computer on a pseudo-terminal or behind a
// loopback TCP port, for testing the program against bytes it did not
// produce itself.

#include "device.h"
#include "device_text.h"
#include "faults.h"
#include "options.h"
#include "pty.h"
#include "scenario.h"
#include "simulator.h"
#include "stop_signal.h"
#include "tcp_server.h"

#include <cstdio>
#include <exception>
#include <vector>

namespace {

// Exit 2 for bad options, a bad scenario or a bad link name; exit 1 for a failure once serving has
// begun.
constexpr int kExitBadUsage = 2;
constexpr int kExitFailure = 1;
// The default description handed to deviceSetups, after encodeDeviceText has turned it into device
// bytes.
constexpr const char* kDefaultDescription = "1234|X-A40 1|W1|V1|T1|tраб|S|Обрыв|Перегрузка";

int fail(int code, const char* message)
{
    std::fprintf(stderr, "orvanic-sim: %s\n", message);
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace orvanic::sim;

    Options options;
    Scenario scenario;
    std::vector<DeviceSetup> setups;
    // Every exception up to the device setups counts as bad usage and ends with exit 2.
    try {
        options = parseOptions(argc, argv);
        if (options.help) {
            std::fputs(usageText(), stdout);
            return 0;
        }
        if (options.scenario)
            scenario = loadScenario(*options.scenario);
        setups = deviceSetups(scenario, encodeDeviceText(kDefaultDescription));
    } catch (const std::exception& e) {
        return fail(kExitBadUsage, e.what());
    }

    installStopHandlers();
    try {
        // Every device on the line suffers the same faults, each counting its own requests.
        std::vector<BusDevice> devices;
        for (DeviceSetup& setup : setups)
            devices.push_back({Device(std::move(setup)), FaultPlan(scenario.faults)});
        // The line speed is passed only when pacing is on; otherwise it is nullopt. The last
        // setting is true only for a Modbus TCP line.
        const SimulatorSettings settings{options.protocol,
                                         options.pace ? std::optional<unsigned>(options.speed) : std::nullopt,
                                         options.verbose, options.record, options.line == LineKind::ModbusTcp};
        Simulator simulator(std::move(devices), settings);

        // The first line printed tells the caller where to connect.
        if (options.line == LineKind::PseudoTerminal) {
            PseudoTerminal terminal;
            if (options.link) {
                // A link name that cannot be made is a usage error (exit 2), unlike failures of
                // the terminal itself.
                try {
                    terminal.linkAs(*options.link);
                } catch (const std::exception& e) {
                    return fail(kExitBadUsage, e.what());
                }
            }
            std::printf("%s\n", terminal.slavePath().c_str());
            // The flush makes the printed path reach a caller reading a pipe before serve starts
            // waiting.
            std::fflush(stdout);
            simulator.serve(terminal);
        } else {
            TcpListener listener(options.port);
            std::printf("%s://127.0.0.1:%u\n", options.line == LineKind::ModbusTcp ? "modbus-tcp" : "tcp",
                        static_cast<unsigned>(listener.port()));
            std::fflush(stdout);
            // Clients are served one at a time against the same simulator. A null accept ends the
            // loop, and so does any serve that ends for a reason other than the client's line
            // closing.
            while (const std::unique_ptr<TcpClient> client = listener.accept()) {
                if (simulator.serve(*client) != Simulator::End::LineClosed)
                    break;
            }
        }
    } catch (const std::exception& e) {
        return fail(kExitFailure, e.what());
    }
    return 0;
}
