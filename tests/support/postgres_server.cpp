#include "support/postgres_server.h"

#include <arpa/inet.h>
#include <csignal>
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

}  // namespace

PostgresServer::PostgresServer()
{
    m_running = start();
}

PostgresServer::~PostgresServer()
{
    if (m_frozen)
        freeze(false);
    if (m_running)
        runAsServerUser({bin("pg_ctl"), "-D", m_folder + "/data", "-m", "fast", "-w", "stop"});
}

void PostgresServer::freeze(bool frozen)
{
    std::ifstream pidFile(m_folder + "/data/postmaster.pid");
    pid_t postmaster = 0;
    if (!(pidFile >> postmaster) || postmaster <= 0)
        return;
    const int signal = frozen ? SIGSTOP : SIGCONT;
    // The postmaster first, so that it starts no new process meanwhile.
    ::kill(postmaster, signal);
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
        if (rest >> state >> parent && parent == postmaster)
            ::kill(std::stoi(entry.path().filename().string()), signal);
    }
    m_frozen = frozen;
}

ProgramResult PostgresServer::runAsServerUser(std::vector<std::string> args) const
{
    if (::geteuid() == 0)
        args.insert(args.begin(), {"/usr/sbin/runuser", "-u", kServerUser, "--"});
    return runProgram(args, m_folder);
}

bool PostgresServer::start()
{
    if (!std::filesystem::exists(bin("initdb"))) {
        m_whyNot = std::string("PostgreSQL is not installed (no ") + bin("initdb") + ")";
        return false;
    }
    m_folder = (m_dir.path() / "pg").string();
    std::filesystem::create_directory(m_folder);
    if (::geteuid() == 0) {
        const passwd* user = ::getpwnam(kServerUser);
        if (user == nullptr) {
            m_whyNot = std::string("PostgreSQL refuses root and there is no user ") + kServerUser + " to run it as";
            return false;
        }
        // The server's user must reach its folder inside ours.
        ::chmod(m_dir.path().c_str(), 0711);
        if (::chown(m_folder.c_str(), user->pw_uid, user->pw_gid) != 0) {
            m_whyNot = "cannot hand the server's folder to " + std::string(kServerUser);
            return false;
        }
    }
    // No flushing to disk: the cluster lives as long as the test.
    const auto init = runAsServerUser({bin("initdb"), "--no-sync", "-D", m_folder + "/data", "-U", kUser, "--auth=trust",
                                       "-E", "UTF8", "--locale=C.UTF-8"});
    if (init.exitCode != 0) {
        m_whyNot = "initdb failed: " + init.err;
        return false;
    }
    // Another program may take the port between our look and the server's
    // start; a few tries with fresh ports get past that.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort();
        const auto started = runAsServerUser({bin("pg_ctl"), "-D", m_folder + "/data", "-l", m_folder + "/server.log", "-w", "-t",
                                              "60", "-o",
                                              "-k " + m_folder + " -p " + std::to_string(m_port)
                                                  + " -c listen_addresses=127.0.0.1 -c fsync=off",
                                              "start"});
        if (started.exitCode == 0)
            return true;
        m_whyNot = "pg_ctl start failed: " + started.out + started.err + readFile(m_folder + "/server.log");
    }
    return false;
}

std::string PostgresServer::address(const std::string& database) const
{
    return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(m_port) + "/" + database;
}

ProgramResult PostgresServer::psql(const std::string& database, const std::string& sql) const
{
    return runProgram({bin("psql"), "-X", "-q", "-A", "-t", "-F", "|", "-v", "ON_ERROR_STOP=1", "-d", address(database), "-c", sql},
                      m_folder);
}

std::string PostgresServer::createDatabase(const std::string& name)
{
    const auto result = psql("postgres", "CREATE DATABASE \"" + name + "\"");
    if (result.exitCode != 0)
        throw std::runtime_error("cannot create database " + name + ": " + result.err);
    return address(name);
}

}  // namespace orvanic::test
