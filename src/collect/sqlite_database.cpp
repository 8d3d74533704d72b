#include "collect/sqlite_database.h"

#include <sqlite3.h>

#include <cerrno>
#include <stdexcept>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "collect/periods.h"
#include "collect/store.h"
#include "files/file_error_text.h"

namespace orvanic::collect {
namespace {

// SQL function zoned(TEXT): a local time of the first schema, without an
// offset, given the offset the local time zone had then; other texts (and
// NULL) unchanged.
void zonedFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    const auto* bytes = sqlite3_value_text(args[0]);
    const std::string text = bytes ? reinterpret_cast<const char*>(bytes) : "";
    if (const auto wall = parseWallIso(text)) {
        const std::string zoned = zonedIsoText(*wall);
        sqlite3_result_text(context, zoned.c_str(), static_cast<int>(zoned.size()), SQLITE_TRANSIENT);
        return;
    }
    sqlite3_result_value(context, args[0]);
}

// What an SQLite result code means to the user.
std::string reasonOf(int code)
{
    switch (code & 0xff) {
    case SQLITE_READONLY:
        return "файл доступен только для чтения (нет права записи в файл или в его папку)";
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return "файл повреждён или не является базой данных SQLite";
    case SQLITE_CANTOPEN:
        return "файл не открывается (нет папки, нет прав или на месте файла папка)";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "база занята другим процессом";
    case SQLITE_FULL:
        return "нет места на диске";
    case SQLITE_IOERR:
        return "ошибка чтения или записи диска";
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return "нет прав";
    default:
        return "ошибка базы данных";
    }
}

// IMMEDIATE takes the write lock at once, so two collectors on one file
// wait for each other (within the busy timeout) instead of failing halfway;
// it serves for the schema and a meter's columns too.
constexpr SqlDialect kDialect = {
    .begin = "BEGIN IMMEDIATE",
    .schemaLock = "",
    .meterLock = "",
    .rowId = "INTEGER PRIMARY KEY",
    .reference = "INTEGER",
    .zonedTime = "TEXT",
    .wallTime = "TEXT",
    .real = "REAL",
    .flag = "INTEGER NOT NULL DEFAULT 0",
};

// A kept statement is left ready for its next use however this one ends.
struct ResetForReuse {
    void operator()(sqlite3_stmt* statement) const
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

}  // namespace

void SqliteDatabase::Free::operator()(sqlite3* db) const
{
    sqlite3_close(db);
}

void SqliteDatabase::Free::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

SqliteDatabase::Descriptor::~Descriptor()
{
    if (fd >= 0)
        ::close(fd);
}

SqliteDatabase::SqliteDatabase(const std::string& path)
    : m_path(path)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    m_db.reset(db);
    if (rc != SQLITE_OK)
        throw StoreError("Хранилище «" + path + "»: не удалось открыть: " + reasonOf(rc) + " ("
                         + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ")");
    sqlite3_extended_result_codes(db, 1);
    // SQLite quietly opens a file it may not write read-only; a store
    // that cannot be written is of no use to a collection, so say so now.
    if (sqlite3_db_readonly(db, "main") == 1)
        throw StoreError("Хранилище «" + path + "»: не удалось открыть для записи: " + reasonOf(SQLITE_READONLY));
    // Another collector (or a reader) may hold the file for a moment.
    sqlite3_busy_timeout(db, 10000);
    // WAL with synchronous=NORMAL: a commit is written to the WAL file
    // before COMMIT returns and sits in the system's buffers, so a
    // process killed at any point (SIGKILL too) keeps every committed
    // period and loses only the transaction in flight. Only a power
    // loss may lose the last commits (never corrupting the file), and
    // those periods are read again by the next run anyway, as it starts
    // from the last stored one; FULL would add a disk flush per period.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"})
        execute(pragma, {}, "не удалось открыть");
}

const SqlDialect& SqliteDatabase::dialect() const
{
    return kDialect;
}

void SqliteDatabase::fail(int code, const std::string& what) const
{
    throw StoreError("Хранилище «" + m_path + "»: " + what + ": " + reasonOf(code) + " (" + sqlite3_errmsg(m_db.get()) + ")");
}

sqlite3_stmt* SqliteDatabase::prepared(std::string_view sql, const char* what)
{
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second.get();
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(m_db.get(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, what);
    std::unique_ptr<sqlite3_stmt, Free> kept(statement);
    // SQLite numbers $-parameters in the order they first appear, and the
    // shared statements bind them by their number as PostgreSQL does: $2
    // before $1 would bind each value to the other.
    for (int index = 1; index <= sqlite3_bind_parameter_count(statement); ++index) {
        const char* name = sqlite3_bind_parameter_name(statement, index);
        if (name == nullptr || name != "$" + std::to_string(index))
            throw std::logic_error("parameters out of order in: " + std::string(sql));
    }
    return m_statements.emplace(std::string(sql), std::move(kept)).first->second.get();
}

SqlRows SqliteDatabase::execute(std::string_view sql, const std::vector<SqlValue>& params, const char* what)
{
    sqlite3_stmt* statement = prepared(sql, what);
    const std::unique_ptr<sqlite3_stmt, ResetForReuse> done(statement);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        const SqlValue& value = params[i];
        int rc = SQLITE_OK;
        if (const auto* text = std::get_if<std::string>(&value))
            rc = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        else if (const auto* integer = std::get_if<std::int64_t>(&value))
            rc = sqlite3_bind_int64(statement, index, *integer);
        else if (const auto* number = std::get_if<double>(&value))
            rc = sqlite3_bind_double(statement, index, *number);
        else
            rc = sqlite3_bind_null(statement, index);
        if (rc != SQLITE_OK)
            fail(rc, what);
    }
    SqlRows rows;
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            return rows;
        if (rc != SQLITE_ROW)
            fail(rc, what);
        std::vector<std::optional<std::string>> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const auto* bytes = sqlite3_column_text(statement, column);
            if (bytes)
                row.emplace_back(std::string(reinterpret_cast<const char*>(bytes),
                                             static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
            else
                row.emplace_back();
        }
        rows.add(std::move(row));
    }
}

void SqliteDatabase::rollback() noexcept
{
    sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteDatabase::holdForRun()
{
    // A file of its own: SQLite's locks on the store itself are dropped by
    // any close() of it in this process, and it takes them per transaction.
    const std::string path = m_path + ".lock";
    Descriptor lock;
    lock.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    const int error = lock.fd < 0 ? errno : 0;
    struct stat status {};
    if (lock.fd < 0 || ::fstat(lock.fd, &status) != 0 || !S_ISREG(status.st_mode))
        throw StoreError("Хранилище «" + m_path + "»: не удалось открыть файл блокировки «" + path + "»"
                         + (error != 0 ? " (" + fileErrorText(error) + ")" : std::string(" (это не обычный файл)")));
    if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0)
        throw StoreError(storeBusyText(m_path));
    std::swap(m_runLock.fd, lock.fd);
}

// Version 1 kept local times without an offset and knew neither provisional
// periods nor clock warnings. Its archive messages were stored when "ended"
// was judged by the computer's clock, so some may stand for periods the
// device had not ended: they start provisional, and each meter's next run
// asks again for those still in the settling window and makes the others
// final.
void SqliteDatabase::migrateFromVersion1()
{
    const char* what = "не удалось обновить таблицы до версии 2";
    const int rc = sqlite3_create_function_v2(m_db.get(), "zoned", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, zonedFunction,
                                              nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, what);
    for (const char* sql : {"UPDATE readings SET period = zoned(period)", "UPDATE messages SET period = zoned(period)",
                            "UPDATE clock_checks SET pc_time = zoned(pc_time)",
                            "UPDATE runs SET started = zoned(started), ended = zoned(ended)",
                            "ALTER TABLE messages ADD COLUMN provisional INTEGER NOT NULL DEFAULT 0",
                            "UPDATE messages SET provisional = 1 WHERE kind IN ('hourly', 'daily', 'monthly')",
                            "ALTER TABLE run_results ADD COLUMN clock_warning TEXT", "UPDATE schema_version SET version = 2"})
        execute(sql, {}, what);
    sqlite3_create_function_v2(m_db.get(), "zoned", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace orvanic::collect
