#include "collect/postgres_connection.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <string_view>
#include <system_error>
#include <thread>

#include "collect/store.h"
#include "link/poll_until.h"

namespace orvanic::collect {
namespace {

using Clock = std::chrono::steady_clock;

std::string oneLineOf(const char* text)
{
    std::string line = text ? text : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

// The server's notices and warnings reach the operator as one line naming
// the store, never as libpq's raw text.
void tellNotice(void* where, const char* message)
{
    std::cerr << "Хранилище «" << *static_cast<const std::string*>(where) << "»: сообщение сервера: " << oneLineOf(message) << '\n';
}

std::string milliseconds(std::chrono::seconds limit)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
}

}  // namespace

void PqFree::operator()(pg_conn* conn) const
{
    PQfinish(conn);
}

void PqFree::operator()(pg_result* result) const
{
    PQclear(result);
}

void PqFree::operator()(pg_cancel* cancel) const
{
    PQfreeCancel(cancel);
}

PostgresConnection::PostgresConnection(const std::string& uri, const std::string& where)
    : m_where(where)
{
    // Keepalives find a server whose machine or network has gone; the user
    // timeout a connection whose sent data is never acknowledged; the
    // statement timeout a statement the server itself cannot finish.
    const std::string options = "-c statement_timeout=" + milliseconds(kStatementTimeout) + " -c client_min_messages=warning";
    const std::string connectSeconds = std::to_string(kConnectLimit.count());
    const char* keys[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
                          "tcp_user_timeout", "options", "application_name", "dbname", "client_encoding", nullptr};
    const char* values[] = {connectSeconds.c_str(), "1", "30", "10", "3", "30000", options.c_str(), "orvanic-cli", uri.c_str(),
                            "UTF8", nullptr};
    m_conn.reset(PQconnectStartParams(keys, values, 1));
    if (!m_conn)
        throw StoreError("Хранилище «" + m_where + "»: недостаточно памяти для подключения");
    PQsetNoticeProcessor(m_conn.get(), tellNotice, &m_where);
    const Connected connected = finishConnecting(false);
    if (connected != Connected::Yes) {
        std::string reason = connected == Connected::Stopped ? "подключение прервано остановкой"
            : connected == Connected::TimedOut ? "сервер не ответил за " + connectSeconds + " с"
                                               : oneLineOf(PQerrorMessage(m_conn.get()));
        throw StoreError("Хранилище «" + m_where + "»: сервер недоступен или отказал в подключении (" + reason + ")");
    }
}

PostgresConnection::Waited PostgresConnection::waitFor(short events, Clock::time_point deadline)
{
    for (;;) {
        const int socket = PQsocket(m_conn.get());
        if (socket < 0)
            return Waited::Ready;  // nothing to wait on: libpq tells what is wrong
        pollfd fds[2] = {{socket, events, 0}, {m_wake.handle(), POLLIN, 0}};
        const nfds_t count = m_stopSeen ? 1 : 2;
        const int r = pollUntil(fds, count, deadline);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return Waited::Ready;
        if (count == 2 && (fds[1].revents & POLLIN)) {
            // A stop: what is in flight may still end, briefly, so that a
            // server that answers keeps the periods read before it.
            m_stopSeen = true;
            deadline = std::min(deadline, Clock::now() + kStopGrace);
            continue;
        }
        if (r == 0)
            return m_stopSeen ? Waited::Stopped : Waited::TimedOut;
        return Waited::Ready;
    }
}

PostgresConnection::Connected PostgresConnection::finishConnecting(bool reset)
{
    const auto deadline = Clock::now() + kConnectLimit;
    // libpq asks to be polled as if it had last said "writing".
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED || PQstatus(m_conn.get()) == CONNECTION_BAD)
            return Connected::Refused;
        const Waited w = waitFor(status == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline);
        if (w == Waited::Stopped)
            return Connected::Stopped;
        if (w == Waited::TimedOut)
            return Connected::TimedOut;
        status = reset ? PQresetPoll(m_conn.get()) : PQconnectPoll(m_conn.get());
    }
    return Connected::Yes;
}

PostgresConnection::Answer PostgresConnection::execute(const char* sql, const std::vector<const char*>& values)
{
    if (m_needsConnecting || PQstatus(m_conn.get()) == CONNECTION_BAD) {
        // After a stop nothing waits for a server that went: the run ends.
        if (m_stopSeen)
            return {nullptr, Failure::Stopped};
        // A server restarted between two periods: connect again rather than
        // fail every period of the rest of the run.
        const Connected connected = PQresetStart(m_conn.get()) ? finishConnecting(true) : Connected::Refused;
        m_needsConnecting = connected != Connected::Yes;
        if (connected == Connected::Stopped)
            return {nullptr, Failure::Stopped};
        if (connected == Connected::TimedOut)
            return {nullptr, Failure::TimedOut};
        if (connected == Connected::Refused)
            return {nullptr, Failure::None};  // libpq's reason is in the connection
        if (m_lockKey) {
            const std::string key = std::to_string(*m_lockKey);
            const Answer locked = run("SELECT pg_try_advisory_lock($1)", {key.c_str()});
            const pg_result* result = locked.result.get();
            const bool held = result && PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1
                && std::string_view(PQgetvalue(result, 0, 0)) == "t";
            if (!held) {
                m_needsConnecting = true;
                return {nullptr, locked.failure == Failure::None ? Failure::Busy : locked.failure};
            }
        }
    }
    return run(sql, values);
}

PostgresConnection::Answer PostgresConnection::run(const char* sql, const std::vector<const char*>& values)
{
    if (!PQsendQueryParams(m_conn.get(), sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0))
        return {nullptr, Failure::None};
    const auto deadline = Clock::now() + (m_stopSeen ? std::chrono::seconds(kStopGrace) : std::chrono::seconds(kAnswerLimit));
    PqResultHandle kept;
    for (;;) {
        while (PQisBusy(m_conn.get())) {
            const Waited w = waitFor(POLLIN, deadline);
            if (w != Waited::Ready) {
                giveUp();
                return {nullptr, w == Waited::Stopped ? Failure::Stopped : Failure::TimedOut};
            }
            if (!PQconsumeInput(m_conn.get()))
                break;  // the connection broke: the next result says so
        }
        PqResultHandle next(PQgetResult(m_conn.get()));
        if (!next)
            break;
        // The first error is the one that tells what went wrong.
        if (!kept || PQresultStatus(kept.get()) != PGRES_FATAL_ERROR)
            kept = std::move(next);
    }
    return {std::move(kept), Failure::None};
}

void PostgresConnection::giveUp()
{
    // The server is asked to drop the statement (it may be waiting on a lock
    // or stopped) from a thread of its own: asking waits for the server's
    // word, which a stopped server never gives. The connection is not used
    // again: its statement may still be running.
    if (PqCancelHandle cancel{PQgetCancel(m_conn.get())}; cancel) {
        try {
            std::thread([cancel = std::move(cancel)] {
                char error[256];
                PQcancel(cancel.get(), error, sizeof error);
            }).detach();
        } catch (const std::system_error&) {
            // No thread to ask from: the server ends the statement itself
            // when it finds the connection closed.
        }
    }
    m_needsConnecting = true;
}

bool PostgresConnection::usable() const
{
    return !m_needsConnecting && PQstatus(m_conn.get()) == CONNECTION_OK;
}

}  // namespace orvanic::collect
