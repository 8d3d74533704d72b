#pragma once

#include <map>
#include <memory>
#include <string>

#include "collect/sql_database.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvanic::collect {

// The store's tables in one SQLite file, in write-ahead-log mode.
class SqliteDatabase final : public SqlDatabase {
public:
    // Opens (creating it where there is none) the file; throws StoreError
    // when it cannot be opened for writing.
    explicit SqliteDatabase(const std::string& path);

    const std::string& where() const override { return m_path; }
    const SqlDialect& dialect() const override;
    SqlRows execute(std::string_view sql, const std::vector<SqlValue>& params, const char* what) override;
    void rollback() noexcept override;
    std::string periodColumn(std::string_view expression) const override { return std::string(expression); }
    std::string periodText(const std::string& read) const override { return read; }
    void migrateFromVersion1() override;
    // A lock on the file "<store>.lock" beside it, which the system lifts
    // when the process ends, however it ends.
    void holdForRun() override;

private:
    struct Free {
        void operator()(sqlite3* db) const;
        void operator()(sqlite3_stmt* statement) const;
    };
    struct Descriptor {
        int fd = -1;
        Descriptor() = default;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor();
    };

    sqlite3_stmt* prepared(std::string_view sql, const char* what);
    [[noreturn]] void fail(int code, const std::string& what) const;

    std::string m_path;
    std::unique_ptr<sqlite3, Free> m_db;
    // Prepared once, used again; finalized before the database closes.
    std::map<std::string, std::unique_ptr<sqlite3_stmt, Free>, std::less<>> m_statements;
    Descriptor m_runLock;
};

}  // namespace orvanic::collect
