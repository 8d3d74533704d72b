/*
 * Carries out the store's operations on an SqlDatabase, writing each statement once and filling in
 * the dialect's types, transaction opening and locks where the databases differ. The constructor
 * creates or upgrades the schema in one transaction before any other call. Every operation after
 * construction takes m_mutex, so calls from several threads run one at a time. Writes of more than
 * one statement run inside a Transaction, which rolls back when a StoreError or an early return
 * leaves it uncommitted. writePeriod first compares what is stored for the period and replaces it
 * only when it differs, and resumePeriod settles old provisional messages before choosing where
 * reading resumes.
 */
#include "collect/sql_store.h"

#include <utility>

namespace orvanic::collect {
namespace {

// The tables of the current schema, with {TYPE} for the dialect's types.
// The primary keys of readings and messages are the (meter, kind, period)
// indexes that the incremental reads and the replacing look up.
constexpr const char* kTables[] = {
    R"(CREATE TABLE meters (
        id {rowId},
        section TEXT NOT NULL UNIQUE,
        port TEXT NOT NULL,
        address INTEGER NOT NULL,
        protocol TEXT NOT NULL,
        device_name TEXT NOT NULL,
        device_number TEXT NOT NULL,
        model TEXT NOT NULL))",
    R"(CREATE TABLE columns (
        meter_id {reference} NOT NULL REFERENCES meters(id),
        kind TEXT NOT NULL,
        position INTEGER NOT NULL,
        caption TEXT NOT NULL,
        unit TEXT NOT NULL,
        PRIMARY KEY (meter_id, kind, position)))",
    R"(CREATE TABLE readings (
        meter_id {reference} NOT NULL REFERENCES meters(id),
        kind TEXT NOT NULL,
        period {zonedTime} NOT NULL,
        position INTEGER NOT NULL,
        caption TEXT NOT NULL,
        number {real},
        text TEXT NOT NULL,
        PRIMARY KEY (meter_id, kind, period, position)))",
    R"(CREATE TABLE messages (
        meter_id {reference} NOT NULL REFERENCES meters(id),
        kind TEXT NOT NULL,
        period {zonedTime} NOT NULL,
        text TEXT NOT NULL,
        provisional {flag},
        PRIMARY KEY (meter_id, kind, period)))",
    R"(CREATE TABLE clock_checks (
        id {rowId},
        meter_id {reference} NOT NULL REFERENCES meters(id),
        pc_time {zonedTime} NOT NULL,
        device_time {wallTime} NOT NULL,
        difference_seconds {real} NOT NULL))",
    "CREATE INDEX clock_checks_meter ON clock_checks (meter_id, pc_time)",
    R"(CREATE TABLE runs (
        id {rowId},
        started {zonedTime} NOT NULL,
        ended {zonedTime}))",
    R"(CREATE TABLE run_results (
        run_id {reference} NOT NULL REFERENCES runs(id),
        meter_id {reference} NOT NULL REFERENCES meters(id),
        periods_read INTEGER NOT NULL,
        messages INTEGER NOT NULL,
        clock_difference_seconds {real},
        failure TEXT,
        clock_warning TEXT,
        PRIMARY KEY (run_id, meter_id)))",
};

// A table's statement in the dialect's types.
std::string inDialect(std::string sql, const SqlDialect& dialect)
{
    // Each placeholder in kTables paired with the dialect's text for that type.
    const std::pair<const char*, const char*> types[] = {
        {"{rowId}", dialect.rowId},         {"{reference}", dialect.reference}, {"{zonedTime}", dialect.zonedTime},
        {"{wallTime}", dialect.wallTime},   {"{real}", dialect.real},           {"{flag}", dialect.flag},
    };
    // Every occurrence of each placeholder is replaced, since one table statement may use the same
    // type several times.
    for (const auto& [name, type] : types) {
        for (auto at = sql.find(name); at != std::string::npos; at = sql.find(name, at))
            sql.replace(at, std::string_view(name).size(), type);
    }
    return sql;
}

// An empty optional becomes SQL NULL, as do the text overload below and the monostate SqlValue.
SqlValue optionalValue(const std::optional<double>& value)
{
    return value ? SqlValue(*value) : SqlValue();
}

SqlValue optionalValue(const std::optional<std::string>& value)
{
    return value ? SqlValue(*value) : SqlValue();
}

}  // namespace

// A write transaction, rolled back unless committed.
class SqlStore::Transaction {
public:
    // If the opening statement throws, the constructor never finishes, so the destructor does not
    // run and no rollback is attempted.
    Transaction(SqlDatabase& db, const char* what)
        : m_db(db), m_what(what)
    {
        db.execute(db.dialect().begin, {}, what);
    }
    // Leaving without commit, by an exception or by an early return such as setColumns' Same or
    // writePeriod's Unchanged, rolls back, which releases any locks taken inside the transaction.
    ~Transaction()
    {
        if (!m_done)
            m_db.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // m_done is set only after COMMIT succeeds, so a failing COMMIT still leads to a rollback in
    // the destructor.
    void commit()
    {
        m_db.execute("COMMIT", {}, m_what);
        m_done = true;
    }

private:
    SqlDatabase& m_db;
    const char* m_what;
    bool m_done = false;
};

SqlStore::SqlStore(std::unique_ptr<SqlDatabase> database)
    : m_db(std::move(database))
{
    // The tables exist once construction succeeds, so the other methods can assume them.
    createSchema();
}

void SqlStore::createSchema()
{
    const char* what = "не удалось создать таблицы";
    const SqlDialect& dialect = m_db->dialect();
    Transaction transaction(*m_db, what);
    // Collectors on several machines may open a new database at once; one
    // creates the tables while the others wait for it here.
    if (*dialect.schemaLock)
        execute(dialect.schemaLock, {}, what);
    execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", {}, what);
    // max() over an empty table still gives one row, holding NULL, so NULL here means a database
    // without tables.
    const auto read = execute("SELECT max(version) FROM schema_version", {}, what);
    if (read.size() == 1 && !read.isNull(0, 0)) {
        const auto version = read.integer(0, 0);
        // A newer schema is refused and the transaction rolls back, leaving the database
        // untouched.
        if (version > kStoreSchemaVersion)
            throw StoreError("Хранилище «" + where() + "» создано более новой версией программы (версия схемы "
                             + std::to_string(version) + ", эта программа знает версии до "
                             + std::to_string(kStoreSchemaVersion) + "); обновите программу");
        // A version 1 store is migrated inside this transaction; a store already at
        // kStoreSchemaVersion commits with nothing changed.
        if (version == 1)
            m_db->migrateFromVersion1();
        transaction.commit();
        return;
    }
    // A fresh database gets every table and the index, then the current version is recorded.
    for (const char* table : kTables)
        execute(inDialect(table, dialect), {}, what);
    execute("INSERT INTO schema_version (version) VALUES ($1)", {std::int64_t{kStoreSchemaVersion}}, what);
    transaction.commit();
}

std::int64_t SqlStore::upsertMeter(const MeterIdentity& meter)
{
    const std::lock_guard lock(m_mutex);
    // Meters are keyed by section. An empty device name or number keeps the stored one, and the
    // model follows the device name. For example, a reconnect that read no device name keeps both
    // the stored name and model. RETURNING id gives the key for an insert and an update alike.
    const auto result = execute(R"(INSERT INTO meters (section, port, address, protocol, device_name, device_number, model)
        VALUES ($1, $2, $3, $4, $5, $6, $7)
        ON CONFLICT (section) DO UPDATE SET port = excluded.port, address = excluded.address,
            protocol = excluded.protocol,
            device_name = CASE WHEN excluded.device_name = '' THEN meters.device_name ELSE excluded.device_name END,
            device_number = CASE WHEN excluded.device_number = '' THEN meters.device_number ELSE excluded.device_number END,
            model = CASE WHEN excluded.device_name = '' THEN meters.model ELSE excluded.model END
        RETURNING id)",
                                {meter.section, meter.port, std::int64_t{meter.address}, meter.protocol, meter.deviceName,
                                 meter.deviceNumber, meter.model},
                                "не удалось записать счётчик");
    return result.integer(0, 0);
}

std::vector<StoreColumn> SqlStore::readColumns(std::int64_t meterId, ReadKind kind)
{
    // Takes no lock itself: columns and setColumns call it with m_mutex already held, and locking
    // that std::mutex again would deadlock.
    const auto rows = execute("SELECT position, caption, unit FROM columns WHERE meter_id = $1 AND kind = $2 ORDER BY position",
                              {meterId, std::string(kindName(kind))}, "не удалось прочитать столбцы");
    std::vector<StoreColumn> result;
    for (std::size_t row = 0; row < rows.size(); ++row)
        result.push_back({static_cast<int>(rows.integer(row, 0)), rows.text(row, 1), rows.text(row, 2)});
    return result;
}

std::vector<StoreColumn> SqlStore::columns(std::int64_t meterId, ReadKind kind)
{
    const std::lock_guard lock(m_mutex);
    return readColumns(meterId, kind);
}

ColumnsChange SqlStore::setColumns(std::int64_t meterId, ReadKind kind, const std::vector<std::string>& captions)
{
    const std::lock_guard lock(m_mutex);
    const char* what = "не удалось записать столбцы";
    std::vector<StoreColumn> wanted;
    for (std::size_t i = 0; i < captions.size(); ++i)
        wanted.push_back({static_cast<int>(i + 1), captions[i], unitOfCaption(captions[i])});

    const std::string kindText(kindName(kind));
    Transaction transaction(*m_db, what);
    // Two collectors of one meter compare and replace one after the other.
    if (const char* meterLock = m_db->dialect().meterLock; *meterLock)
        execute(meterLock, {meterId}, what);
    const auto stored = readColumns(meterId, kind);
    // Returning here rolls back a transaction that wrote nothing.
    if (stored == wanted)
        return ColumnsChange::Same;
    // The old set is deleted whole before the new one is inserted; the result is First when
    // nothing was stored before and Changed otherwise.
    execute("DELETE FROM columns WHERE meter_id = $1 AND kind = $2", {meterId, kindText}, what);
    for (const auto& column : wanted)
        execute("INSERT INTO columns (meter_id, kind, position, caption, unit) VALUES ($1, $2, $3, $4, $5)",
                {meterId, kindText, std::int64_t{column.position}, column.caption, column.unit}, what);
    transaction.commit();
    return stored.empty() ? ColumnsChange::First : ColumnsChange::Changed;
}

std::optional<std::string> SqlStore::resumePeriod(std::int64_t meterId, ReadKind kind, const std::string& youngFrom)
{
    const std::lock_guard lock(m_mutex);
    const char* what = "не удалось прочитать последний период";
    const std::string kindText(kindName(kind));
    Transaction transaction(*m_db, what);
    // Provisional messages for periods before youngFrom become final, so they are no longer a
    // reason to read those periods again.
    execute("UPDATE messages SET provisional = FALSE WHERE meter_id = $1 AND kind = $2 AND provisional AND period < $3",
            {meterId, kindText, youngFrom}, what);
    // The oldest provisional period, or the latest period stored (values or
    // message) when that is earlier; NULL when nothing is stored.
    const auto result = execute("SELECT " + m_db->periodColumn("min(period)") + R"( FROM (
            SELECT min(period) AS period FROM messages WHERE meter_id = $1 AND kind = $2 AND provisional
            UNION ALL SELECT max(period) FROM (
                SELECT max(period) AS period FROM readings WHERE meter_id = $1 AND kind = $2
                UNION ALL SELECT max(period) FROM messages WHERE meter_id = $1 AND kind = $2) AS latest) AS ends)",
                                {meterId, kindText}, what);
    // Committing keeps the flags cleared above.
    transaction.commit();
    // min() ignores NULL parts: with a provisional message at 10:00 and the latest reading at
    // 12:00 it gives 10:00; with no provisional message it gives 12:00; with nothing stored it
    // gives NULL and the result is nullopt.
    if (result.size() != 1 || result.isNull(0, 0))
        return std::nullopt;
    // The database's text for the period is turned back into the store's own form.
    return m_db->periodText(result.text(0, 0));
}

// Runs inside writePeriod's lock and transaction. Captions and texts are compared in position
// order; numbers are not compared.
bool SqlStore::holdsAlready(std::int64_t meterId, const CollectedRow& row)
{
    const char* what = "не удалось прочитать период";
    const std::string kind(kindName(row.kind));
    const auto values = execute("SELECT caption, text FROM readings WHERE meter_id = $1 AND kind = $2 AND period = $3 ORDER BY position",
                                {meterId, kind, row.period}, what);
    if (values.size() != row.values.size())
        return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values.text(i, 0) != row.values[i].column || values.text(i, 1) != row.values[i].text)
            return false;
    }
    const auto message = execute(
        "SELECT text, CASE WHEN provisional THEN 1 ELSE 0 END FROM messages WHERE meter_id = $1 AND kind = $2 AND period = $3",
        {meterId, kind, row.period}, what);
    // Without a stored message, the period matches only when the row has no message and values are
    // stored; a row with neither values nor message therefore never counts as held.
    if (message.size() == 0)
        return !row.message && values.size() > 0;
    // The CASE turns the flag into 1 or 0, so integer() can read it whatever text the dialect
    // gives for a flag.
    return row.message && message.text(0, 0) == *row.message && (message.integer(0, 1) != 0) == row.provisional;
}

PeriodWrite SqlStore::writePeriod(std::int64_t meterId, const CollectedRow& row)
{
    const std::lock_guard lock(m_mutex);
    const char* what = "не удалось записать период";
    const std::string kind(kindName(row.kind));
    Transaction transaction(*m_db, what);
    // Returning Unchanged rolls back a transaction that only read.
    if (holdsAlready(meterId, row))
        return PeriodWrite::Unchanged;
    // Both tables are cleared for the period first, so values or a message missing from the new
    // row do not survive from the old one.
    execute("DELETE FROM readings WHERE meter_id = $1 AND kind = $2 AND period = $3", {meterId, kind, row.period}, what);
    execute("DELETE FROM messages WHERE meter_id = $1 AND kind = $2 AND period = $3", {meterId, kind, row.period}, what);
    for (std::size_t i = 0; i < row.values.size(); ++i) {
        const auto& value = row.values[i];
        // Positions count from 1, matching the columns table.
        execute(R"(INSERT INTO readings (meter_id, kind, period, position, caption, number, text)
            VALUES ($1, $2, $3, $4, $5, $6, $7))",
                {meterId, kind, row.period, static_cast<std::int64_t>(i + 1), value.column, optionalValue(value.number), value.text},
                what);
    }
    if (row.message)
        execute("INSERT INTO messages (meter_id, kind, period, text, provisional) VALUES ($1, $2, $3, $4, $5)",
                {meterId, kind, row.period, *row.message, std::int64_t{row.provisional ? 1 : 0}}, what);
    transaction.commit();
    return PeriodWrite::Stored;
}

void SqlStore::writeClockCheck(const ClockCheck& check)
{
    const std::lock_guard lock(m_mutex);
    // A single statement, so no Transaction is opened.
    execute("INSERT INTO clock_checks (meter_id, pc_time, device_time, difference_seconds) VALUES ($1, $2, $3, $4)",
            {check.meterId, check.pcTime, check.deviceTime, check.differenceSeconds}, "не удалось записать проверку часов");
}

std::int64_t SqlStore::beginRun(const std::string& startTime)
{
    const std::lock_guard lock(m_mutex);
    // The returned id is the runId that endRun later takes.
    return execute("INSERT INTO runs (started) VALUES ($1) RETURNING id", {startTime}, "не удалось записать начало сбора")
        .integer(0, 0);
}

void SqlStore::endRun(std::int64_t runId, const std::string& endTime, const std::vector<MeterRunResult>& results)
{
    const std::lock_guard lock(m_mutex);
    const char* what = "не удалось записать итоги сбора";
    Transaction transaction(*m_db, what);
    // Results are upserted per meter, so ending the same run again replaces each meter's earlier
    // result.
    execute("UPDATE runs SET ended = $1 WHERE id = $2", {endTime, runId}, what);
    for (const auto& result : results) {
        execute(R"(INSERT INTO run_results (run_id, meter_id, periods_read, messages, clock_difference_seconds, failure,
                clock_warning)
            VALUES ($1, $2, $3, $4, $5, $6, $7)
            ON CONFLICT (run_id, meter_id) DO UPDATE SET periods_read = excluded.periods_read, messages = excluded.messages,
                clock_difference_seconds = excluded.clock_difference_seconds, failure = excluded.failure,
                clock_warning = excluded.clock_warning)",
                {runId, result.meterId, std::int64_t{result.periodsRead}, std::int64_t{result.messages},
                 optionalValue(result.clockDifferenceSeconds), optionalValue(result.failure), optionalValue(result.clockWarning)},
                what);
    }
    transaction.commit();
}

void SqlStore::holdForRun()
{
    const std::lock_guard lock(m_mutex);
    // Delegated while m_mutex is held, so no other store call runs on the database at the same
    // time.
    m_db->holdForRun();
}

}  // namespace orvanic::collect
