/*
 * Runs ser2net as a child process in front of one device, with a YAML config written into a
 * scratch folder that gives three accepters on free loopback ports. The constructor calls start up
 * to five times, each with fresh ports, and throws with ser2net's log if none comes up. start
 * counts as done only when all three ports are seen listening. stop, used on failure and in the
 * destructor, sends SIGTERM, falls back to SIGKILL, and reaps the child.
 */
#include "support/ser2net_process.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/loopback_port.h"

extern char** environ;

namespace orvanic::test {
namespace {

using std::chrono::steady_clock;

}  // namespace

bool Ser2netProcess::installed() { return ::access(kPath, X_OK) == 0; }

Ser2netProcess::Ser2netProcess(const std::string& device)
{
    // Ports are chosen before ser2net binds them, so another process can take one in between;
    // start then returns false and the next attempt picks new ports.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (start(device))
            return;
    throw std::runtime_error("ser2net did not start: " + readFile(m_dir.path() / "ser2net.err"));
}

Ser2netProcess::~Ser2netProcess() { stop(); }

std::string Ser2netProcess::tcpName() const { return "tcp://127.0.0.1:" + std::to_string(m_rawPort); }
std::string Ser2netProcess::rfc2217Name() const { return "rfc2217://127.0.0.1:" + std::to_string(m_telnetPort); }
std::string Ser2netProcess::plainTelnetName() const { return "rfc2217://127.0.0.1:" + std::to_string(m_plainTelnetPort); }

bool Ser2netProcess::start(const std::string& device)
{
    // Three distinct ports, one for each accepter, in the order the config and the name methods
    // use them.
    const auto ports = freeLoopbackPorts(3);
    m_rawPort = ports[0];
    m_telnetPort = ports[1];
    m_plainTelnetPort = ports[2];
    // "local": a pseudo-terminal has no modem lines to wait for.
    const std::string connector = "serialdev," + device + "," + std::to_string(kSpeed) + "n81,local";
    const auto config = m_dir.write("ser2net.yaml",
                                    "connection: &raw\n"
                                    "  accepter: tcp,127.0.0.1," + std::to_string(m_rawPort) + "\n"
                                    "  connector: " + connector + "\n"
                                    "connection: &telnet\n"
                                    "  accepter: telnet(rfc2217),tcp,127.0.0.1," + std::to_string(m_telnetPort) + "\n"
                                    "  connector: " + connector + "\n"
                                    "connection: &plain\n"
                                    "  accepter: telnet,tcp,127.0.0.1," + std::to_string(m_plainTelnetPort) + "\n"
                                    "  connector: " + connector + "\n");
    const std::string errPath = (m_dir.path() / "ser2net.err").string();
    // In the foreground, logging to stdout rather than syslog; no UUCP lock
    // files, which would be shared with other tests by the device's name.
    std::vector<std::string> args = {kPath, "-n", "-d", "-u", "-c", config.string()};
    // The pointers point into args, which must stay alive and unchanged until posix_spawn has run.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // stdout goes to ser2net.err and stderr is duplicated onto it, so the log that the wait loop
    // and the constructor's error read holds all of its output.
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
        // The child has exited and is reaped here, so m_pid is cleared and stop has nothing left
        // to do.
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        if (listensOn(m_pid, m_rawPort) && listensOn(m_pid, m_telnetPort) && listensOn(m_pid, m_plainTelnetPort))
            return true;
        // This message means a bind failed; breaking out stops it at once and lets the constructor
        // retry, rather than waiting out the five seconds.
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
    // waitpid with WNOHANG returns 0 while the child runs; the child's pid, or -1 on error, ends
    // the loop.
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
