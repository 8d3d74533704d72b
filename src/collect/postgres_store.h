#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "collect/postgres_connection.h"
#include "collect/store.h"

namespace orvanic::collect {

// The store as a PostgreSQL database, reached with libpq at an address
// "postgresql://USER@HOST[:PORT]/DB"; the password, where one is needed,
// comes from ~/.pgpass, and an address holding one is refused. Calls from
// several threads are taken one at a time; none waits without end.
class PostgresStore final : public Store {
public:
    explicit PostgresStore(const std::string& uri);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    const std::string& where() const override { return m_where; }
    std::int64_t upsertMeter(const MeterIdentity& meter) override;
    ColumnsChange setColumns(std::int64_t meterId, ReadKind kind, const std::vector<std::string>& captions) override;
    std::vector<StoreColumn> columns(std::int64_t meterId, ReadKind kind) override;
    std::optional<std::string> resumePeriod(std::int64_t meterId, ReadKind kind, const std::string& youngFrom) override;
    PeriodWrite writePeriod(std::int64_t meterId, const CollectedRow& row) override;
    void writeClockCheck(const ClockCheck& check) override;
    std::int64_t beginRun(const std::string& startTime) override;
    void endRun(std::int64_t runId, const std::string& endTime, const std::vector<MeterRunResult>& results) override;
    void holdForRun() override;
    int wakeHandle() const override { return m_connection->wakeHandle(); }

private:
    class Result;
    class Transaction;
    using Params = std::vector<std::optional<std::string>>;

    Result execute(const char* sql, const Params& params, const char* what);
    void createSchema();
    void migrateFromVersion1();
    // Whether the period is stored with these very values or message.
    bool holdsAlready(const std::string& id, const std::string& kind, const CollectedRow& row);
    std::vector<StoreColumn> readColumns(std::int64_t meterId, ReadKind kind);

    std::string m_where;  // the address without any password in it
    std::unique_ptr<PostgresConnection> m_connection;
    std::mutex m_mutex;
};

// An address as messages may show it: a password written into it (as
// USER:PASSWORD@ or a password= setting) is left out.
std::string addressWithoutPassword(const std::string& uri);

// Whether libpq would find a password in the address.
bool addressHoldsPassword(const std::string& uri);

}  // namespace orvanic::collect
