#include "support/ser2net_process.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace orvanic::test {
namespace {

using std::chrono::steady_clock;

// Two loopback ports free at this moment. Both sockets are held until both
// are known, so the two differ; another program may still take one before
// ser2net binds it, which start() finds out.
std::pair<std::uint16_t, std::uint16_t> twoFreePorts()
{
    std::uint16_t ports[2] = {};
    int fds[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {
        fds[k] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fds[k] < 0 || ::bind(fds[k], reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(fds[k], reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no free loopback port");
        ports[k] = ntohs(address.sin_port);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    return {ports[0], ports[1]};
}

// The inodes of the sockets listening on 127.0.0.1:port.
std::set<std::string> listeningInodes(std::uint16_t port)
{
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::set<std::string> inodes;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the caption
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (address == local && state == "0A")
            inodes.insert(inode);
    }
    return inodes;
}

// Whether the process holds a socket listening on the port: a port that
// another program took does not count.
bool listensOn(pid_t pid, std::uint16_t port)
{
    const std::set<std::string> inodes = listeningInodes(port);
    if (inodes.empty())
        return false;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (target.starts_with("socket:[") && inodes.contains(target.substr(8, target.size() - 9)))
            return true;
    }
    return false;
}

}  // namespace

bool Ser2netProcess::installed() { return ::access(kPath, X_OK) == 0; }

Ser2netProcess::Ser2netProcess(const std::string& device)
{
    for (int attempt = 0; attempt < 5; ++attempt)
        if (start(device))
            return;
    throw std::runtime_error("ser2net did not start: " + readFile(m_dir.path() / "ser2net.err"));
}

Ser2netProcess::~Ser2netProcess() { stop(); }

std::string Ser2netProcess::tcpName() const { return "tcp://127.0.0.1:" + std::to_string(m_rawPort); }
std::string Ser2netProcess::rfc2217Name() const { return "rfc2217://127.0.0.1:" + std::to_string(m_telnetPort); }

bool Ser2netProcess::start(const std::string& device)
{
    std::tie(m_rawPort, m_telnetPort) = twoFreePorts();
    // "local": a pseudo-terminal has no modem lines to wait for.
    const std::string connector = "serialdev," + device + "," + std::to_string(kSpeed) + "n81,local";
    const auto config = m_dir.write("ser2net.yaml",
                                    "connection: &raw\n"
                                    "  accepter: tcp,127.0.0.1," + std::to_string(m_rawPort) + "\n"
                                    "  connector: " + connector + "\n"
                                    "connection: &telnet\n"
                                    "  accepter: telnet(rfc2217),tcp,127.0.0.1," + std::to_string(m_telnetPort) + "\n"
                                    "  connector: " + connector + "\n");
    const std::string errPath = (m_dir.path() / "ser2net.err").string();
    // In the foreground, logging to stdout rather than syslog; no UUCP lock
    // files, which would be shared with other tests by the device's name.
    std::vector<std::string> args = {kPath, "-n", "-d", "-u", "-c", config.string()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int r = posix_spawn(&m_pid, kPath, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
        m_pid = -1;
        throw std::runtime_error(std::string("cannot start ") + kPath);
    }

    // A port it cannot bind leaves ser2net running without it, only saying
    // so, so wait until it is seen listening on both.
    const auto until = steady_clock::now() + std::chrono::seconds(5);
    while (steady_clock::now() < until) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        if (listensOn(m_pid, m_rawPort) && listensOn(m_pid, m_telnetPort))
            return true;
        if (readFile(errPath).find("Unable to startup network port") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return false;
}

void Ser2netProcess::stop()
{
    if (m_pid <= 0)
        return;
    // It shuts down in an orderly way on SIGTERM, but has been seen to hang
    // there after a failed bind.
    ::kill(m_pid, SIGTERM);
    const auto until = steady_clock::now() + std::chrono::seconds(2);
    while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
        if (steady_clock::now() >= until) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
}

}  // namespace orvanic::test
