#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace orvanic::test {

// A PostgreSQL server for a test: a fresh cluster in a scratch folder,
// listening on a free loopback port (and a socket in that folder), anyone
// on the machine trusted as the role kUser. PostgreSQL refuses to run as
// root, so under root the server runs as the system user "nobody" (through
// runuser). A server of the test's own is stopped, and its folder removed,
// when the object goes; one kept for a whole CTest run is stopped by the
// run's cleanup.
class PostgresServer {
public:
    static constexpr const char* kBinDir = "/usr/lib/postgresql/15/bin";
    static constexpr const char* kUser = "orvanic";
    // Names the folder of the server the CTest fixture keeps for the run.
    static constexpr const char* kSharedFolderVariable = "ORVANIC_TEST_POSTGRES";

    // Starts a server of its own; never throws. running() says whether it
    // came up, whyNot() why not, for the test to skip with.
    PostgresServer();
    ~PostgresServer();

    // The fixture's server when the test runs under it and the server
    // answers; a server of its own otherwise (a test run by hand). A test
    // on it makes databases of names no other test uses (uniqueDatabaseName)
    // and never freezes it.
    static std::unique_ptr<PostgresServer> sharedOrOwn();
    // The fixture's two ends: a server in `folder` that outlives this
    // process (nothing, or why not), and its stop.
    static std::string startKept(const std::filesystem::path& folder);
    static void stopKept(const std::filesystem::path& folder);
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool running() const { return m_running; }
    const std::string& whyNot() const { return m_whyNot; }
    std::uint16_t port() const { return m_port; }

    // The address of a database on this server, "postgresql://orvanic@127.0.0.1:PORT/NAME".
    std::string address(const std::string& database) const;
    // Makes a new, empty database and gives its address.
    std::string createDatabase(const std::string& name);
    // A database name of this process's own, for a server several test
    // processes share: "PREFIX_PID_N".
    static std::string uniqueDatabaseName(const std::string& prefix);
    // Stops every process of the server with SIGSTOP, as a machine that
    // hangs would, or lets them go on with SIGCONT; the destructor lets them
    // go on before it stops the server.
    void freeze(bool frozen);

    // Runs SQL with psql in a database: rows one a line, fields split by "|".
    ProgramResult psql(const std::string& database, const std::string& sql) const;

private:
    PostgresServer(std::string folder, std::uint16_t port);

    std::unique_ptr<TempDir> m_dir;  // none for the fixture's server
    std::string m_folder;  // owned by the server's user
    std::uint16_t m_port = 0;
    bool m_running = false;
    bool m_frozen = false;
    std::string m_whyNot;
};

}  // namespace orvanic::test
