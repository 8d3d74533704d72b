/*
 * Starts orvanic-sim as a child process with the given options, a --record file and an optional
 * scenario file, and reads the address it prints on its first stdout line. requestsHeard counts
 * the lines of the record file. stop sends SIGTERM, waits for the child and keeps its status, so
 * later calls and the destructor return the same status without signalling again.
 */
#include "support/sim_process.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvanic::test {
namespace {

// The first line the simulator prints: where to connect.
std::string readFirstLine(int fd)
{
    std::string line;
    // Reads one byte at a time, so nothing the simulator prints after the newline is taken from
    // the pipe; each byte may wait up to five seconds.
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 5000) <= 0)
            throw std::runtime_error("orvanic-sim printed no address");
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            throw std::runtime_error("orvanic-sim ended before printing its address");
        if (c == '\n')
            return line;
        line.push_back(c);
    }
}

}  // namespace

SimProcess::SimProcess(std::vector<std::string> options, std::string_view scenario)
{
    std::vector<std::string> args = {ORVANIC_SIM_PATH};
    args.insert(args.end(), options.begin(), options.end());
    const auto given = std::find(options.begin(), options.end(), "--record");
    // A --record path passed in the options is used for counting; when the options have no
    // --record, one in the scratch folder is added.
    m_requests = given != options.end() && given + 1 != options.end() ? std::filesystem::path(*(given + 1)) : m_dir.path() / "requests.txt";
    if (given == options.end())
        args.insert(args.end(), {"--record", m_requests.string()});
    if (!scenario.empty()) {
        args.push_back("--scenario");
        args.push_back(m_dir.write("scenario.txt", scenario).string());
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end; the parent closes its own copy, so a read
    // returns end-of-file once the child exits without printing.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int r = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (r != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start orvanic-sim");
    }
    try {
        // On a timeout or an early end the child is killed and reaped before the error is
        // rethrown, so no simulator outlives a failed constructor.
        m_address = readFirstLine(out[0]);
    } catch (...) {
        ::close(out[0]);
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        throw;
    }
    ::close(out[0]);
}

int SimProcess::requestsHeard() const
{
    // No file yet means nothing has been recorded, so the count is 0.
    if (!std::filesystem::exists(m_requests))
        return 0;
    const std::string text = readFile(m_requests);
    // One line per request: two newlines count as two requests.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

int SimProcess::tcpPort() const
{
    const std::size_t colon = m_address.rfind(':');
    if (m_address.find("://") == std::string::npos || colon == std::string::npos)
        throw std::logic_error("orvanic-sim is not on a network port: " + m_address);
    return std::stoi(m_address.substr(colon + 1));
}

int SimProcess::stop()
{
    if (m_pid <= 0)
        return m_status;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    // A child ended by SIGTERM (15) gives 143; an exit with code 0 gives 0.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m_status;
}

SimProcess::~SimProcess() { stop(); }

}  // namespace orvanic::test
