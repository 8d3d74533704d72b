#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "collect/row_output.h"

struct mosquitto;

namespace orvanic::collect {

struct MqttOptions {
    std::string host;
    std::uint16_t port = 1883;
    std::string user;  // none when empty
    // The password is the file's first line: it never appears on a command
    // line, where other users of the machine could read it.
    std::filesystem::path passwordFile;
    // TLS whenever any of these is given: the broker's certificate checked
    // against the CA file, or the system's CA store without one; a client
    // certificate and its key, both or neither.
    std::filesystem::path caFile;
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
    std::string clientId;  // the library makes one up when empty
    // How long the first row waits for the broker to accept the connection.
    std::chrono::milliseconds connectLimit{10000};
};

struct BrokerAddress {
    std::string host;
    std::uint16_t port = 1883;
};

// A password file is read whole; a password is far shorter.
inline constexpr std::size_t kPasswordFileMaxBytes = 64 * 1024;

// The options' files checked as the connection will use them: the password
// file readable, a regular file, and closed to the group and others (as ssh
// asks of a key); the TLS files regular and readable, a certificate with its
// key. Nothing when they will do, else why not. Reads no more than the files.
std::optional<std::string> checkMqttOptions(const MqttOptions& options);

// A password that would go to a broker on another machine without TLS, in
// the clear on the network: a warning for the user, nothing otherwise (a
// broker on this machine's loopback is not on a network).
std::optional<std::string> clearPasswordWarning(const MqttOptions& options);

// "HOST", "HOST:PORT", "[IPv6]" or "[IPv6]:PORT"; nothing for another form.
std::optional<BrokerAddress> parseBrokerAddress(std::string_view text);

// "orvanic/<meter>/<kind>". The MQTT wildcards and the level separator
// cannot stand inside one level, so "+", "#" and "/" in a meter's name
// become "_".
std::string mqttTopic(const CollectedRow& row);

// Publishes each row's JSON line (see jsonLine) to its topic with QoS 1;
// current data is retained, so a client that subscribes later still gets a
// meter's latest values. A row counts as published once the broker has
// acknowledged it: finish() waits for those acknowledgements.
//
// The connection is started by the constructor and waited for (at most
// connectLimit) by the first write or by waitConnected(). A broker that
// cannot be reached, refuses the connection or goes away fails the output:
// it is not reconnected, as rows handed on in the meantime could then arrive
// twice or out of order; the store keeps them.
class MqttOutput final : public RowOutput {
public:
    explicit MqttOutput(MqttOptions options);
    ~MqttOutput() override;
    MqttOutput(const MqttOutput&) = delete;
    MqttOutput& operator=(const MqttOutput&) = delete;

    // True once the broker has accepted the connection; false when it has
    // failed or did not within `limit` (which then fails the output).
    bool waitConnected(std::chrono::milliseconds limit);

    bool write(const CollectedRow& row) override;
    bool finish(std::chrono::milliseconds limit) override;
    std::optional<std::string> failure() const override;

    // Rows handed on, and rows the broker acknowledged, so far.
    std::size_t written() const;
    std::size_t acknowledged() const;

private:
    enum class State { Connecting, Connected, Failed, Closed };

    static void onConnect(mosquitto*, void* self, int code);
    static void onDisconnect(mosquitto*, void* self, int code);
    static void onPublish(mosquitto*, void* self, int mid);
    void runLoop();
    void fail(const std::string& reason);  // m_mutex held
    void stopLoop();
    std::string unreachable(const std::string& reason) const;

    MqttOptions m_options;
    std::string m_address;  // "host:port" for messages
    struct ClientDestroy {
        void operator()(mosquitto* client) const;
    };
    std::unique_ptr<mosquitto, ClientDestroy> m_client;
    std::thread m_loop;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Connecting;
    bool m_stopLoop = false;
    std::size_t m_written = 0;
    std::size_t m_acknowledged = 0;
    std::optional<std::string> m_failure;
};

}  // namespace orvanic::collect
