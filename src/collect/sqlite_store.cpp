#include "collect/sqlite_store.h"

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "collect/periods.h"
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

}  // namespace

// A prepared statement, finalized when it goes.
class SqliteStore::Statement {
public:
    Statement(SqliteStore& store, const char* sql, const char* what)
        : m_store(store), m_what(what)
    {
        const int rc = sqlite3_prepare_v2(store.m_db, sql, -1, &m_stmt, nullptr);
        if (rc != SQLITE_OK)
            store.fail(rc, what);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& text)
    {
        check(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int index, std::string_view text) { return bind(index, std::string(text)); }
    Statement& bind(int index, std::int64_t value)
    {
        check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Statement& bind(int index, double value)
    {
        check(sqlite3_bind_double(m_stmt, index, value));
        return *this;
    }
    template <typename T>
    Statement& bind(int index, const std::optional<T>& value)
    {
        if (value)
            return bind(index, *value);
        check(sqlite3_bind_null(m_stmt, index));
        return *this;
    }

    // One step: whether it gave a row.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            m_store.fail(rc, m_what);
        return false;
    }
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string text(int column) const
    {
        const auto* bytes = sqlite3_column_text(m_stmt, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                     : std::string();
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            m_store.fail(rc, m_what);
    }

    SqliteStore& m_store;
    sqlite3_stmt* m_stmt = nullptr;
    const char* m_what;
};

// A write transaction, rolled back unless committed. IMMEDIATE takes the
// write lock at once, so two collectors on one file wait for each other
// (within the busy timeout) instead of failing halfway.
class SqliteStore::Transaction {
public:
    Transaction(SqliteStore& store, const char* what)
        : m_store(store), m_what(what)
    {
        store.execute("BEGIN IMMEDIATE", what);
    }
    ~Transaction()
    {
        if (!m_done)
            sqlite3_exec(m_store.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit()
    {
        m_store.execute("COMMIT", m_what);
        m_done = true;
    }

private:
    SqliteStore& m_store;
    const char* m_what;
    bool m_done = false;
};

SqliteStore::SqliteStore(const std::string& path)
    : m_path(path)
{
    const int rc = sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = "Хранилище «" + path + "»: не удалось открыть: " + reasonOf(rc) + " ("
            + (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc)) + ")";
        sqlite3_close(m_db);
        throw StoreError(message);
    }
    try {
        sqlite3_extended_result_codes(m_db, 1);
        // SQLite quietly opens a file it may not write read-only; a store
        // that cannot be written is of no use to a collection, so say so now.
        if (sqlite3_db_readonly(m_db, "main") == 1)
            throw StoreError("Хранилище «" + path + "»: не удалось открыть для записи: " + reasonOf(SQLITE_READONLY));
        // Another collector (or a reader) may hold the file for a moment.
        sqlite3_busy_timeout(m_db, 10000);
        // WAL with synchronous=NORMAL: a commit is written to the WAL file
        // before COMMIT returns and sits in the system's buffers, so a
        // process killed at any point (SIGKILL too) keeps every committed
        // period and loses only the transaction in flight. Only a power
        // loss may lose the last commits (never corrupting the file), and
        // those periods are read again by the next run anyway, as it starts
        // from the last stored one; FULL would add a disk flush per period.
        execute("PRAGMA journal_mode=WAL", "не удалось открыть");
        execute("PRAGMA synchronous=NORMAL", "не удалось открыть");
        execute("PRAGMA foreign_keys=ON", "не удалось открыть");
        createSchema();
    } catch (...) {
        sqlite3_close(m_db);
        throw;
    }
}

SqliteStore::~SqliteStore()
{
    sqlite3_close(m_db);
    if (m_runLock >= 0)
        ::close(m_runLock);
}

void SqliteStore::holdForRun()
{
    // A file of its own: SQLite's locks on the store itself are dropped by
    // any close() of it in this process, and it takes them per transaction.
    const std::string path = m_path + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = fd < 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
        throw StoreError("Хранилище «" + m_path + "»: не удалось открыть файл блокировки «" + path + "»"
                         + (error != 0 ? " (" + fileErrorText(error) + ")" : std::string(" (это не обычный файл)")));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw StoreError(storeBusyText(m_path));
    }
    m_runLock = fd;
}

void SqliteStore::fail(int code, const std::string& what) const
{
    throw StoreError("Хранилище «" + m_path + "»: " + what + ": " + reasonOf(code) + " (" + sqlite3_errmsg(m_db) + ")");
}

void SqliteStore::execute(const char* sql, const char* what)
{
    // Statements that give a row (PRAGMA journal_mode) are stepped through.
    Statement statement(*this, sql, what);
    while (statement.step()) {
    }
}

void SqliteStore::createSchema()
{
    const char* what = "не удалось создать таблицы";
    Transaction transaction(*this, what);
    execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", what);
    Statement read(*this, "SELECT max(version) FROM schema_version", what);
    if (read.step() && !read.isNull(0)) {
        const auto version = read.integer(0);
        if (version > kStoreSchemaVersion)
            throw StoreError("Хранилище «" + m_path + "» создано более новой версией программы (версия схемы "
                             + std::to_string(version) + ", эта программа знает версии до "
                             + std::to_string(kStoreSchemaVersion) + "); обновите программу");
        if (version == 1)
            migrateFromVersion1();
        transaction.commit();
        return;
    }
    // The primary keys of readings and messages are the (meter, kind,
    // period) indexes that the incremental reads and the replacing look up.
    execute(R"(CREATE TABLE meters (
        id INTEGER PRIMARY KEY,
        section TEXT NOT NULL UNIQUE,
        port TEXT NOT NULL,
        address INTEGER NOT NULL,
        protocol TEXT NOT NULL,
        device_name TEXT NOT NULL,
        device_number TEXT NOT NULL,
        model TEXT NOT NULL))", what);
    execute(R"(CREATE TABLE columns (
        meter_id INTEGER NOT NULL REFERENCES meters(id),
        kind TEXT NOT NULL,
        position INTEGER NOT NULL,
        caption TEXT NOT NULL,
        unit TEXT NOT NULL,
        PRIMARY KEY (meter_id, kind, position)))", what);
    execute(R"(CREATE TABLE readings (
        meter_id INTEGER NOT NULL REFERENCES meters(id),
        kind TEXT NOT NULL,
        period TEXT NOT NULL,
        position INTEGER NOT NULL,
        caption TEXT NOT NULL,
        number REAL,
        text TEXT NOT NULL,
        PRIMARY KEY (meter_id, kind, period, position)))", what);
    execute(R"(CREATE TABLE messages (
        meter_id INTEGER NOT NULL REFERENCES meters(id),
        kind TEXT NOT NULL,
        period TEXT NOT NULL,
        text TEXT NOT NULL,
        provisional INTEGER NOT NULL DEFAULT 0,
        PRIMARY KEY (meter_id, kind, period)))", what);
    execute(R"(CREATE TABLE clock_checks (
        id INTEGER PRIMARY KEY,
        meter_id INTEGER NOT NULL REFERENCES meters(id),
        pc_time TEXT NOT NULL,
        device_time TEXT NOT NULL,
        difference_seconds REAL NOT NULL))", what);
    execute("CREATE INDEX clock_checks_meter ON clock_checks (meter_id, pc_time)", what);
    execute(R"(CREATE TABLE runs (
        id INTEGER PRIMARY KEY,
        started TEXT NOT NULL,
        ended TEXT))", what);
    execute(R"(CREATE TABLE run_results (
        run_id INTEGER NOT NULL REFERENCES runs(id),
        meter_id INTEGER NOT NULL REFERENCES meters(id),
        periods_read INTEGER NOT NULL,
        messages INTEGER NOT NULL,
        clock_difference_seconds REAL,
        failure TEXT,
        clock_warning TEXT,
        PRIMARY KEY (run_id, meter_id)))", what);
    Statement version(*this, "INSERT INTO schema_version (version) VALUES (?)", what);
    version.bind(1, std::int64_t{kStoreSchemaVersion}).step();
    transaction.commit();
}

// Version 1 kept local times without an offset and knew neither provisional
// periods nor clock warnings. Its archive messages were stored when "ended"
// was judged by the computer's clock, so some may stand for periods the
// device had not ended: they start provisional, and each meter's next run
// asks again for those still in the settling window and makes the others
// final. Runs inside createSchema's transaction, so a store is upgraded
// whole or not at all.
void SqliteStore::migrateFromVersion1()
{
    const char* what = "не удалось обновить таблицы до версии 2";
    const int rc = sqlite3_create_function_v2(m_db, "zoned", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, zonedFunction,
                                              nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, what);
    execute("UPDATE readings SET period = zoned(period)", what);
    execute("UPDATE messages SET period = zoned(period)", what);
    execute("UPDATE clock_checks SET pc_time = zoned(pc_time)", what);
    execute("UPDATE runs SET started = zoned(started), ended = zoned(ended)", what);
    execute("ALTER TABLE messages ADD COLUMN provisional INTEGER NOT NULL DEFAULT 0", what);
    execute("UPDATE messages SET provisional = 1 WHERE kind IN ('hourly', 'daily', 'monthly')", what);
    execute("ALTER TABLE run_results ADD COLUMN clock_warning TEXT", what);
    execute("UPDATE schema_version SET version = 2", what);
    sqlite3_create_function_v2(m_db, "zoned", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::int64_t SqliteStore::upsertMeter(const MeterIdentity& meter)
{
    const std::lock_guard lock(m_mutex);
    Statement statement(*this, R"(INSERT INTO meters (section, port, address, protocol, device_name, device_number, model)
        VALUES (?, ?, ?, ?, ?, ?, ?)
        ON CONFLICT (section) DO UPDATE SET port = excluded.port, address = excluded.address,
            protocol = excluded.protocol,
            device_name = CASE WHEN excluded.device_name = '' THEN meters.device_name ELSE excluded.device_name END,
            device_number = CASE WHEN excluded.device_number = '' THEN meters.device_number ELSE excluded.device_number END,
            model = CASE WHEN excluded.device_name = '' THEN meters.model ELSE excluded.model END
        RETURNING id)", "не удалось записать счётчик");
    statement.bind(1, meter.section).bind(2, meter.port).bind(3, std::int64_t{meter.address}).bind(4, meter.protocol);
    statement.bind(5, meter.deviceName).bind(6, meter.deviceNumber).bind(7, meter.model);
    statement.step();
    const auto id = statement.integer(0);
    while (statement.step()) {
    }
    return id;
}

std::vector<StoreColumn> SqliteStore::readColumns(std::int64_t meterId, ReadKind kind)
{
    Statement statement(*this, "SELECT position, caption, unit FROM columns WHERE meter_id = ? AND kind = ? ORDER BY position",
                        "не удалось прочитать столбцы");
    statement.bind(1, meterId).bind(2, kindName(kind));
    std::vector<StoreColumn> result;
    while (statement.step())
        result.push_back({static_cast<int>(statement.integer(0)), statement.text(1), statement.text(2)});
    return result;
}

std::vector<StoreColumn> SqliteStore::columns(std::int64_t meterId, ReadKind kind)
{
    const std::lock_guard lock(m_mutex);
    return readColumns(meterId, kind);
}

ColumnsChange SqliteStore::setColumns(std::int64_t meterId, ReadKind kind, const std::vector<std::string>& captions)
{
    const std::lock_guard lock(m_mutex);
    const char* what = "не удалось записать столбцы";
    std::vector<StoreColumn> wanted;
    for (std::size_t i = 0; i < captions.size(); ++i)
        wanted.push_back({static_cast<int>(i + 1), captions[i], unitOfCaption(captions[i])});

    Transaction transaction(*this, what);
    const auto stored = readColumns(meterId, kind);
    if (stored == wanted)
        return ColumnsChange::Same;
    Statement remove(*this, "DELETE FROM columns WHERE meter_id = ? AND kind = ?", what);
    remove.bind(1, meterId).bind(2, kindName(kind)).step();
    Statement insert(*this, "INSERT INTO columns (meter_id, kind, position, caption, unit) VALUES (?, ?, ?, ?, ?)", what);
    for (const auto& column : wanted) {
        insert.bind(1, meterId).bind(2, kindName(kind)).bind(3, std::int64_t{column.position});
        insert.bind(4, column.caption).bind(5, column.unit).step();
        insert.reset();
    }
    transaction.commit();
    return stored.empty() ? ColumnsChange::First : ColumnsChange::Changed;
}

std::optional<std::string> SqliteStore::resumePeriod(std::int64_t meterId, ReadKind kind, const std::string& youngFrom)
{
    const std::lock_guard lock(m_mutex);
    const char* what = "не удалось прочитать последний период";
    Transaction transaction(*this, what);
    Statement settle(*this, "UPDATE messages SET provisional = 0 WHERE meter_id = ? AND kind = ? AND provisional = 1 AND period < ?",
                     what);
    settle.bind(1, meterId).bind(2, kindName(kind)).bind(3, youngFrom).step();
    // The texts share one form, and their wall times run as the device's
    // periods do, so the text order is the periods' order. The oldest
    // provisional period ('9999', after every period, when there is none),
    // or the latest when that is earlier; NULL when nothing is stored.
    Statement statement(*this, R"(SELECT min(coalesce(
            (SELECT min(period) FROM messages WHERE meter_id = ?1 AND kind = ?2 AND provisional = 1),
            '9999'), max(period)) FROM (
            SELECT max(period) AS period FROM readings WHERE meter_id = ?1 AND kind = ?2
            UNION ALL SELECT max(period) FROM messages WHERE meter_id = ?1 AND kind = ?2))", what);
    statement.bind(1, meterId).bind(2, kindName(kind));
    std::optional<std::string> result;
    if (statement.step() && !statement.isNull(0))
        result = statement.text(0);
    while (statement.step()) {
    }
    transaction.commit();
    return result;
}

bool SqliteStore::holdsAlready(std::int64_t meterId, const CollectedRow& row)
{
    const char* what = "не удалось прочитать период";
    const std::string_view kind = kindName(row.kind);
    Statement values(*this, "SELECT caption, text FROM readings WHERE meter_id = ? AND kind = ? AND period = ? ORDER BY position",
                     what);
    values.bind(1, meterId).bind(2, kind).bind(3, row.period);
    std::size_t count = 0;
    while (values.step()) {
        if (count >= row.values.size() || values.text(0) != row.values[count].column || values.text(1) != row.values[count].text)
            return false;
        ++count;
    }
    if (count != row.values.size())
        return false;
    Statement message(*this, "SELECT text, provisional FROM messages WHERE meter_id = ? AND kind = ? AND period = ?", what);
    message.bind(1, meterId).bind(2, kind).bind(3, row.period);
    if (!message.step())
        return !row.message && count > 0;
    return row.message && message.text(0) == *row.message && (message.integer(1) != 0) == row.provisional;
}

PeriodWrite SqliteStore::writePeriod(std::int64_t meterId, const CollectedRow& row)
{
    const std::lock_guard lock(m_mutex);
    const char* what = "не удалось записать период";
    const std::string_view kind = kindName(row.kind);
    Transaction transaction(*this, what);
    if (holdsAlready(meterId, row))
        return PeriodWrite::Unchanged;
    for (const char* sql : {"DELETE FROM readings WHERE meter_id = ? AND kind = ? AND period = ?",
                            "DELETE FROM messages WHERE meter_id = ? AND kind = ? AND period = ?"}) {
        Statement remove(*this, sql, what);
        remove.bind(1, meterId).bind(2, kind).bind(3, row.period).step();
    }
    Statement insert(*this, R"(INSERT INTO readings (meter_id, kind, period, position, caption, number, text)
        VALUES (?, ?, ?, ?, ?, ?, ?))", what);
    for (std::size_t i = 0; i < row.values.size(); ++i) {
        const auto& value = row.values[i];
        insert.bind(1, meterId).bind(2, kind).bind(3, row.period).bind(4, static_cast<std::int64_t>(i + 1));
        insert.bind(5, value.column).bind(6, value.number).bind(7, value.text).step();
        insert.reset();
    }
    if (row.message) {
        Statement message(*this, "INSERT INTO messages (meter_id, kind, period, text, provisional) VALUES (?, ?, ?, ?, ?)", what);
        message.bind(1, meterId).bind(2, kind).bind(3, row.period).bind(4, *row.message);
        message.bind(5, std::int64_t{row.provisional ? 1 : 0}).step();
    }
    transaction.commit();
    return PeriodWrite::Stored;
}

void SqliteStore::writeClockCheck(const ClockCheck& check)
{
    const std::lock_guard lock(m_mutex);
    Statement statement(*this, R"(INSERT INTO clock_checks (meter_id, pc_time, device_time, difference_seconds)
        VALUES (?, ?, ?, ?))", "не удалось записать проверку часов");
    statement.bind(1, check.meterId).bind(2, check.pcTime).bind(3, check.deviceTime).bind(4, check.differenceSeconds).step();
}

std::int64_t SqliteStore::beginRun(const std::string& startTime)
{
    const std::lock_guard lock(m_mutex);
    Statement statement(*this, "INSERT INTO runs (started) VALUES (?) RETURNING id", "не удалось записать начало сбора");
    statement.bind(1, startTime).step();
    const auto id = statement.integer(0);
    while (statement.step()) {
    }
    return id;
}

void SqliteStore::endRun(std::int64_t runId, const std::string& endTime, const std::vector<MeterRunResult>& results)
{
    const std::lock_guard lock(m_mutex);
    const char* what = "не удалось записать итоги сбора";
    Transaction transaction(*this, what);
    Statement end(*this, "UPDATE runs SET ended = ? WHERE id = ?", what);
    end.bind(1, endTime).bind(2, runId).step();
    Statement insert(*this, R"(INSERT OR REPLACE INTO run_results
        (run_id, meter_id, periods_read, messages, clock_difference_seconds, failure, clock_warning)
        VALUES (?, ?, ?, ?, ?, ?, ?))", what);
    for (const auto& result : results) {
        insert.bind(1, runId).bind(2, result.meterId).bind(3, std::int64_t{result.periodsRead}).bind(4, std::int64_t{result.messages});
        insert.bind(5, result.clockDifferenceSeconds).bind(6, result.failure).bind(7, result.clockWarning).step();
        insert.reset();
    }
    transaction.commit();
}

}  // namespace orvanic::collect
