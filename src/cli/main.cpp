// orvanic-cli: reads a metering computer from scripts and scheduled jobs,
// over the same core as the window.

#include <clocale>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <new>
#include <unistd.h>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "session/settings.h"

namespace {

int g_interruptHandle = -1;

// Wakes whatever wait the link is in, so Ctrl-C never sits out a time-out
// and the command ends through its usual path, which releases the port.
void onSignal(int)
{
    const std::uint64_t one = 1;
    if (g_interruptHandle >= 0)
        [[maybe_unused]] const ssize_t r = ::write(g_interruptHandle, &one, sizeof one);
    orvanic::cli::stopCollecting();
}

// The command's exit status; 2 for a command there is none of.
int runCommand(orvanic::cli::Connection& connection, const orvanic::cli::CliOptions& options)
{
    using namespace orvanic;
    if (options.command == "identify")
        return cli::runIdentify(connection, options);
    if (options.command == "current")
        return cli::runPoll(connection, options, PollKind::Current);
    if (options.command == "screen")
        return cli::runPoll(connection, options, PollKind::Screen);
    if (options.command == "clock")
        return cli::runClock(connection, options);
    if (options.command == "set-clock")
        return cli::runSetClock(connection, options);
    if (options.command == "archive")
        return cli::runArchive(connection, options);
    if (options.command == "convert")
        return cli::runConvert(connection, options);
    if (options.command == "scan")
        return cli::runScan(connection, options);
    if (options.command == "params")
        return cli::runParams(connection, options);
    if (options.command == "collect")
        return cli::runCollect(options);
    std::cerr << "Неизвестная команда: " << options.command << '\n' << cli::usageText();
    return cli::exitStatus(StatusCode::BadInput, cli::StopExit::Failure);
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace orvanic;
    // Number texts follow LC_ALL / LC_NUMERIC; nothing else is localised.
    std::setlocale(LC_NUMERIC, "");
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << cli::usageText();
        return 0;
    }
    const SettingsFileRead fromFile = readSettingsFile();
    if (fromFile.refused)
        std::cerr << *fromFile.refused << '\n';
    std::string error;
    const auto options = cli::parseCliOptions(args, fromFile.settings, error);
    if (!options) {
        std::cerr << error << '\n' << cli::usageText();
        return cli::exitStatus(StatusCode::BadInput, cli::StopExit::Failure);
    }

    ExchangeSettings line;
    line.port = options->settings.devPort;
    line.speed = velocityValue(options->settings.devVelocity);
    line.dataBits = options->settings.devBits;
    line.protocol = options->settings.devProtocol;
    line.address = options->address;
    line.energyUnit = options->settings.devTypeEnergy;
    line.logging = options->settings.devLogFile;
    cli::Connection connection(line);

    if (line.logging)
        connection.link.log.onFirstFailure([](const std::filesystem::path& log) {
            std::cerr << "Не удалось записать журнал обмена «" << log.string() << "»; обмен продолжается без него.\n";
        });

    g_interruptHandle = connection.link.interruptHandle();
    struct sigaction action {};
    action.sa_handler = onSignal;
    // A closed stdout (SIGPIPE) or a closed terminal must not kill the
    // process while it holds the port in exclusive mode: that mode outlives
    // the process and would refuse every later run.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        sigaction(signal, &action, nullptr);

    try {
        return runCommand(connection, *options);
    } catch (const std::bad_alloc&) {
        return cli::reportedExit(Status::failure(StatusCode::Internal, "Недостаточно памяти: команда " + options->command
                                                                       + " прервана. Закройте другие программы и повторите."),
                                 cli::StopExit::Failure);
    }
}
