#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvanic::collect {

// A statement's parameter: SQL NULL, an integer, a number or a text.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// The rows a statement gave, each field as text (NULL apart).
class SqlRows {
public:
    void add(std::vector<std::optional<std::string>> row) { m_rows.push_back(std::move(row)); }
    std::size_t size() const { return m_rows.size(); }
    bool isNull(std::size_t row, std::size_t column) const { return !m_rows.at(row).at(column); }
    const std::string& text(std::size_t row, std::size_t column) const
    {
        static const std::string null;
        const auto& field = m_rows.at(row).at(column);
        return field ? *field : null;
    }
    std::int64_t integer(std::size_t row, std::size_t column) const { return std::stoll(text(row, column)); }

private:
    std::vector<std::vector<std::optional<std::string>>> m_rows;
};

// Where the two databases' SQL differs. Statements are otherwise written
// once, in the form both take: parameters $1, $2, ... (first used in that
// order), TRUE and FALSE, ON CONFLICT, RETURNING.
struct SqlDialect {
    const char* begin;       // opens a write transaction
    const char* schemaLock;  // taken before the tables are looked at, or ""
    const char* meterLock;   // keeps writers of meter $1 one after the other, or ""
    // The types of the tables' columns.
    const char* rowId;     // a key the database numbers itself
    const char* reference; // a column holding such a key
    const char* zonedTime; // a time with its offset
    const char* wallTime;  // a time as a device shows it, without one
    const char* real;
    const char* flag;      // a yes or no, no by default
};

// One database a store keeps its tables in. Each call is a statement of its
// own (inside the transaction the caller began, if any); a failure throws
// StoreError naming the store and `what` failed.
class SqlDatabase {
public:
    virtual ~SqlDatabase() = default;

    // The database as messages name it: the file path or the server's address.
    virtual const std::string& where() const = 0;
    virtual const SqlDialect& dialect() const = 0;

    virtual SqlRows execute(std::string_view sql, const std::vector<SqlValue>& params, const char* what) = 0;
    // Takes back the transaction in flight, quietly: it runs while a failure
    // is already on its way to the user.
    virtual void rollback() noexcept = 0;

    // A period's column as a query reads it, and the text a store gives for
    // what that read.
    virtual std::string periodColumn(std::string_view expression) const = 0;
    virtual std::string periodText(const std::string& read) const = 0;

    // Brings tables of the first schema to the current one, inside the
    // caller's transaction, so a store is upgraded whole or not at all.
    virtual void migrateFromVersion1() = 0;

    // See Store::holdForRun and Store::wakeHandle.
    virtual void holdForRun() = 0;
    virtual int wakeHandle() const { return -1; }
};

}  // namespace orvanic::collect
