/*
 * Runs a mosquitto broker and mosquitto_sub as child processes for MQTT tests, each writing its
 * output to a file in its own temporary folder. The broker constructor first makes the password
 * file and, with TLS, a CA and certificates. It then calls start(), which writes a config for a
 * newly picked loopback port, spawns the broker and waits until that process holds the port. Up to
 * five ports are tried. MqttSubscriber builds its command from clientArguments() and waits for the
 * subscription acknowledgement in its output, which messages() then polls. terminate() ends both
 * kinds of process, first with SIGTERM, then with SIGKILL.
 */
#include "support/mosquitto_broker.h"

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/loopback_port.h"
#include "support/run_program.h"

// Passed to posix_spawn so the children inherit the test's environment.
extern char** environ;

namespace orvanic::test {
namespace {

using std::chrono::steady_clock;

constexpr const char* kStdbufPath = "/usr/bin/stdbuf";

// argv points into the strings of args, which is held by value and so lives until posix_spawn has
// returned.
pid_t spawn(std::vector<std::string> args, const std::filesystem::path& output)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // stdout is opened on the output file first; the dup2 after it sends stderr to the same file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a full path; both callers pass one
    // (kPath and kStdbufPath).
    const int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0)
        throw std::runtime_error("cannot start " + args.front());
    return pid;
}

// The pid is taken by reference and reset to -1, so a second call (stop(), then the destructor)
// returns at once.
void terminate(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    const auto until = steady_clock::now() + std::chrono::seconds(2);
    // Polls every 10 ms for up to two seconds. After that comes SIGKILL and a blocking wait, so no
    // zombie is left.
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (steady_clock::now() >= until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
}

}  // namespace

bool MosquittoBroker::installed(bool tls)
{
    // All three mosquitto programs must be executable; openssl is needed only for TLS.
    return ::access(kPath, X_OK) == 0 && ::access(kSubPath, X_OK) == 0 && ::access(kPasswdPath, X_OK) == 0
           && (!tls || ::access(kOpensslPath, X_OK) == 0);
}

MosquittoBroker::MosquittoBroker()
    : MosquittoBroker(Setup{})
{
}

MosquittoBroker::MosquittoBroker(Setup setup)
    : m_setup(std::move(setup))
{
    if (m_setup.account) {
        // -c creates the password file with this one user, and -b takes the password from the
        // command line.
        const auto result = runProgram({kPasswdPath, "-c", "-b", (m_dir.path() / "passwords").string(),
                                        m_setup.account->user, m_setup.account->password},
                                       m_dir.path());
        if (result.exitCode != 0)
            throw std::runtime_error("mosquitto_passwd failed: " + result.err + result.out);
    }
    if (m_setup.tls)
        makeCertificates();
    // Each attempt picks a fresh port, because another program may take the chosen one before the
    // broker binds it.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (start())
            return;
    // spawn truncates the log on each attempt, so it holds only the last attempt's output.
    throw std::runtime_error("mosquitto did not start: " + readFile(m_dir.path() / "mosquitto.log"));
}

MosquittoBroker::~MosquittoBroker() { stop(); }

void MosquittoBroker::stop() { terminate(m_pid); }

bool MosquittoBroker::start()
{
    // The port is released again before mosquitto binds it, hence the check with listensOn below.
    m_port = freeLoopbackPorts(1).front();
    // Started as root it would change to the "mosquitto" user, who cannot
    // read this test's files; as anyone it stays who it is.
    const passwd* self = ::getpwuid(::geteuid());
    std::string config = "listener " + std::to_string(m_port) + " 127.0.0.1\n";
    if (self != nullptr)
        config += "user " + std::string(self->pw_name) + "\n";
    config += "persistence false\n";
    if (m_setup.account)
        config += "allow_anonymous false\npassword_file " + (m_dir.path() / "passwords").string() + "\n";
    else
        config += "allow_anonymous true\n";
    if (m_setup.tls) {
        config += "cafile " + caFile().string() + "\ncertfile " + (m_dir.path() / "server.crt").string()
                  + "\nkeyfile " + (m_dir.path() / "server.key").string() + "\n";
        if (m_setup.requireClientCertificate)
            config += "require_certificate true\n";
    }
    const auto file = m_dir.write("mosquitto.conf", config);
    m_pid = spawn({kPath, "-c", file.string()}, m_dir.path() / "mosquitto.log");

    const auto until = steady_clock::now() + std::chrono::seconds(5);
    while (steady_clock::now() < until) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;  // most likely the port was taken meanwhile
            return false;
        }
        // listensOn checks this very process, so a port that another program took fails here until
        // the time runs out.
        if (listensOn(m_pid, m_port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The broker did not listen within five seconds, so it is stopped and the attempt counts as
    // failed.
    stop();
    return false;
}

std::vector<std::string> MosquittoBroker::clientArguments() const
{
    std::vector<std::string> args = {"-h", "127.0.0.1", "-p", std::to_string(m_port)};
    if (m_setup.account)
        args.insert(args.end(), {"-u", m_setup.account->user, "-P", m_setup.account->password});
    if (m_setup.tls)
        args.insert(args.end(), {"--cafile", caFile().string()});
    if (m_setup.requireClientCertificate)
        args.insert(args.end(), {"--cert", clientCertFile().string(), "--key", clientKeyFile().string()});
    return args;
}

void MosquittoBroker::makeCertificates() const
{
    // openssl runs in the temporary folder, so its relative file names land there; a failure
    // throws with openssl's stderr.
    const auto run = [&](const std::vector<std::string>& args) {
        std::vector<std::string> command = {kOpensslPath};
        command.insert(command.end(), args.begin(), args.end());
        const auto result = runProgram(command, m_dir.path());
        if (result.exitCode != 0)
            throw std::runtime_error("openssl " + args.front() + " failed: " + result.err);
    };
    // Elliptic-curve keys: made in an instant, unlike RSA ones.
    const std::vector<std::string> newKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // Puts the key options right after the subcommand: {"req", "-x509", ...} becomes {"req",
    // "-newkey", "ec", ..., "-nodes", "-x509", ...}; -nodes leaves the keys unencrypted.
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin() + 1, newKey.begin(), newKey.end());
        return args;
    };
    run(with({"req", "-x509", "-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=orvanic test CA"}));
    m_dir.write("server.ext", "subjectAltName=IP:127.0.0.1\n");
    // The server and the client each get a key and a signing request, then a certificate signed by
    // the CA. -CAcreateserial makes the serial file at the first signing.
    for (const std::string name : {"server", "client"}) {
        run(with({"req", "-keyout", name + ".key", "-out", name + ".csr", "-subj",
                  name == "server" ? "/CN=127.0.0.1" : "/CN=collector"}));
        std::vector<std::string> sign = {"x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                                         "-CAcreateserial", "-out", name + ".crt", "-days", "2"};
        if (name == "server")
            sign.insert(sign.end(), {"-extfile", "server.ext"});
        run(sign);
    }
}

MqttSubscriber::MqttSubscriber(const MosquittoBroker& broker, const std::string& topicFilter)
{
    // -d prints the broker's confirmation of the subscription, after which
    // nothing published is missed; -v puts the topic before each message.
    // stdbuf: line by line into the file, rather than when the buffer fills.
    std::vector<std::string> args = {kStdbufPath, "-oL", MosquittoBroker::kSubPath, "-d", "-v", "-t", topicFilter};
    const auto reach = broker.clientArguments();
    args.insert(args.begin() + 3, reach.begin(), reach.end());
    m_pid = spawn(args, m_dir.path() / "out");
    const auto until = steady_clock::now() + std::chrono::seconds(5);
    while (readFile(m_dir.path() / "out").find("SUBACK") == std::string::npos) {
        // If five seconds pass or mosquitto_sub exits before SUBACK appears, its output is kept
        // for the exception and the process is ended.
        if (steady_clock::now() >= until || ::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            const std::string out = readFile(m_dir.path() / "out");
            terminate(m_pid);
            throw std::runtime_error("mosquitto_sub did not subscribe: " + out);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

MqttSubscriber::~MqttSubscriber() { terminate(m_pid); }

std::vector<std::string> MqttSubscriber::received() const
{
    // The debug lines start with "Client " or "Subscribed "; the messages
    // with their topic.
    std::vector<std::string> messages;
    for (const std::string& line : splitLines(readFile(m_dir.path() / "out")))
        if (!line.starts_with("Client ") && !line.starts_with("Subscribed ("))
            messages.push_back(line);
    return messages;
}

std::vector<std::string> MqttSubscriber::messages(std::size_t count, std::chrono::milliseconds limit) const
{
    const auto until = steady_clock::now() + limit;
    std::vector<std::string> messages = received();
    // If one message is asked for and arrives after 100 ms, the loop ends then. The extra 200 ms
    // below still catches anything that follows it.
    while (messages.size() < count && steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        messages = received();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return received();
}

}  // namespace orvanic::test
