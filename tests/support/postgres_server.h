#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace orvanic::test {

// A PostgreSQL server of its own for a test: a fresh cluster in a scratch
// folder, listening on a free loopback port (and a socket in that folder),
// anyone on the machine trusted as the role kUser. PostgreSQL refuses to
// run as root, so under root the server runs as the system user "nobody"
// (through runuser). Stopped, and its folder removed, when the object goes.
class PostgresServer {
public:
    static constexpr const char* kBinDir = "/usr/lib/postgresql/15/bin";
    static constexpr const char* kUser = "orvanic";

    // Starts the server; never throws. running() says whether it came up,
    // whyNot() why not, for the test to skip with.
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool running() const { return m_running; }
    const std::string& whyNot() const { return m_whyNot; }
    std::uint16_t port() const { return m_port; }

    // The address of a database on this server, "postgresql://orvanic@127.0.0.1:PORT/NAME".
    std::string address(const std::string& database) const;
    // Makes a new, empty database and gives its address.
    std::string createDatabase(const std::string& name);
    // Stops every process of the server with SIGSTOP, as a machine that
    // hangs would, or lets them go on with SIGCONT; the destructor lets them
    // go on before it stops the server.
    void freeze(bool frozen);

    // Runs SQL with psql in a database: rows one a line, fields split by "|".
    ProgramResult psql(const std::string& database, const std::string& sql) const;

private:
    bool start();
    ProgramResult runAsServerUser(std::vector<std::string> args) const;

    TempDir m_dir;
    std::string m_folder;  // owned by the server's user
    std::uint16_t m_port = 0;
    bool m_running = false;
    bool m_frozen = false;
    std::string m_whyNot;
};

}  // namespace orvanic::test
