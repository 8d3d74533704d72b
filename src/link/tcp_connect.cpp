/*
 * Opens a non-blocking TCP connection to a host and port before a deadline, and a wake descriptor
 * can cut any of its waits short. A numeric address is resolved at once. A name is resolved by
 * getaddrinfo on a detached thread that signals its end through an eventfd, so the caller waits in
 * poll instead of blocking. Each resolved address is then tried in turn, and any failure becomes
 * Russian text for the operator.
 */
#include "link/tcp_connect.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace orvanic {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTimedOut = "нет ответа за отведённое время";

// A name lookup runs on a thread of its own, as getaddrinfo() cannot be
// interrupted; a connection attempt given up leaves it to finish alone.
struct Lookup {
    std::string host;
    std::string service;
    addrinfo* result = nullptr;
    int error = 0;
    // Stored with release after error and result are set, so the acquire load in connectTcp sees
    // both once it reads true.
    std::atomic<bool> done = false;
    // run() writes to this eventfd, which makes it readable and lets waitFor watch for the
    // lookup's end beside the wake.
    int doneFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    ~Lookup()
    {
        if (result)
            ::freeaddrinfo(result);
        if (doneFd >= 0)
            ::close(doneFd);
    }

    void run(int flags)
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = flags;
        error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
        done.store(true, std::memory_order_release);
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t r = ::write(doneFd, &one, sizeof one);
    }
};

enum class Waited { Ready, TimedOut, Interrupted };

// The wake is checked before the result, so an interrupt wins even when fd is ready at the same
// moment. A poll cut by a signal is repeated.
Waited waitFor(int fd, short events, Clock::time_point deadline, const LineWake& wake)
{
    for (;;) {
        pollfd fds[2] = {{wake.handle(), POLLIN, 0}, {fd, events, 0}};
        const int r = ::poll(fds, 2, pollTimeoutUntil(deadline));
        if (r < 0 && errno == EINTR)
            continue;
        if (fds[0].revents & POLLIN)
            return Waited::Interrupted;
        if (r > 0)
            return Waited::Ready;
        return Waited::TimedOut;
    }
}

std::string lookupErrorText(int error)
{
    switch (error) {
    case EAI_NONAME:
    case EAI_NODATA:
        return "имя узла не найдено";
    case EAI_AGAIN:
        return "имя узла сейчас не удаётся найти";
    default:
        return ::gai_strerror(error);
    }
}

TcpConnection connectTo(const addrinfo& ai, Clock::time_point deadline, const LineWake& wake)
{
    TcpConnection c;
    const int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
    if (fd < 0) {
        c.reason = socketErrorText(errno);
        return c;
    }
    // A non-blocking connect usually gives EINPROGRESS. The outcome then shows as writability and
    // is read from SO_ERROR.
    int error = ::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
        const Waited w = waitFor(fd, POLLOUT, deadline, wake);
        if (w != Waited::Ready) {
            ::close(fd);
            c.interrupted = w == Waited::Interrupted;
            // An interrupted attempt also carries the time-out text, and callers tell the two
            // apart by interrupted.
            c.reason = kTimedOut;
            return c;
        }
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = errno;
    }
    if (error != 0) {
        ::close(fd);
        c.reason = socketErrorText(error);
        return c;
    }
    c.fd = fd;
    return c;
}

}  // namespace

std::string socketErrorText(int error)
{
    switch (error) {
    case ECONNREFUSED: return "в соединении отказано";
    case ETIMEDOUT: return kTimedOut;
    case EHOSTUNREACH: return "узел недоступен";
    case ENETUNREACH: return "сеть недоступна";
    case ECONNRESET: return "соединение сброшено другой стороной";
    case EPIPE: return "соединение закрыто другой стороной";
    case EADDRNOTAVAIL: return "адрес недоступен";
    case EMFILE:
    case ENFILE: return "программе не хватило открытых файлов (уменьшите --parallel или поднимите предел ulimit -n)";
    default: return std::strerror(error);
    }
}

TcpConnection connectTcp(const std::string& host, std::uint16_t port, Clock::time_point deadline, const LineWake& wake)
{
    // Shared ownership keeps the Lookup alive for a detached thread after a given-up attempt has
    // returned.
    auto lookup = std::make_shared<Lookup>();
    lookup->host = host;
    lookup->service = std::to_string(port);
    TcpConnection c;
    // An address needs no lookup, so it is taken at once; only a name goes
    // to a lookup thread.
    lookup->run(AI_NUMERICHOST | AI_NUMERICSERV);
    if (lookup->error != 0) {
        // A new Lookup is needed because the numeric attempt has already made the first one's
        // eventfd readable.
        lookup = std::make_shared<Lookup>();
        lookup->host = host;
        lookup->service = std::to_string(port);
        std::thread([lookup] { lookup->run(AI_NUMERICSERV | AI_ADDRCONFIG); }).detach();
        const Waited w = waitFor(lookup->doneFd, POLLIN, deadline, wake);
        if (w != Waited::Ready || !lookup->done.load(std::memory_order_acquire)) {
            c.interrupted = w == Waited::Interrupted;
            c.reason = kTimedOut;
            return c;
        }
        if (lookup->error != 0) {
            c.reason = lookupErrorText(lookup->error);
            return c;
        }
    }
    for (const addrinfo* ai = lookup->result; ai != nullptr; ai = ai->ai_next) {
        c = connectTo(*ai, deadline, wake);
        // The loop ends on success, on an interrupt or once the deadline has passed. Otherwise the
        // next address is tried, for example an IPv4 address after a refused IPv6 one, and the
        // last failure's reason is returned.
        if (c.fd >= 0 || c.interrupted || Clock::now() >= deadline)
            return c;
    }
    return c;
}

}  // namespace orvanic
