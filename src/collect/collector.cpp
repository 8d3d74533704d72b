#include "collect/collector.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>

#include "acquire/clock_difference.h"
#include "collect/meter_reading.h"
#include "collect/periods.h"
#include "link/port_name.h"
#include "session/device_description.h"

namespace orvanic::collect {
namespace {

MeterIdentity identityOf(const MeterConfig& meter, const IdentifiedDevice& device)
{
    return {meter.name, meter.port, meter.address, meter.protocol == 1 ? "modbus" : "own", device.name, device.number, device.model};
}

std::vector<std::string> valueCaptions(const MeterReading& reading, ReadKind kind)
{
    std::vector<std::string> captions = reading.captions(kind);
    if (!captions.empty())
        captions.erase(captions.begin());  // the period's caption, kept as the period
    return captions;
}

// The devices of one port identified in this run: a device's further
// sections take its description instead of asking it again. A device is
// known by its address, protocol and energy unit (the unit is part of its
// field names). A failed identification is not kept, so the next section
// of that device asks anew.
class IdentifiedDevices {
public:
    Status identify(MeterReading& reading, const MeterConfig& meter)
    {
        const Key key{meter.address, meter.protocol, meter.energy};
        if (const auto known = m_known.find(key); known != m_known.end())
            return reading.identifyAs(known->second);
        Status status = reading.identify();
        if (status.ok())
            m_known.emplace(key, reading.description());
        return status;
    }

private:
    using Key = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>;
    std::map<Key, DeviceDescription> m_known;
};

// The clock row the outputs get: the device's time as it showed it, and the
// difference from the computer's, at the computer's time of the reading.
CollectedRow clockRow(const MeterConfig& meter, const IdentifiedDevice& device, const ClockCheck& check,
                      const std::optional<std::string>& warning)
{
    CollectedRow row;
    row.meter = meter.name;
    row.deviceNumber = device.number;
    row.kind = ReadKind::Clock;
    row.period = check.pcTime;
    row.values = {{"Время прибора", std::nullopt, check.deviceTime},
                  {"Разница, с", check.differenceSeconds, std::to_string(std::llround(check.differenceSeconds))}};
    row.warning = warning;
    return row;
}

// One meter, on the port its thread holds open for all its meters.
class MeterRun {
public:
    MeterRun(Link& link, const MeterConfig& meter, Store& store, const CollectSettings& settings, std::mutex& stored,
             std::function<void(const std::string&)> progress)
        : m_link(link), m_meter(meter), m_store(store), m_settings(settings), m_storedMutex(stored),
          m_progress(std::move(progress))
    {
        m_summary.meter = meter.name;
    }

    MeterSummary run(IdentifiedDevices& identified)
    {
        MeterReading reading(m_link, m_meter, m_settings.stop);
        m_progress(m_meter.name + ": опознание");
        m_summary.status = identified.identify(reading, m_meter);
        try {
            m_meterId = m_store.upsertMeter(identityOf(m_meter, m_summary.status.ok() ? reading.device() : IdentifiedDevice{}));
            // The device's clock says which periods it has ended, so it is
            // read first, whatever `read` names.
            if (m_summary.status.ok())
                m_summary.status = stopped() ? Status::stopped() : checkClock(reading);
            for (const ReadKind kind : m_meter.kinds) {
                if (!m_summary.status.ok())
                    break;
                m_summary.status = stopped() ? Status::stopped() : readKind(reading, kind);
            }
        } catch (const StoreError& error) {
            m_summary.status = error.status();
        }
        return m_summary;
    }

    std::int64_t meterId() const { return m_meterId; }
    // What was done before something went wrong, when run() did not end.
    const MeterSummary& summary() const { return m_summary; }

private:
    bool stopped() const { return m_settings.stop && m_settings.stop->load(); }

    Status checkClock(MeterReading& reading)
    {
        m_progress(m_meter.name + ": " + std::string(kindName(ReadKind::Clock)));
        ClockCheck check;
        if (Status status = reading.readClock(check); !status.ok())
            return status;
        check.meterId = m_meterId;
        m_store.writeClockCheck(check);
        // A device behind the computer has not ended what the computer's
        // clock has; one ahead is not followed past the computer's clock, so
        // a clock set to a far year does not have years it never recorded
        // asked for (and the run go on from there). Its periods come a run later.
        const WallTime deviceNow = parseWallIso(check.deviceTime).value_or(WallTime{});
        const WallTime pcNow = localWallTime(std::chrono::system_clock::now());
        m_readUpTo = earlierOf(deviceNow, pcNow);
        m_summary.clockDifferenceSeconds = check.differenceSeconds;
        if (std::abs(check.differenceSeconds) > m_meter.clockTolerance)
            m_summary.clockWarning = "часы прибора расходятся с часами компьютера на "
                + clockDifferenceText(std::llround(check.differenceSeconds)) + ", больше допуска "
                + std::to_string(m_meter.clockTolerance)
                + " с; архивы читаются до последнего периода, закончившегося по часам прибора. "
                  "Проверьте часы прибора и часовой пояс компьютера.";
        const bool asked = std::find(m_meter.kinds.begin(), m_meter.kinds.end(), ReadKind::Clock) != m_meter.kinds.end();
        if (asked || m_summary.clockWarning)
            tell(clockRow(m_meter, reading.device(), check, m_summary.clockWarning));
        return Status::success();
    }

    Status readKind(MeterReading& reading, ReadKind kind)
    {
        if (kind == ReadKind::Clock)
            return Status::success();  // read first, for every meter
        m_progress(m_meter.name + ": " + std::string(kindName(kind)));
        if (m_store.setColumns(m_meterId, kind, valueCaptions(reading, kind)) == ColumnsChange::Changed)
            m_summary.notes.push_back(std::string(kindName(kind)) + ": прибор описал себя иначе, данные записываются под новыми столбцами");
        if (kind == ReadKind::Current) {
            CollectedRow row;
            if (Status status = reading.readCurrent(row); !status.ok())
                return status;
            keep(row);
            return Status::success();
        }
        const PeriodStart last = lastEndedPeriod(kind, m_readUpTo);
        const PeriodStart young = settlingWindowStart(kind, m_readUpTo);
        // A month is read from its first day, whichever day `since` names.
        PeriodStart first{m_meter.since, 0};
        if (kind == ReadKind::Monthly)
            first.date.day = 1;
        if (const auto resume = m_store.resumePeriod(m_meterId, kind, periodIso(young))) {
            if (const auto start = parsePeriodIso(*resume))
                first = *start;
        }
        if (earlier(last, first))
            return Status::success();  // nothing has ended since
        return reading.readArchive(kind, first, last, [&](const CollectedRow& row) {
            m_progress(m_meter.name + ": " + std::string(kindName(kind)) + " " + row.period);
            CollectedRow kept = row;
            // A young period without values may yet get them: asked again
            // by later runs while it is in the settling window.
            const auto start = parsePeriodIso(row.period);
            kept.provisional = row.message && start && !earlier(*start, young);
            keep(kept);
        });
    }

    void keep(const CollectedRow& row)
    {
        const PeriodWrite write = m_store.writePeriod(m_meterId, row);
        ++m_summary.periods;
        if (row.message)
            ++m_summary.messages;
        // A period read again as stored was told before.
        if (write == PeriodWrite::Stored)
            tell(row);
    }

    void tell(const CollectedRow& row)
    {
        if (m_settings.stored) {
            const std::lock_guard lock(m_storedMutex);
            m_settings.stored(row);
        }
    }

    Link& m_link;
    const MeterConfig& m_meter;
    Store& m_store;
    const CollectSettings& m_settings;
    std::mutex& m_storedMutex;
    std::function<void(const std::string&)> m_progress;
    MeterSummary m_summary;
    std::int64_t m_meterId = 0;
    WallTime m_readUpTo;  // what has ended is judged by this: the device's clock, at most the computer's
};

// The meters of one line, in the order of the meters file.
struct PortGroup {
    std::string name;  // as its first meter writes it
    std::vector<std::size_t> meters;
};

std::vector<PortGroup> groupByPort(const std::vector<MeterConfig>& meters)
{
    std::vector<PortGroup> groups;
    std::map<std::string, std::size_t> byCanonical;
    for (std::size_t m = 0; m < meters.size(); ++m) {
        const auto [at, added] = byCanonical.try_emplace(canonicalPortName(meters[m].port), groups.size());
        if (added)
            groups.push_back({meters[m].port, {}});
        groups[at->second].meters.push_back(m);
    }
    return groups;
}

// Why a worker could not go on with a meter, when something else than the
// store failed: the meter fails, the run goes on and is closed.
Status unexpectedFailure(std::exception_ptr error)
{
    const auto internal = [](std::string text) { return Status::failure(StatusCode::Internal, std::move(text)); };
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return internal("Недостаточно памяти: чтение прибора прервано. Уменьшите --parallel или закройте другие программы.");
    } catch (const std::system_error& e) {
        return internal("Системная ошибка при чтении прибора (" + std::string(e.code().message())
                        + "); прибор будет прочитан при следующем сборе.");
    } catch (const std::exception& e) {
        return internal("Внутренняя ошибка при чтении прибора (" + std::string(e.what())
                        + "); прибор будет прочитан при следующем сборе.");
    } catch (...) {
        return internal("Внутренняя ошибка при чтении прибора; прибор будет прочитан при следующем сборе.");
    }
}

// What the store keeps of how a meter's read ended: the failure's text, or NULL.
std::optional<std::string> storedFailure(const Status& status)
{
    return status.ok() ? std::nullopt : std::optional(status.text);
}

}  // namespace

std::vector<std::string> portsOf(const std::vector<MeterConfig>& meters)
{
    std::vector<std::string> ports;
    for (const PortGroup& group : groupByPort(meters))
        ports.push_back(group.name);
    return ports;
}

std::vector<MeterSummary> collectMeters(const std::vector<MeterConfig>& meters, Store& store, const CollectSettings& settings)
{
    const std::int64_t runId = store.beginRun(localIsoText(std::chrono::system_clock::now()));
    const std::vector<PortGroup> ports = groupByPort(meters);
    std::vector<MeterSummary> summaries(meters.size());
    std::vector<MeterRunResult> results(meters.size());
    std::mutex storedMutex;
    // A link per worker, made before the workers, so a stop can wake them all.
    const std::size_t workers = std::min(std::max<std::size_t>(settings.parallel, 1), ports.size());
    std::vector<std::unique_ptr<Link>> links;
    std::vector<int> wakes;
    for (std::size_t w = 0; w < workers; ++w) {
        links.push_back(std::make_unique<Link>());
        wakes.push_back(links.back()->interruptHandle());
    }
    if (settings.wakeHandles)
        settings.wakeHandles(wakes);
    const auto stopped = [&] { return settings.stop && settings.stop->load(); };
    const auto readPort = [&](Link& link, std::size_t p) {
        const auto progress = [&](const std::string& doing) {
            if (settings.progress)
                settings.progress(p, doing);
        };
        IdentifiedDevices identified;
        for (const std::size_t m : ports[p].meters) {
            summaries[m].meter = meters[m].name;
            if (stopped()) {
                summaries[m].status = Status::stopped();
                continue;
            }
            std::optional<MeterRun> run;
            try {
                run.emplace(link, meters[m], store, settings, storedMutex, progress);
                summaries[m] = run->run(identified);
            } catch (...) {
                if (run)
                    summaries[m] = run->summary();
                summaries[m].status = unexpectedFailure(std::current_exception());
            }
            results[m] = {run ? run->meterId() : 0, summaries[m].periods, summaries[m].messages,
                          summaries[m].clockDifferenceSeconds, summaries[m].clockWarning, storedFailure(summaries[m].status)};
        }
        link.closePort();
    };
    std::atomic<std::size_t> nextPort{0};
    const auto work = [&](std::size_t w) {
        for (std::size_t p = nextPort++; p < ports.size(); p = nextPort++)
            readPort(*links[w], p);
    };
    std::vector<std::thread> threads;
    try {
        for (std::size_t w = 0; w < workers; ++w)
            threads.emplace_back(work, w);
    } catch (const std::system_error&) {
        // The system gave fewer threads than asked: those started read the
        // ports between them, or this thread alone when none started.
        if (threads.empty() && workers > 0)
            work(0);
    }
    for (std::thread& thread : threads)
        thread.join();
    if (settings.wakeHandles)
        settings.wakeHandles({});
    // A meter the store never took has no result to keep.
    std::erase_if(results, [](const MeterRunResult& r) { return r.meterId == 0; });
    store.endRun(runId, localIsoText(std::chrono::system_clock::now()), results);
    return summaries;
}

}  // namespace orvanic::collect
