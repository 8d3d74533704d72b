/*
 * Keeps meter descriptions, column layouts, readings, archive messages, clock checks and run
 * records in PostgreSQL through one PostgresConnection. Every statement goes through execute,
 * which turns parameters into libpq text values and wraps the result in Result, which clears it.
 * It also throws StoreError, with a message naming the store, for connection failures and server
 * errors. The methods that touch data lock m_mutex, and multi-statement writes run inside a
 * Transaction that rolls back unless committed. The constructor refuses addresses that hold a
 * password, connects, and has createSchema create or upgrade the tables. holdForRun takes a
 * session lock that the connection takes again after any reconnect.
 */
#include "collect/postgres_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <string_view>

#include "collect/periods.h"

namespace orvanic::collect {
namespace {

// Only trailing newlines and spaces are removed; newlines inside the message stay.
std::string trimmedMessage(const char* text)
{
    std::string message = text ? text : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

// What a server's error class means to the user.
std::string reasonOf(const PGresult* result, pg_conn* conn)
{
    // Checked first, so a dropped connection reads as a lost link whatever error the result
    // carries.
    if (PQstatus(conn) == CONNECTION_BAD)
        return "связь с сервером потеряна";
    // SQLSTATE classes: 08 is connection exception, 57 is operator intervention, 42501 is
    // insufficient privilege, 25006 is read-only transaction and 53100 is disk full.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    if (code.starts_with("08"))
        return "связь с сервером потеряна";
    if (code == "42501")
        return "нет прав";
    if (code == "25006")
        return "база доступна только для чтения";
    if (code == "53100")
        return "на сервере нет места на диске";
    if (code.starts_with("57"))
        return "сервер останавливается или прервал запрос";
    return "ошибка базы данных";
}

std::string number(std::int64_t value)
{
    return std::to_string(value);
}

// The shortest text that reads back as the same double, with a point
// whatever the regional format of the process says.
std::string number(double value)
{
    char text[64];
    // to_chars without a format writes the shortest text that reads back to the same value, so 0.1
    // gives "0.1".
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// A timestamp without a zone in the ISO 8601 form the rest of the program reads.
constexpr const char* kIsoFormat = "'YYYY-MM-DD\"T\"HH24:MI:SS'";

// A period kept as an instant, back as the local wall time with its offset,
// the form the SQLite store gives: the same zone gives the same text.
std::string zonedFromEpoch(const std::string& seconds)
{
    // The query casts the epoch to bigint, so the text is whole seconds. stoll throws on anything
    // else.
    return localIsoText(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(std::stoll(seconds))));
}

// Texts as one PostgreSQL array literal; none of them holds a quote or a comma.
std::string arrayLiteral(const std::vector<std::string>& texts)
{
    // For {"a", "b"} this gives {"a","b"} with each element quoted. An empty vector gives "{}".
    std::string literal = "{";
    for (const std::string& text : texts)
        literal += (literal.size() > 1 ? ",\"" : "\"") + text + "\"";
    return literal + "}";
}

// The session lock a run holds on its database; the schema's creation
// takes another one.
constexpr std::int64_t kRunLockKey = 7369824502;

}  // namespace

namespace {

std::string withoutUserPassword(const std::string& uri)
{
    const auto scheme = uri.find("://");
    if (scheme == std::string::npos)
        return uri;
    const auto hostStart = scheme + 3;
    const auto at = uri.find('@', hostStart);
    const auto slash = uri.find('/', hostStart);
    if (at == std::string::npos || (slash != std::string::npos && at > slash))
        return uri;
    const auto colon = uri.find(':', hostStart);
    if (colon == std::string::npos || colon > at)
        return uri;
    return uri.substr(0, colon) + uri.substr(at);
}

std::string withoutPasswordSetting(const std::string& uri)
{
    const auto query = uri.find('?');
    if (query == std::string::npos)
        return uri;
    std::string kept;
    std::size_t start = query + 1;
    // `<=` visits the empty setting after a trailing '&'. Empty settings and password= settings
    // are dropped, and the '?' is dropped too when nothing is kept.
    while (start <= uri.size()) {
        const auto end = std::min(uri.find('&', start), uri.size());
        const std::string setting = uri.substr(start, end - start);
        if (!setting.starts_with("password=") && !setting.empty())
            kept += (kept.empty() ? "" : "&") + setting;
        start = end + 1;
    }
    return uri.substr(0, query) + (kept.empty() ? "" : "?" + kept);
}

}  // namespace

std::string addressWithoutPassword(const std::string& uri)
{
    // Runs on the user:password part first, then on the query settings.
    return withoutPasswordSetting(withoutUserPassword(uri));
}

bool addressHoldsPassword(const std::string& uri)
{
    char* error = nullptr;
    // PQconninfoParse reads both URI and key=value addresses. Its option array ends at an entry
    // with a null keyword.
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
    PQfreemem(error);
    if (!options)
        return false;  // an address libpq cannot read is refused when connecting
    bool holds = false;
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        // Only a non-empty password value counts.
        if (std::string_view(option->keyword) == "password" && option->val && *option->val)
            holds = true;
    }
    PQconninfoFree(options);
    return holds;
}

// A query's result, cleared when it goes.
class PostgresStore::Result {
public:
    // Owns the PGresult. A move leaves the source holding null, so only one Result clears a given
    // result.
    explicit Result(PGresult* result) : m_result(result) {}
    ~Result() { PQclear(m_result); }
    Result(Result&& other) noexcept : m_result(other.m_result) { other.m_result = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result& operator=(Result&&) = delete;

    int rows() const { return PQntuples(m_result); }
    bool isNull(int row, int column) const { return PQgetisnull(m_result, row, column) != 0; }
    std::string text(int row, int column) const { return PQgetvalue(m_result, row, column); }
    // Values arrive as text. stoll throws on an empty text, which is what libpq gives for a NULL.
    std::int64_t integer(int row, int column) const { return std::stoll(text(row, column)); }

private:
    PGresult* m_result;
};

// A transaction, rolled back unless committed.
class PostgresStore::Transaction {
public:
    Transaction(PostgresStore& store, const char* what)
        : m_store(store), m_what(what)
    {
        // If BEGIN throws, no Transaction exists, so no rollback is tried.
        store.execute("BEGIN", {}, what);
    }
    ~Transaction()
    {
        // A connection given up mid-statement is rolled back by the server
        // when it finds the connection closed.
        if (!m_done && m_store.m_connection->usable())
            PQclear(m_store.m_connection->execute("ROLLBACK", {}).result);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit()
    {
        // m_done is set only after COMMIT succeeds. A COMMIT that throws leaves the destructor to
        // try ROLLBACK.
        m_store.execute("COMMIT", {}, m_what);
        m_done = true;
    }

private:
    PostgresStore& m_store;
    const char* m_what;
    bool m_done = false;
};

// m_where is built before the check, so the refusal message never shows the password.
PostgresStore::PostgresStore(const std::string& uri)
    : m_where(addressWithoutPassword(uri))
{
    // A password in the address ends up in shell histories, process lists
    // and messages; libpq reads it from ~/.pgpass instead.
    if (addressHoldsPassword(uri))
        throw StoreError("Хранилище «" + m_where + "»: пароль в адресе не принимается. Уберите его из адреса и запишите в "
                         "~/.pgpass строкой УЗЕЛ:ПОРТ:БАЗА:ПОЛЬЗОВАТЕЛЬ:ПАРОЛЬ (права файла 0600).");
    // createSchema runs before the constructor returns, so every store has its tables up to date
    // before its first use.
    m_connection = std::make_unique<PostgresConnection>(uri, m_where);
    createSchema();
}

PostgresStore::~PostgresStore() = default;

PostgresStore::Result PostgresStore::execute(const char* sql, const Params& params, const char* what)
{
    std::vector<const char*> values;
    for (const auto& param : params)
        values.push_back(param ? param->c_str() : nullptr);
    const PostgresConnection::Answer answer = m_connection->execute(sql, values);
    const std::string failed = "Хранилище «" + m_where + "»: " + what + ": ";
    switch (answer.failure) {
    case PostgresConnection::Failure::Stopped:
        throw StoreError(failed + "прервано остановкой сбора; период, не записанный до конца, будет прочитан при следующем сборе");
    case PostgresConnection::Failure::TimedOut:
        throw StoreError(failed + "сервер не ответил за " + std::to_string(PostgresConnection::kAnswerLimit.count())
                         + " с; следующий запрос подключится заново");
    case PostgresConnection::Failure::Busy:
        throw StoreError(storeBusyText(m_where));
    case PostgresConnection::Failure::None:
        break;
    }
    PGresult* raw = answer.result;
    Result result(raw);
    const auto status = PQresultStatus(raw);
    // A missing result also counts as failed. Its detail then falls back to the connection's own
    // error message.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::string detail = trimmedMessage(raw ? PQresultErrorMessage(raw) : nullptr);
        if (detail.empty())
            detail = trimmedMessage(PQerrorMessage(m_connection->raw()));
        throw StoreError(failed + reasonOf(raw, m_connection->raw()) + " (" + detail + ")");
    }
    return result;
}

void PostgresStore::createSchema()
{
    const char* what = "не удалось создать таблицы";
    Transaction transaction(*this, what);
    // Collectors on several machines may open a new database at once; one
    // creates the tables while the others wait for it here.
    execute("SELECT pg_advisory_xact_lock(7369824501)", {}, what);
    execute("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)", {}, what);
    // max(version) is NULL on an empty table, so a schema_version table just created falls through
    // to creating all the tables.
    const auto read = execute("SELECT max(version) FROM schema_version", {}, what);
    if (read.rows() == 1 && !read.isNull(0, 0)) {
        const auto version = read.integer(0, 0);
        if (version > kStoreSchemaVersion)
            throw StoreError("Хранилище «" + m_where + "» создано более новой версией программы (версия схемы "
                             + std::to_string(version) + ", эта программа знает версии до "
                             + std::to_string(kStoreSchemaVersion) + "); обновите программу");
        // Only version 1 is upgraded. Any version up to kStoreSchemaVersion other than 1 is
        // committed as it is.
        if (version == 1)
            migrateFromVersion1();
        transaction.commit();
        return;
    }
    // The primary keys of readings and messages are the (meter, kind,
    // period) indexes that the incremental reads and the replacing look up.
    execute(R"(CREATE TABLE meters (
        id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
        section text NOT NULL UNIQUE,
        port text NOT NULL,
        address integer NOT NULL,
        protocol text NOT NULL,
        device_name text NOT NULL,
        device_number text NOT NULL,
        model text NOT NULL))", {}, what);
    execute(R"(CREATE TABLE columns (
        meter_id bigint NOT NULL REFERENCES meters(id),
        kind text NOT NULL,
        position integer NOT NULL,
        caption text NOT NULL,
        unit text NOT NULL,
        PRIMARY KEY (meter_id, kind, position)))", {}, what);
    execute(R"(CREATE TABLE readings (
        meter_id bigint NOT NULL REFERENCES meters(id),
        kind text NOT NULL,
        period timestamptz NOT NULL,
        position integer NOT NULL,
        caption text NOT NULL,
        number double precision,
        text text NOT NULL,
        PRIMARY KEY (meter_id, kind, period, position)))", {}, what);
    execute(R"(CREATE TABLE messages (
        meter_id bigint NOT NULL REFERENCES meters(id),
        kind text NOT NULL,
        period timestamptz NOT NULL,
        text text NOT NULL,
        provisional boolean NOT NULL DEFAULT false,
        PRIMARY KEY (meter_id, kind, period)))", {}, what);
    // pc_time is an instant with a zone. device_time is a wall time without one, as the device's
    // clock shows it.
    execute(R"(CREATE TABLE clock_checks (
        id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
        meter_id bigint NOT NULL REFERENCES meters(id),
        pc_time timestamptz NOT NULL,
        device_time timestamp NOT NULL,
        difference_seconds double precision NOT NULL))", {}, what);
    execute("CREATE INDEX clock_checks_meter ON clock_checks (meter_id, pc_time)", {}, what);
    execute(R"(CREATE TABLE runs (
        id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
        started timestamptz NOT NULL,
        ended timestamptz))", {}, what);
    execute(R"(CREATE TABLE run_results (
        run_id bigint NOT NULL REFERENCES runs(id),
        meter_id bigint NOT NULL REFERENCES meters(id),
        periods_read integer NOT NULL,
        messages integer NOT NULL,
        clock_difference_seconds double precision,
        failure text,
        clock_warning text,
        PRIMARY KEY (run_id, meter_id)))", {}, what);
    // The version row is written in the same transaction as the tables, so a schema left
    // half-created has no version row.
    execute("INSERT INTO schema_version (version) VALUES ($1)", {number(std::int64_t{kStoreSchemaVersion})}, what);
    transaction.commit();
}

// Version 1 kept local times as timestamp without a zone and knew neither
// provisional periods nor clock warnings; its archive messages start
// provisional, as the SQLite store's do. Each local time is given the
// offset this machine's time zone had then (see zonedIsoText), through a
// table of the times the store holds. Runs inside createSchema's
// transaction, so a store is upgraded whole or not at all.
void PostgresStore::migrateFromVersion1()
{
    const char* what = "не удалось обновить таблицы до версии 2";
    const std::string format = kIsoFormat;
    // to_char of the zone-less version 1 columns gives wall text. DISTINCT leaves one row for each
    // wall time, whichever table it came from.
    const auto times = execute(("SELECT DISTINCT to_char(t, " + format + ") FROM (SELECT period AS t FROM readings "
                                "UNION SELECT period FROM messages UNION SELECT pc_time FROM clock_checks "
                                "UNION SELECT started FROM runs UNION SELECT ended FROM runs) AS v1 WHERE t IS NOT NULL")
                                   .c_str(),
                               {}, what);
    std::vector<std::string> walls, zoned;
    for (int row = 0; row < times.rows(); ++row) {
        walls.push_back(times.text(row, 0));
        const auto wall = parseWallIso(walls.back());
        // A text that parseWallIso rejects is taken as UTC.
        zoned.push_back(wall ? zonedIsoText(*wall) : walls.back() + "+00:00");
    }
    // ON COMMIT DROP removes the table when createSchema's transaction commits.
    execute("CREATE TEMPORARY TABLE v1_times (wall timestamp PRIMARY KEY, zoned timestamptz NOT NULL) ON COMMIT DROP", {}, what);
    // unnest over two arrays pairs them element by element, so each wall time gets the zoned time
    // computed at the same index.
    execute("INSERT INTO v1_times SELECT * FROM unnest($1::timestamp[], $2::timestamptz[])",
            {arrayLiteral(walls), arrayLiteral(zoned)}, what);
    // The ALTER ... USING clauses below call this function to look up each old value.
    execute("CREATE FUNCTION pg_temp.zoned(timestamp) RETURNS timestamptz LANGUAGE sql STABLE "
            "AS 'SELECT zoned FROM pg_temp.v1_times WHERE wall = $1'",
            {}, what);
    // The order matters. The function is dropped only after the last ALTER that uses it, and the
    // version is raised last.
    for (const char* sql : {"ALTER TABLE readings ALTER COLUMN period TYPE timestamptz USING pg_temp.zoned(period)",
                            "ALTER TABLE messages ALTER COLUMN period TYPE timestamptz USING pg_temp.zoned(period)",
                            "ALTER TABLE clock_checks ALTER COLUMN pc_time TYPE timestamptz USING pg_temp.zoned(pc_time)",
                            "ALTER TABLE runs ALTER COLUMN started TYPE timestamptz USING pg_temp.zoned(started), "
                            "ALTER COLUMN ended TYPE timestamptz USING pg_temp.zoned(ended)",
                            "ALTER TABLE messages ADD COLUMN provisional boolean NOT NULL DEFAULT false",
                            "UPDATE messages SET provisional = true WHERE kind IN ('hourly', 'daily', 'monthly')",
                            "ALTER TABLE run_results ADD COLUMN clock_warning text",
                            "DROP FUNCTION pg_temp.zoned(timestamp)",
                            "UPDATE schema_version SET version = 2"})
        execute(sql, {}, what);
}

std::int64_t PostgresStore::upsertMeter(const MeterIdentity& meter)
{
    const std::lock_guard lock(m_mutex);
    // The conflict key is section, and RETURNING id gives the row's id whether it was inserted or
    // updated. An empty device name keeps the stored name and model, and an empty device number
    // keeps the stored number.
    const auto result = execute(R"(INSERT INTO meters (section, port, address, protocol, device_name, device_number, model)
        VALUES ($1, $2, $3, $4, $5, $6, $7)
        ON CONFLICT (section) DO UPDATE SET port = excluded.port, address = excluded.address,
            protocol = excluded.protocol,
            device_name = CASE WHEN excluded.device_name = '' THEN meters.device_name ELSE excluded.device_name END,
            device_number = CASE WHEN excluded.device_number = '' THEN meters.device_number ELSE excluded.device_number END,
            model = CASE WHEN excluded.device_name = '' THEN meters.model ELSE excluded.model END
        RETURNING id)",
                                {meter.section, meter.port, number(std::int64_t{meter.address}), meter.protocol,
                                 meter.deviceName, meter.deviceNumber, meter.model},
                                "не удалось записать счётчик");
    return result.integer(0, 0);
}

std::vector<StoreColumn> PostgresStore::readColumns(std::int64_t meterId, ReadKind kind)
{
    // Takes no lock of its own: columns and setColumns call it with m_mutex held. Ordering by
    // position lets setColumns compare the result with its wanted list.
    const auto result = execute("SELECT position, caption, unit FROM columns WHERE meter_id = $1 AND kind = $2 ORDER BY position",
                                {number(meterId), std::string(kindName(kind))}, "не удалось прочитать столбцы");
    std::vector<StoreColumn> columns;
    for (int row = 0; row < result.rows(); ++row)
        columns.push_back({static_cast<int>(result.integer(row, 0)), result.text(row, 1), result.text(row, 2)});
    return columns;
}

std::vector<StoreColumn> PostgresStore::columns(std::int64_t meterId, ReadKind kind)
{
    const std::lock_guard lock(m_mutex);
    return readColumns(meterId, kind);
}

ColumnsChange PostgresStore::setColumns(std::int64_t meterId, ReadKind kind, const std::vector<std::string>& captions)
{
    const std::lock_guard lock(m_mutex);
    const char* what = "не удалось записать столбцы";
    std::vector<StoreColumn> wanted;
    for (std::size_t i = 0; i < captions.size(); ++i)
        wanted.push_back({static_cast<int>(i + 1), captions[i], unitOfCaption(captions[i])});

    Transaction transaction(*this, what);
    const std::string id = number(meterId);
    const std::string kindText(kindName(kind));
    // Two collectors of one meter compare and replace one after the other.
    execute("SELECT id FROM meters WHERE id = $1 FOR UPDATE", {id}, what);
    const auto stored = readColumns(meterId, kind);
    if (stored == wanted)
        return ColumnsChange::Same;
    execute("DELETE FROM columns WHERE meter_id = $1 AND kind = $2", {id, kindText}, what);
    for (const auto& column : wanted)
        execute("INSERT INTO columns (meter_id, kind, position, caption, unit) VALUES ($1, $2, $3, $4, $5)",
                {id, kindText, number(std::int64_t{column.position}), column.caption, column.unit}, what);
    transaction.commit();
    // First when the meter had no columns of this kind before.
    return stored.empty() ? ColumnsChange::First : ColumnsChange::Changed;
}

std::optional<std::string> PostgresStore::resumePeriod(std::int64_t meterId, ReadKind kind, const std::string& youngFrom)
{
    const std::lock_guard lock(m_mutex);
    const char* what = "не удалось прочитать последний период";
    const std::string id = number(meterId);
    const std::string kindText(kindName(kind));
    Transaction transaction(*this, what);
    // youngFrom is text that the server reads as a timestamptz. Messages older than it stop being
    // provisional.
    execute("UPDATE messages SET provisional = false WHERE meter_id = $1 AND kind = $2 AND provisional AND period < $3",
            {id, kindText, youngFrom}, what);
    // least and greatest ignore NULL arguments. For example, with the latest reading at 10:00 and
    // a provisional message at 08:00, the result is 08:00. With no rows at all, the result is
    // NULL, and the method returns nullopt.
    const auto result = execute(R"(SELECT extract(epoch FROM least(
            (SELECT min(period) FROM messages WHERE meter_id = $1 AND kind = $2 AND provisional),
            greatest((SELECT max(period) FROM readings WHERE meter_id = $1 AND kind = $2),
                     (SELECT max(period) FROM messages WHERE meter_id = $1 AND kind = $2))))::bigint)",
                                {id, kindText}, what);
    transaction.commit();
    if (result.rows() != 1 || result.isNull(0, 0))
        return std::nullopt;
    return zonedFromEpoch(result.text(0, 0));
}

bool PostgresStore::holdsAlready(const std::string& id, const std::string& kind, const CollectedRow& row)
{
    const char* what = "не удалось прочитать период";
    // Captions and texts are compared in position order; numbers are not compared.
    const auto values = execute("SELECT caption, text FROM readings WHERE meter_id = $1 AND kind = $2 AND period = $3 ORDER BY position",
                                {id, kind, row.period}, what);
    if (static_cast<std::size_t>(values.rows()) != row.values.size())
        return false;
    for (int i = 0; i < values.rows(); ++i) {
        if (values.text(i, 0) != row.values[i].column || values.text(i, 1) != row.values[i].text)
            return false;
    }
    const auto message = execute("SELECT text, provisional FROM messages WHERE meter_id = $1 AND kind = $2 AND period = $3",
                                 {id, kind, row.period}, what);
    if (message.rows() == 0)
        return !row.message && values.rows() > 0;
    // PostgreSQL returns booleans as "t" or "f" in text form.
    return row.message && message.text(0, 0) == *row.message && (message.text(0, 1) == "t") == row.provisional;
}

PeriodWrite PostgresStore::writePeriod(std::int64_t meterId, const CollectedRow& row)
{
    const std::lock_guard lock(m_mutex);
    const char* what = "не удалось записать период";
    const std::string id = number(meterId);
    const std::string kind(kindName(row.kind));
    Transaction transaction(*this, what);
    if (holdsAlready(id, kind, row))
        return PeriodWrite::Unchanged;
    // The whole period is replaced, so values and messages that are no longer present do not
    // linger.
    execute("DELETE FROM readings WHERE meter_id = $1 AND kind = $2 AND period = $3", {id, kind, row.period}, what);
    execute("DELETE FROM messages WHERE meter_id = $1 AND kind = $2 AND period = $3", {id, kind, row.period}, what);
    for (std::size_t i = 0; i < row.values.size(); ++i) {
        const auto& value = row.values[i];
        std::optional<std::string> numberText;
        if (value.number)
            numberText = number(*value.number);
        execute(R"(INSERT INTO readings (meter_id, kind, period, position, caption, number, text)
            VALUES ($1, $2, $3, $4, $5, $6, $7))",
                {id, kind, row.period, number(static_cast<std::int64_t>(i + 1)), value.column, numberText, value.text}, what);
    }
    if (row.message)
        execute("INSERT INTO messages (meter_id, kind, period, text, provisional) VALUES ($1, $2, $3, $4, $5)",
                {id, kind, row.period, *row.message, std::string(row.provisional ? "true" : "false")}, what);
    transaction.commit();
    return PeriodWrite::Stored;
}

void PostgresStore::writeClockCheck(const ClockCheck& check)
{
    const std::lock_guard lock(m_mutex);
    // A single statement, so no Transaction is needed.
    execute("INSERT INTO clock_checks (meter_id, pc_time, device_time, difference_seconds) VALUES ($1, $2, $3, $4)",
            {number(check.meterId), check.pcTime, check.deviceTime, number(check.differenceSeconds)},
            "не удалось записать проверку часов");
}

std::int64_t PostgresStore::beginRun(const std::string& startTime)
{
    const std::lock_guard lock(m_mutex);
    // RETURNING gives the generated id of the new run.
    const auto result = execute("INSERT INTO runs (started) VALUES ($1) RETURNING id", {startTime}, "не удалось записать начало сбора");
    return result.integer(0, 0);
}

void PostgresStore::endRun(std::int64_t runId, const std::string& endTime, const std::vector<MeterRunResult>& results)
{
    const std::lock_guard lock(m_mutex);
    const char* what = "не удалось записать итоги сбора";
    const std::string id = number(runId);
    Transaction transaction(*this, what);
    execute("UPDATE runs SET ended = $1 WHERE id = $2", {endTime, id}, what);
    for (const auto& result : results) {
        std::optional<std::string> difference;
        if (result.clockDifferenceSeconds)
            difference = number(*result.clockDifferenceSeconds);
        // ON CONFLICT makes a repeated endRun for the same run overwrite that meter's row instead
        // of failing.
        execute(R"(INSERT INTO run_results (run_id, meter_id, periods_read, messages, clock_difference_seconds, failure,
                clock_warning)
            VALUES ($1, $2, $3, $4, $5, $6, $7)
            ON CONFLICT (run_id, meter_id) DO UPDATE SET periods_read = excluded.periods_read, messages = excluded.messages,
                clock_difference_seconds = excluded.clock_difference_seconds, failure = excluded.failure,
                clock_warning = excluded.clock_warning)",
                {id, number(result.meterId), number(std::int64_t{result.periodsRead}), number(std::int64_t{result.messages}),
                 difference, result.failure, result.clockWarning},
                what);
    }
    transaction.commit();
}

void PostgresStore::holdForRun()
{
    const std::lock_guard lock(m_mutex);
    // A session lock: it goes with the connection, so a run that dies
    // leaves nothing behind to clear.
    const auto result = execute("SELECT pg_try_advisory_lock($1)", {number(kRunLockKey)}, "не удалось занять хранилище для сбора");
    // pg_try_advisory_lock returns at once. "f" means another session holds the lock.
    if (result.rows() != 1 || result.text(0, 0) != "t")
        throw StoreError(storeBusyText(m_where));
    // Registered only after the lock is held, so a reconnect takes back only a lock this run had.
    m_connection->keepLockOnReconnect(kRunLockKey);
}

}  // namespace orvanic::collect
