#pragma once

#include <mutex>
#include <string>

#include "collect/store.h"

struct sqlite3;

namespace orvanic::collect {

// The store as one SQLite file. Calls from several threads are taken one
// at a time.
class SqliteStore final : public Store {
public:
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    const std::string& where() const override { return m_path; }
    std::int64_t upsertMeter(const MeterIdentity& meter) override;
    ColumnsChange setColumns(std::int64_t meterId, ReadKind kind, const std::vector<std::string>& captions) override;
    std::vector<StoreColumn> columns(std::int64_t meterId, ReadKind kind) override;
    std::optional<std::string> resumePeriod(std::int64_t meterId, ReadKind kind, const std::string& youngFrom) override;
    PeriodWrite writePeriod(std::int64_t meterId, const CollectedRow& row) override;
    void writeClockCheck(const ClockCheck& check) override;
    std::int64_t beginRun(const std::string& startTime) override;
    void endRun(std::int64_t runId, const std::string& endTime, const std::vector<MeterRunResult>& results) override;
    // A lock on the file "<store>.lock" beside it, which the system lifts
    // when the process ends, however it ends.
    void holdForRun() override;

private:
    class Statement;
    class Transaction;

    void createSchema();
    void migrateFromVersion1();
    // Whether the period is stored with these very values or message.
    bool holdsAlready(std::int64_t meterId, const CollectedRow& row);
    std::vector<StoreColumn> readColumns(std::int64_t meterId, ReadKind kind);
    void execute(const char* sql, const char* what);
    [[noreturn]] void fail(int code, const std::string& what) const;

    std::string m_path;
    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
    int m_runLock = -1;
};

}  // namespace orvanic::collect
