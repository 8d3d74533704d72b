/*
 * Starts throwaway PostgreSQL clusters for tests and runs psql against them. startCluster runs
 * initdb and pg_ctl in base/pg, as kServerUser when the test runs as root, and tries up to three
 * ports. A PostgresServer either owns such a cluster in its own TempDir and stops it when
 * destroyed, or is handed a folder and port. sharedOrOwn uses the latter for a cluster that
 * startKept started and whose port it wrote to a file; such a cluster is left running. freeze
 * stops and resumes the postmaster and its children with signals. psql and createDatabase connect
 * through address() as kUser.
 */
#include "support/postgres_server.h"

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <netinet/in.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvanic::test {
namespace {

constexpr const char* kServerUser = "nobody";

// A loopback port nobody listens on just now.
std::uint16_t freePort()
{
    // The socket is closed before returning, so the port may be taken again; the start loop in
    // startCluster copes with that. Returns 0 if no port could be bound.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

std::string bin(const char* program)
{
    return std::string(PostgresServer::kBinDir) + "/" + program;
}

ProgramResult runAsServerUser(std::vector<std::string> args, const std::string& folder)
{
    // As root the command is prefixed, giving {"/usr/sbin/runuser", "-u", "nobody", "--", PROGRAM,
    // ...}.
    if (::geteuid() == 0)
        args.insert(args.begin(), {"/usr/sbin/runuser", "-u", kServerUser, "--"});
    return runProgram(args, folder);
}

void stopCluster(const std::string& folder)
{
    // -m fast ends client sessions instead of waiting for them; -w waits until the server has
    // stopped.
    runAsServerUser({bin("pg_ctl"), "-D", folder + "/data", "-m", "fast", "-w", "stop"}, folder);
}

// Makes a cluster in base/"pg" and starts it: the port it listens on, or 0
// and why not.
std::uint16_t startCluster(const std::filesystem::path& base, std::string& whyNot)
{
    if (!std::filesystem::exists(bin("initdb"))) {
        whyNot = std::string("PostgreSQL is not installed (no ") + bin("initdb") + ")";
        return 0;
    }
    const std::string folder = (base / "pg").string();
    std::filesystem::create_directory(folder);
    if (::geteuid() == 0) {
        const passwd* user = ::getpwnam(kServerUser);
        if (user == nullptr) {
            whyNot = std::string("PostgreSQL refuses root and there is no user ") + kServerUser + " to run it as";
            return 0;
        }
        // The server's user must reach its folder inside ours.
        ::chmod(base.c_str(), 0711);
        if (::chown(folder.c_str(), user->pw_uid, user->pw_gid) != 0) {
            whyNot = "cannot hand the server's folder to " + std::string(kServerUser);
            return 0;
        }
    }
    // No flushing to disk: the cluster lives as long as the test.
    const auto init = runAsServerUser({bin("initdb"), "--no-sync", "-D", folder + "/data", "-U", PostgresServer::kUser,
                                       "--auth=trust", "-E", "UTF8", "--locale=C.UTF-8"},
                                      folder);
    if (init.exitCode != 0) {
        whyNot = "initdb failed: " + init.err;
        return 0;
    }
    // Another program may take the port between our look and the server's
    // start; a few tries with fresh ports get past that.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::uint16_t port = freePort();
        // -k puts the Unix socket in the folder, -w -t 60 waits up to a minute for the start, and
        // listen_addresses limits TCP to loopback.
        const auto started = runAsServerUser({bin("pg_ctl"), "-D", folder + "/data", "-l", folder + "/server.log", "-w", "-t",
                                              "60", "-o",
                                              "-k " + folder + " -p " + std::to_string(port)
                                                  + " -c listen_addresses=127.0.0.1 -c fsync=off",
                                              "start"},
                                             folder);
        if (started.exitCode == 0)
            return port;
        // Only the last attempt's reason is kept, with the server log added to it.
        whyNot = "pg_ctl start failed: " + started.out + started.err + readFile(folder + "/server.log");
    }
    return 0;
}

}  // namespace

PostgresServer::PostgresServer()
    : m_dir(std::make_unique<TempDir>())
{
    // m_folder is set first because it names the same base/pg folder that startCluster fills.
    m_folder = (m_dir->path() / "pg").string();
    m_port = startCluster(m_dir->path(), m_whyNot);
    // A failed start leaves the port 0 and the reason in m_whyNot.
    m_running = m_port != 0;
}

PostgresServer::PostgresServer(std::string folder, std::uint16_t port)
    : m_folder(std::move(folder)), m_port(port), m_running(true)
{
}

PostgresServer::~PostgresServer()
{
    // A stopped process acts on no shutdown signal until it is resumed, so a frozen server is
    // thawed before it is stopped.
    if (m_frozen)
        freeze(false);
    // Only a cluster in this object's own TempDir is stopped; one handed in by folder and port is
    // left running.
    if (m_running && m_dir)
        stopCluster(m_folder);
}

std::unique_ptr<PostgresServer> PostgresServer::sharedOrOwn()
{
    if (const char* shared = std::getenv(kSharedFolderVariable); shared && *shared) {
        const std::filesystem::path base(shared);
        std::ifstream portFile(base / "port");
        std::uint16_t port = 0;
        // A missing file, unreadable text or port 0 falls through to a server of its own.
        if (portFile >> port && port != 0) {
            std::unique_ptr<PostgresServer> server(new PostgresServer((base / "pg").string(), port));
            // SELECT 1 confirms the shared server answers; if it does not, the test starts its own
            // instead.
            if (server->psql("postgres", "SELECT 1").exitCode == 0)
                return server;
        }
    }
    return std::make_unique<PostgresServer>();
}

std::string PostgresServer::startKept(const std::filesystem::path& folder)
{
    // A server left behind by a run that was killed goes first.
    stopKept(folder);
    std::filesystem::create_directories(folder);
    std::string whyNot;
    const std::uint16_t port = startCluster(folder, whyNot);
    if (port == 0)
        return whyNot;
    // Written only after a successful start, so the port file exists only for a running server.
    std::ofstream(folder / "port") << port << '\n';
    return {};
}

void PostgresServer::stopKept(const std::filesystem::path& folder)
{
    // A pid file means a server may still run on the folder, so it is stopped before the folder is
    // removed.
    if (std::filesystem::exists(folder / "pg" / "data" / "postmaster.pid"))
        stopCluster((folder / "pg").string());
    // Only what startKept made: a folder given by mistake keeps the rest.
    std::error_code ignored;
    std::filesystem::remove_all(folder / "pg", ignored);
    std::filesystem::remove(folder / "port", ignored);
    // remove takes only an empty folder, and its error is ignored.
    std::filesystem::remove(folder, ignored);
}

std::string PostgresServer::uniqueDatabaseName(const std::string& prefix)
{
    static std::atomic<int> made = 0;
    // The pid and an atomic counter keep names apart across processes and threads sharing one
    // server: prefix "t" in process 4242 gives t_4242_1, then t_4242_2.
    return prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
}

void PostgresServer::freeze(bool frozen)
{
    std::ifstream pidFile(m_folder + "/data/postmaster.pid");
    pid_t postmaster = 0;
    // Without a readable pid file there is nothing to signal.
    if (!(pidFile >> postmaster) || postmaster <= 0)
        return;
    const int signal = frozen ? SIGSTOP : SIGCONT;
    // The postmaster first, so that it starts no new process meanwhile.
    ::kill(postmaster, signal);
    // Entries without a readable stat line are skipped, and only the postmaster's direct children
    // are signalled.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, the ')' ends it.
        const auto close = line.rfind(')');
        std::istringstream rest(close == std::string::npos ? std::string() : line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        // For "123 (postgres: writer) S 100 ...", the text after ')' gives state S and parent 100.
        if (rest >> state >> parent && parent == postmaster)
            ::kill(std::stoi(entry.path().filename().string()), signal);
    }
    // Recorded so the destructor knows to resume the server before stopping it.
    m_frozen = frozen;
}

std::string PostgresServer::address(const std::string& database) const
{
    return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(m_port) + "/" + database;
}

ProgramResult PostgresServer::psql(const std::string& database, const std::string& sql) const
{
    // -X skips psqlrc, -A -t -F "|" print bare rows with "|" between fields, and ON_ERROR_STOP
    // makes an SQL error a nonzero exit.
    return runProgram({bin("psql"), "-X", "-q", "-A", "-t", "-F", "|", "-v", "ON_ERROR_STOP=1", "-d", address(database), "-c", sql},
                      m_folder);
}

std::string PostgresServer::createDatabase(const std::string& name)
{
    // Quoting keeps the name exactly as given, upper case included.
    const auto result = psql("postgres", "CREATE DATABASE \"" + name + "\"");
    if (result.exitCode != 0)
        throw std::runtime_error("cannot create database " + name + ": " + result.err);
    return address(name);
}

}  // namespace orvanic::test
