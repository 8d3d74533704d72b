#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "collect/sql_database.h"
#include "collect/store.h"

namespace orvanic::collect {

// The store's tables and their reading and writing, the same over either
// database. Calls from several threads are taken one at a time.
class SqlStore final : public Store {
public:
    // Creates the tables where there are none, or brings them up to date.
    explicit SqlStore(std::unique_ptr<SqlDatabase> database);

    const std::string& where() const override { return m_db->where(); }
    std::int64_t upsertMeter(const MeterIdentity& meter) override;
    ColumnsChange setColumns(std::int64_t meterId, ReadKind kind, const std::vector<std::string>& captions) override;
    std::vector<StoreColumn> columns(std::int64_t meterId, ReadKind kind) override;
    std::optional<std::string> resumePeriod(std::int64_t meterId, ReadKind kind, const std::string& youngFrom) override;
    PeriodWrite writePeriod(std::int64_t meterId, const CollectedRow& row) override;
    void writeClockCheck(const ClockCheck& check) override;
    std::int64_t beginRun(const std::string& startTime) override;
    void endRun(std::int64_t runId, const std::string& endTime, const std::vector<MeterRunResult>& results) override;
    void holdForRun() override;
    int wakeHandle() const override { return m_db->wakeHandle(); }

private:
    class Transaction;

    SqlRows execute(std::string_view sql, const std::vector<SqlValue>& params, const char* what)
    {
        return m_db->execute(sql, params, what);
    }
    void createSchema();
    // Whether the period is stored with these very values or message.
    bool holdsAlready(std::int64_t meterId, const CollectedRow& row);
    std::vector<StoreColumn> readColumns(std::int64_t meterId, ReadKind kind);

    std::unique_ptr<SqlDatabase> m_db;
    std::mutex m_mutex;
};

}  // namespace orvanic::collect
