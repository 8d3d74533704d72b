#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "collect/collected_row.h"
#include "link/status.h"

namespace orvanic::collect {

// The version of the tables below. A store made by a newer program (a
// higher number) is refused rather than written in a form it does not know.
inline constexpr int kStoreSchemaVersion = 2;

// Anything that went wrong with a store. The text is for the user: it names
// the store (its file or server) and what failed. The code is Store, or
// Stopped for a statement a stop cut short, or BadInput for an address the
// store will not take.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string& text, StatusCode code = StatusCode::Store)
        : std::runtime_error(text)
        , m_code(code)
    {
    }
    StatusCode code() const { return m_code; }
    Status status() const { return Status::failure(m_code, what()); }

private:
    StatusCode m_code;
};

// A meter as the meters file names it and as the device described itself
// when last identified.
struct MeterIdentity {
    std::string section;  // the meters file's section name, the meter's key
    std::string port;
    int address = 0;
    std::string protocol;  // "own" or "modbus"
    std::string deviceName;
    std::string deviceNumber;
    std::string model;
};

// One column of a meter's data of one kind.
struct StoreColumn {
    int position = 0;  // 1, 2, ... in the device's order
    std::string caption;
    std::string unit;  // from the caption, see unitOfCaption()
    bool operator==(const StoreColumn&) const = default;
};

// The text in square brackets at the end of a caption: "W1 [ГДж]" gives
// "ГДж"; a caption without brackets gives "".
std::string unitOfCaption(std::string_view caption);

// How a meter's columns compare with the ones stored before.
enum class ColumnsChange {
    First,    // nothing was stored for this meter and kind
    Same,     // as stored
    Changed,  // the device describes itself otherwise now; the new ones are stored
};

struct ClockCheck {
    std::int64_t meterId = 0;
    std::string pcTime;      // ISO 8601 local with its offset, "2026-11-01T12:00:05+03:00"
    std::string deviceTime;  // ISO 8601 as the device shows it, no offset: "2026-11-01T12:00:07"
    double differenceSeconds = 0;  // device time minus PC time
};

// What one run did with one meter.
struct MeterRunResult {
    std::int64_t meterId = 0;
    int periodsRead = 0;
    int messages = 0;  // of those periods, how many were message rows
    std::optional<double> clockDifferenceSeconds;
    std::optional<std::string> clockWarning;  // the clock is out of step beyond the meter's tolerance
    std::optional<std::string> failure;  // why the meter was not read to the end
};

// What writing a period did.
enum class PeriodWrite {
    Stored,     // new, or different from what was stored
    Unchanged,  // the store held the same values (or message) already
};

// Where collected data is kept: an SQLite file or a PostgreSQL database,
// with the same tables (see the README). Every write that changes stored
// data is a transaction of its own, so a process killed at any point loses
// at most the write in flight. Times are ISO 8601 local text with the
// offset (see zonedIsoText).
class Store {
public:
    virtual ~Store() = default;

    // The store as messages name it: the file path or the server's address.
    virtual const std::string& where() const = 0;

    // Adds the meter or updates what is known of it; gives its id. Without a
    // device name (a meter that did not answer) the device last identified
    // is kept, so a run can record its failure.
    virtual std::int64_t upsertMeter(const MeterIdentity& meter) = 0;

    // Stores the columns of a meter's data of one kind (captions in the
    // device's order) and says how they compare with the stored ones.
    virtual ColumnsChange setColumns(std::int64_t meterId, ReadKind kind, const std::vector<std::string>& captions) = 0;
    virtual std::vector<StoreColumn> columns(std::int64_t meterId, ReadKind kind) = 0;

    // Where a run reads the meter's kind from: the latest period stored
    // (values or message), or the oldest provisional one from `youngFrom` on
    // when that is earlier.
    // Provisional periods before `youngFrom` have left the settling window
    // and are made final here. None when nothing is stored.
    virtual std::optional<std::string> resumePeriod(std::int64_t meterId, ReadKind kind, const std::string& youngFrom) = 0;

    // Writes one period (its values, or its message, or both) in one
    // transaction, replacing whatever was stored for that meter, kind and
    // period, and says whether that changed anything. The row's own meter
    // name is not used: the id says which.
    virtual PeriodWrite writePeriod(std::int64_t meterId, const CollectedRow& row) = 0;

    virtual void writeClockCheck(const ClockCheck& check) = 0;

    // A run of the collector: its start, then its end with one result per meter.
    virtual std::int64_t beginRun(const std::string& startTime) = 0;
    virtual void endRun(std::int64_t runId, const std::string& endTime, const std::vector<MeterRunResult>& results) = 0;

    // Holds the store for this run alone until it is closed: a second run
    // on it is refused at once (StoreError, storeBusyText), rather than two
    // runs writing the same periods.
    virtual void holdForRun() = 0;

    // Writing 8 bytes to it (from a signal handler too) cuts short whatever
    // wait on the store is in flight; -1 for a store that never waits long.
    virtual int wakeHandle() const { return -1; }
};

// What a run is told when another run holds the store.
std::string storeBusyText(const std::string& where);

// Opens (creating the tables where there are none) the store at `where`: a
// "postgresql://USER@HOST[:PORT]/DB" address opens that database (a password
// comes from ~/.pgpass), anything else is the path of an SQLite file.
std::unique_ptr<Store> openStore(const std::string& where);

}  // namespace orvanic::collect
