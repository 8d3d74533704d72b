#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvanic::test {

using Bytes = std::vector<std::uint8_t>;

// A TCP server on 127.0.0.1 for one test, standing in for a serial device
// server: it listens on a port the kernel picks and plays the test's script
// on each connection it accepts, one after the other, on a thread of its
// own. Every wait of a script ends when the server is destroyed, so a test
// that fails half-way never hangs on it.
class TcpTestServer {
public:
    using Ms = std::chrono::milliseconds;

    // One accepted connection, as a script sees it. What it reads is kept
    // for the test (received()).
    class Connection {
    public:
        // Reads until `count` bytes have come in all since the connection
        // was accepted; less when the client closes, or `limit` passes.
        Bytes readTotal(std::size_t count, Ms limit = Ms(3000));
        // Reads until `done` holds for all read since the connection was
        // accepted, the client closes, or `limit` passes; true when it held.
        bool readUntil(const std::function<bool(const Bytes&)>& done, Ms limit = Ms(3000));
        // Waits for the client to close (or the server to stop).
        void waitForClose();
        // Writes the bytes as one send; false when the client has gone.
        bool write(const Bytes& bytes);
        void pause(Ms duration);
        // Ends the connection: a FIN, or with `reset` a RST.
        void close(bool reset = false);
        // All read since the connection was accepted.
        Bytes received() const { return m_server.received(m_index); }
        int index() const { return m_index; }

    private:
        friend class TcpTestServer;
        Connection(TcpTestServer& server, int fd, int index);
        enum class Wait { Ready, Closed, Timeout };
        Wait readSome(std::chrono::steady_clock::time_point deadline);

        TcpTestServer& m_server;
        int m_fd;
        int m_index;
    };

    using Script = std::function<void(Connection&)>;

    explicit TcpTestServer(Script script);
    ~TcpTestServer();
    TcpTestServer(const TcpTestServer&) = delete;
    TcpTestServer& operator=(const TcpTestServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "scheme://127.0.0.1:port"
    std::string url(std::string_view scheme) const;

    // Waits until the scripts of `connections` connections have ended;
    // false when they have not within `limit`.
    bool waitForScripts(int connections, Ms limit = Ms(3000));
    // The connections accepted so far.
    int accepted() const;
    // What the script of connection `index` has read so far.
    Bytes received(int index) const;

    // A port on 127.0.0.1 where nothing listens: the connection is refused.
    static std::uint16_t refusingPort();

private:
    void run();

    Script m_script;
    int m_listener = -1;
    int m_stopFd = -1;  // readable once the server is being destroyed
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_scriptEnded;
    std::vector<Bytes> m_received;  // per connection
    int m_ended = 0;
    std::thread m_thread;
};

}  // namespace orvanic::test
