/*
 * Runs a loopback TCP server on its own thread that accepts one connection at a time and hands
 * each to the test's script through a Connection. Bytes a script reads are kept per connection
 * under a mutex, so the test thread can read them with received. Any wait of a script also polls
 * an eventfd, which the destructor writes to end the script and stop run before joining the
 * thread. waitForScripts lets the test block until a given number of scripts have returned.
 */
#include "support/tcp_test_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvanic::test {
namespace {

using Clock = std::chrono::steady_clock;

// -1, no limit, for the time point that never comes.
int msUntil(Clock::time_point deadline)
{
    if (deadline == Clock::time_point::max())
        return -1;
    // Rounds up, so 0.3 ms left gives 1 and poll never wakes before the deadline; a deadline
    // already past gives 0, which makes poll return at once.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

std::uint16_t boundPort(int fd)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        throw std::runtime_error("getsockname");
    return ntohs(a.sin_port);
}

}  // namespace

TcpTestServer::Connection::Connection(TcpTestServer& server, int fd, int index)
    : m_server(server)
    , m_fd(fd)
    , m_index(index)
{
}

TcpTestServer::Connection::Wait TcpTestServer::Connection::readSome(Clock::time_point deadline)
{
    if (m_fd < 0)
        return Wait::Closed;
    // The stop eventfd is watched as well, so the destructor can end a script that is waiting
    // here.
    pollfd fds[2] = {{m_server.m_stopFd, POLLIN, 0}, {m_fd, POLLIN, 0}};
    const int r = ::poll(fds, 2, msUntil(deadline));
    // A poll interrupted by a signal reads nothing but returns Ready, so the caller simply waits
    // again.
    if (r < 0 && errno == EINTR)
        return Wait::Ready;
    if (r < 0 || (fds[0].revents & POLLIN))
        return Wait::Closed;
    if (r == 0)
        return Wait::Timeout;
    std::uint8_t chunk[512];
    // Non-blocking, because poll's readiness does not promise that recv has data.
    const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return Wait::Ready;
    // 0 is the peer's orderly close; other errors count as closed too.
    if (n <= 0)
        return Wait::Closed;
    // Taken because the test thread may be reading the same buffer through received.
    const std::lock_guard lock(m_server.m_mutex);
    Bytes& got = m_server.m_received[static_cast<std::size_t>(m_index)];
    got.insert(got.end(), chunk, chunk + n);
    return Wait::Ready;
}

bool TcpTestServer::Connection::readUntil(const std::function<bool(const Bytes&)>& done, Ms limit)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Checked before reading, so a condition already met returns without waiting; on a timeout
        // or a close, the condition is checked once more.
        if (done(received()))
            return true;
        if (readSome(deadline) != Wait::Ready)
            return done(received());
    }
}

Bytes TcpTestServer::Connection::readTotal(std::size_t count, Ms limit)
{
    // Returns whatever arrived, even fewer than count bytes when the limit runs out.
    readUntil([count](const Bytes& got) { return got.size() >= count; }, limit);
    return received();
}

void TcpTestServer::Connection::waitForClose()
{
    while (readSome(Clock::time_point::max()) == Wait::Ready) {
    }
}

bool TcpTestServer::Connection::write(const Bytes& bytes)
{
    if (m_fd < 0)
        return false;
    // MSG_NOSIGNAL makes a peer that has gone return an error rather than raise SIGPIPE; a partial
    // send counts as failure.
    return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

void TcpTestServer::Connection::pause(Ms duration)
{
    // Returns early if the server is being stopped.
    pollfd fd{m_server.m_stopFd, POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(duration.count()));
}

void TcpTestServer::Connection::close(bool reset)
{
    if (m_fd < 0)
        return;
    if (reset) {
        // A zero linger timeout makes close send a reset instead of an orderly close.
        const linger abort{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(m_fd);
    m_fd = -1;
}

TcpTestServer::TcpTestServer(Script script)
    : m_script(std::move(script))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    const sockaddr_in a = loopback(0);
    if (m_listener < 0 || m_stopFd < 0 || ::bind(m_listener, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0
        || ::listen(m_listener, 4) != 0)
        throw std::runtime_error("test server on 127.0.0.1");
    m_port = boundPort(m_listener);
    // The thread starts last, so run sees the socket, the eventfd and the port all set.
    m_thread = std::thread([this] { run(); });
}

TcpTestServer::~TcpTestServer()
{
    const std::uint64_t one = 1;
    // Wakes both run and any script waiting in readSome or pause; join then waits until the script
    // returns.
    [[maybe_unused]] const ssize_t n = ::write(m_stopFd, &one, sizeof one);
    m_thread.join();
    ::close(m_listener);
    ::close(m_stopFd);
}

std::string TcpTestServer::url(std::string_view scheme) const
{
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port);
}

// Scripts run on this thread one after another, so a second client waits in the listen backlog of
// 4 until the first script ends.
void TcpTestServer::run()
{
    for (;;) {
        pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {m_listener, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN)
            return;
        if (!(fds[1].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        int index = 0;
        {
            const std::lock_guard lock(m_mutex);
            // Connections are numbered from 0 in accept order; the buffer is added before the
            // script runs, so accepted already counts this connection.
            index = static_cast<int>(m_received.size());
            m_received.emplace_back();
        }
        Connection connection(*this, fd, index);
        m_script(connection);
        // Closed after the script even if the script did not close it, before the connection
        // counts as ended.
        connection.close();
        {
            const std::lock_guard lock(m_mutex);
            ++m_ended;
        }
        m_scriptEnded.notify_all();
    }
}

bool TcpTestServer::waitForScripts(int connections, Ms limit)
{
    std::unique_lock lock(m_mutex);
    // Counts finished scripts, not open connections.
    return m_scriptEnded.wait_for(lock, limit, [&] { return m_ended >= connections; });
}

int TcpTestServer::accepted() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<int>(m_received.size());
}

Bytes TcpTestServer::received(int index) const
{
    const std::lock_guard lock(m_mutex);
    // An index that has not been accepted yet gives empty bytes.
    return index < static_cast<int>(m_received.size()) ? m_received[static_cast<std::size_t>(index)] : Bytes{};
}

std::uint16_t TcpTestServer::refusingPort()
{
    // Bound and closed again: nothing listens there.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(0);
    // Port 0 lets the system choose a free port, which is read back before the socket is closed.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("bind on 127.0.0.1");
    const std::uint16_t port = boundPort(fd);
    ::close(fd);
    return port;
}

}  // namespace orvanic::test
