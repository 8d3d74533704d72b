#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

#include "acquire/clock_difference.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/stop_relay.h"
#include "collect/collector.h"
#include "collect/json_output.h"
#include "collect/meters_file.h"
#include "collect/mqtt_output.h"
#include "collect/store.h"
#include "files/file_error_text.h"
#include "files/named_file.h"

namespace orvanic::cli {
namespace {

using namespace orvanic::collect;

std::atomic<bool> g_stop{false};
// A run fills a store: a stop is told as one.
constexpr StopExit kCollectStop = StopExit::Interrupted;
// How long the outputs may take at the end to deliver what they were given.
constexpr std::chrono::seconds kOutputFinishLimit{30};

// Keeps the store's wake known to the stop while the store lives: a stop
// cuts short a statement in flight.
class StoreWake {
public:
    StoreWake(StopRelay& relay, const Store& store)
        : m_relay(relay)
    {
        relay.setStoreWake(store.wakeHandle());
    }
    ~StoreWake() { m_relay.setStoreWake(-1); }
    StoreWake(const StoreWake&) = delete;
    StoreWake& operator=(const StoreWake&) = delete;

private:
    StopRelay& m_relay;
};

struct CollectRequest {
    std::string metersFile;
    std::string store;  // empty: orvanic.sqlite beside the meters file
    std::string only;
    std::string json;   // a file, "-" for stdout; empty for none
    std::string mqtt;   // HOST[:PORT]; empty for none
    MqttOptions mqttOptions;
    std::size_t parallel = CollectSettings::kDefaultParallel;
    bool dryRun = false;
};

// The widest pool --parallel takes: each worker is a thread with its line.
constexpr int kMaxParallel = 1024;

bool parseCollectArguments(std::vector<std::string> args, CollectRequest& request)
{
    if (args.empty()) {
        std::cerr << "Укажите файл приборов: orvanic-cli collect METERS.ini.\n";
        return false;
    }
    request.metersFile = args[0];
    args.erase(args.begin());
    if (const auto dry = std::find(args.begin(), args.end(), "--dry-run"); dry != args.end()) {
        request.dryRun = true;
        args.erase(dry);
    }
    return readOptionPairs(args, 0, [&](const std::string& option, const std::string& value) {
        if (option == "--store")
            request.store = value;
        else if (option == "--only")
            request.only = value;
        else if (option == "--json")
            request.json = value;
        else if (option == "--mqtt")
            request.mqtt = value;
        else if (option == "--mqtt-user")
            request.mqttOptions.user = value;
        else if (option == "--mqtt-password-file")
            request.mqttOptions.passwordFile = value;
        else if (option == "--mqtt-ca")
            request.mqttOptions.caFile = value;
        else if (option == "--mqtt-cert")
            request.mqttOptions.certFile = value;
        else if (option == "--mqtt-key")
            request.mqttOptions.keyFile = value;
        else if (option == "--mqtt-client-id")
            request.mqttOptions.clientId = value;
        else if (int workers = 0; option == "--parallel" && parseNumber(value, 1, kMaxParallel, workers))
            request.parallel = static_cast<std::size_t>(workers);
        else
            return false;
        return true;
    });
}

// The output options, checked as far as they can be without connecting or
// making a file: a JSON file that is no regular file, a broker address of no
// known form, MQTT files that will not do. False after a message on stderr.
bool outputOptionsUsable(CollectRequest& request)
{
    if (!request.json.empty() && request.json != "-") {
        // The file itself may be made by the run; its folder must be there.
        const std::filesystem::path folder = std::filesystem::path(request.json).parent_path();
        std::error_code ignored;
        int error = namedFileUsable(request.json);
        if (error == 0 && !folder.empty() && !std::filesystem::is_directory(folder, ignored))
            error = ENOENT;
        if (error != 0) {
            std::cerr << "Не удалось открыть файл JSON «" << request.json << "»: " << fileErrorText(error) << '\n';
            return false;
        }
    }
    const MqttOptions& mqtt = request.mqttOptions;
    const bool mqttOptionGiven = !mqtt.user.empty() || !mqtt.passwordFile.empty() || !mqtt.caFile.empty()
                              || !mqtt.certFile.empty() || !mqtt.keyFile.empty() || !mqtt.clientId.empty();
    if (request.mqtt.empty()) {
        if (mqttOptionGiven)
            std::cerr << "Параметры --mqtt-… действуют только вместе с --mqtt АДРЕС_БРОКЕРА.\n";
        return !mqttOptionGiven;
    }
    const auto broker = parseBrokerAddress(request.mqtt);
    if (!broker) {
        std::cerr << kBadOptionText << "--mqtt " << request.mqtt << ".\n";
        return false;
    }
    request.mqttOptions.host = broker->host;
    request.mqttOptions.port = broker->port;
    if (const auto problem = checkMqttOptions(request.mqttOptions)) {
        std::cerr << oneLine(*problem) << '\n';
        return false;
    }
    if (const auto warning = clearPasswordWarning(request.mqttOptions))
        std::cerr << *warning << '\n';
    return true;
}

// The outputs asked for, their options checked before. A JSON file that
// cannot be opened is refused before anything is read; a broker that cannot
// be reached is not: the store is filled all the same.
std::optional<std::vector<std::unique_ptr<RowOutput>>> openOutputs(const CollectRequest& request)
{
    std::vector<std::unique_ptr<RowOutput>> outputs;
    if (!request.json.empty()) {
        outputs.push_back(std::make_unique<JsonOutput>(request.json, [] { stopCollecting(); }));
        if (const auto failure = outputs.back()->failure()) {
            std::cerr << oneLine(*failure) << '\n';
            return std::nullopt;
        }
    }
    if (!request.mqtt.empty())
        outputs.push_back(std::make_unique<MqttOutput>(request.mqttOptions));
    return outputs;
}

// The open-file limit as high as this process may set it: each worker holds
// a line and a wake handle open, the store and the outputs a few more.
void raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::string defaultStore(const std::string& metersFile)
{
    return (std::filesystem::path(metersFile).parent_path() / "orvanic.sqlite").string();
}

// A line per port on a terminal, each rewritten in place as its port moves on.
class PortProgress {
public:
    explicit PortProgress(std::vector<std::string> ports)
        : m_ports(std::move(ports))
    {
        for (const std::string& port : m_ports)
            std::cerr << port << ":\n";
    }

    void show(std::size_t port, const std::string& doing)
    {
        const std::lock_guard lock(m_mutex);
        const std::size_t up = m_ports.size() - port;
        std::cerr << "\x1b[" << up << "A\r\x1b[K" << m_ports[port] << ": " << doing << "\x1b[" << up << "B\r" << std::flush;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_ports;
};

void printSummary(std::ostream& out, const MeterSummary& s)
{
    out << s.meter << ": периодов " << s.periods << ", сообщений " << s.messages;
    if (s.clockDifferenceSeconds)
        out << ", часы " << clockDifferenceText(std::llround(*s.clockDifferenceSeconds));
    out << (s.status.ok() ? std::string() : ", не прочитан: " + oneLine(s.status.text)) << '\n';
    if (s.clockWarning)
        out << s.meter << ": " << *s.clockWarning << '\n';
    for (const std::string& note : s.notes)
        out << s.meter << ": " << note << '\n';
}

void printPlan(const std::vector<MeterConfig>& meters, const std::string& store)
{
    std::cout << "Хранилище: " << store << '\n';
    for (const MeterConfig& m : meters) {
        std::cout << m.name << ": " << m.port << ", адрес " << int{m.address} << ", " << (m.protocol == 1 ? "modbus" : "own")
                  << ", читать:";
        for (const ReadKind kind : m.kinds)
            std::cout << ' ' << kindName(kind);
        std::cout << '\n';
    }
}

}  // namespace

void stopCollecting() noexcept
{
    g_stop = true;
    signalStop();
}

int runCollect(const CliOptions& options)
{
    CollectRequest request;
    if (!parseCollectArguments(options.arguments, request))
        return exitStatus(StatusCode::BadInput, kCollectStop);
    // The broker's library ignores SIGPIPE once it starts; ignored from the
    // start, a closed output is told the same way with or without a broker:
    // by the write that meets it (a closed `--json -` stops the run).
    std::signal(SIGPIPE, SIG_IGN);
    StopRelay stopRelay(g_stop);
    MetersFile file = readMetersFile(request.metersFile);
    if (file.ok() && !request.only.empty())
        file = selectMeters(file.meters, request.only);
    if (!file.ok()) {
        for (const std::string& problem : file.problems)
            std::cerr << problem << '\n';
        return exitStatus(StatusCode::BadInput, kCollectStop);
    }
    // The outputs are checked before the store is opened, as opening makes a
    // new store's file: a refused output leaves nothing behind.
    if (!outputOptionsUsable(request))
        return exitStatus(StatusCode::BadInput, kCollectStop);
    std::optional<std::vector<std::unique_ptr<RowOutput>>> outputs;
    if (!request.dryRun && !(outputs = openOutputs(request)))
        return exitStatus(StatusCode::BadInput, kCollectStop);
    const std::string where = request.store.empty() ? defaultStore(request.metersFile) : request.store;
    std::unique_ptr<Store> store;
    try {
        store = openStore(where);
    } catch (const StoreError& error) {
        return reportedExit({error.code(), oneLine(error.what())}, kCollectStop);
    }
    if (request.dryRun) {
        printPlan(file.meters, store->where());
        return 0;
    }
    const StoreWake storeWake(stopRelay, *store);
    try {
        store->holdForRun();
    } catch (const StoreError& error) {
        return reportedExit({error.code(), oneLine(error.what())}, kCollectStop);
    }

    raiseOpenFileLimit();
    std::optional<PortProgress> progress;
    if (::isatty(STDERR_FILENO))
        progress.emplace(portsOf(file.meters));
    CollectSettings settings;
    settings.parallel = request.parallel;
    settings.stop = &g_stop;
    settings.wakeHandles = [&stopRelay](const std::vector<int>& wakes) { stopRelay.setPortWakes(wakes); };
    if (progress)
        settings.progress = [&](std::size_t port, const std::string& doing) { progress->show(port, doing); };
    settings.stored = [&](const CollectedRow& row) {
        for (const auto& output : *outputs)
            output->write(row);
    };
    std::vector<MeterSummary> summaries;
    try {
        summaries = collectMeters(file.meters, *store, settings);
    } catch (const StoreError& error) {
        // A store that fails while a stop is on its way ends as a stop.
        return reportedExit({g_stop ? StatusCode::Stopped : error.code(), oneLine(error.what())}, kCollectStop);
    }
    // With the JSON lines on stdout, the summary goes beside the messages.
    std::ostream& summaryOut = request.json == "-" ? std::cerr : std::cout;
    int failed = 0;
    int clocksOff = 0;
    for (const MeterSummary& summary : summaries) {
        printSummary(summaryOut, summary);
        failed += summary.status.ok() ? 0 : 1;
        clocksOff += summary.clockWarning ? 1 : 0;
    }
    bool outputsWhole = true;
    for (const auto& output : *outputs) {
        if (!output->finish(kOutputFinishLimit)) {
            outputsWhole = false;
            std::cerr << oneLine(output->failure().value_or("Не все строки переданы.")) << " Хранилище заполнено полностью.\n";
        }
    }
    if (g_stop)
        return exitStatus(StatusCode::Stopped, kCollectStop);
    if (failed > 0)
        std::cerr << "Не прочитано приборов: " << failed << " из " << summaries.size() << ".\n";
    if (clocksOff > 0)
        std::cerr << "Часы расходятся с часами компьютера больше допуска у приборов: " << clocksOff << " из "
                  << summaries.size() << ".\n";
    return exitStatus(failed > 0 || clocksOff > 0 || !outputsWhole ? StatusCode::Partial : StatusCode::Ok, kCollectStop);
}

}  // namespace orvanic::cli
