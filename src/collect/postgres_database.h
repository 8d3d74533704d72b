#pragma once

#include <memory>
#include <string>

#include "collect/postgres_connection.h"
#include "collect/sql_database.h"

namespace orvanic::collect {

// The store's tables in a PostgreSQL database, reached with libpq at an
// address "postgresql://USER@HOST[:PORT]/DB"; the password, where one is
// needed, comes from ~/.pgpass, and an address holding one is refused. No
// call waits without end.
class PostgresDatabase final : public SqlDatabase {
public:
    explicit PostgresDatabase(const std::string& uri);

    const std::string& where() const override { return m_where; }
    const SqlDialect& dialect() const override;
    SqlRows execute(std::string_view sql, const std::vector<SqlValue>& params, const char* what) override;
    void rollback() noexcept override;
    // Periods are instants; read back as seconds since the epoch, they are
    // given as this machine's local time, the form the SQLite store keeps.
    std::string periodColumn(std::string_view expression) const override;
    std::string periodText(const std::string& read) const override;
    void migrateFromVersion1() override;
    // A session lock: it goes with the connection, so a run that dies
    // leaves nothing behind to clear.
    void holdForRun() override;
    int wakeHandle() const override { return m_connection->wakeHandle(); }

private:
    std::string m_where;  // the address without any password in it
    std::unique_ptr<PostgresConnection> m_connection;
};

// An address as messages may show it: a password written into it (as
// USER:PASSWORD@ or a password= setting) is left out.
std::string addressWithoutPassword(const std::string& uri);

// Whether libpq would find a password in the address.
bool addressHoldsPassword(const std::string& uri);

}  // namespace orvanic::collect
