#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/line_wake.h"

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace orvanic::collect {

// libpq's objects, each freed by its own call when its owner goes.
struct PqFree {
    void operator()(pg_conn* conn) const;
    void operator()(pg_result* result) const;
    void operator()(pg_cancel* cancel) const;
};
using PqConnHandle = std::unique_ptr<pg_conn, PqFree>;
using PqResultHandle = std::unique_ptr<pg_result, PqFree>;
using PqCancelHandle = std::unique_ptr<pg_cancel, PqFree>;

// A libpq connection whose every wait has an end and listens to a stop. The
// defaults below go before the address, so settings written into it win.
class PostgresConnection {
public:
    // The server's own limit on one statement, and ours on its answer: a
    // server that stops answering (stopped, a network gone quiet) is given
    // up after kAnswerLimit, as keepalives find a dead peer but not a live
    // one that says nothing.
    static constexpr std::chrono::seconds kConnectLimit{10};
    static constexpr std::chrono::seconds kStatementTimeout{60};
    static constexpr std::chrono::seconds kAnswerLimit{90};
    // How long a statement may still take once a stop came: what is asked
    // after a stop (the run's end) is quick on a server that answers.
    static constexpr std::chrono::seconds kStopGrace{2};

    enum class Failure {
        None,     // the result, or libpq's error in the connection
        Stopped,  // a stop cut the wait short
        TimedOut, // no answer within the limit
        Busy,     // the run's lock went with the connection and another run holds it now
    };
    struct Answer {
        PqResultHandle result;
        Failure failure = Failure::None;
    };

    // Connects; throws StoreError naming `where` when it cannot.
    PostgresConnection(const std::string& uri, const std::string& where);
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    // Runs one statement with text parameters (null for SQL NULL). A
    // connection that dropped is made again first (and the run's lock taken
    // again); one given up after a stop is not.
    Answer execute(const char* sql, const std::vector<const char*>& values);

    // The session lock `key` (taken by the caller) is taken again whenever
    // the connection is made again.
    void keepLockOnReconnect(std::int64_t key) { m_lockKey = key; }

    // Neither given up nor broken: a statement may go without connecting.
    bool usable() const;
    pg_conn* raw() const { return m_conn.get(); }
    // Writing 8 bytes to it (from a signal handler too) is a stop.
    int wakeHandle() const { return m_wake.handle(); }

private:
    enum class Waited { Ready, Stopped, TimedOut };
    enum class Connected { Yes, Refused, Stopped, TimedOut };
    Waited waitFor(short events, std::chrono::steady_clock::time_point deadline);
    Connected finishConnecting(bool reset);
    Answer run(const char* sql, const std::vector<const char*>& values);
    void giveUp();

    std::string m_where;
    PqConnHandle m_conn;
    LineWake m_wake;
    bool m_stopSeen = false;
    bool m_needsConnecting = false;  // the connection was given up mid-statement
    std::optional<std::int64_t> m_lockKey;
};

}  // namespace orvanic::collect
