#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_dir.h"

namespace orvanic::test {

// A mosquitto MQTT broker on a free loopback port, started for one test and
// stopped (by its process id) when the object goes or by stop(). Nothing it
// holds outlives it: no persistence file.
class MosquittoBroker {
public:
    static constexpr const char* kPath = "/usr/sbin/mosquitto";
    static constexpr const char* kSubPath = "/usr/bin/mosquitto_sub";
    static constexpr const char* kPasswdPath = "/usr/bin/mosquitto_passwd";
    static constexpr const char* kOpensslPath = "/usr/bin/openssl";

    struct Account {
        std::string user;
        std::string password;
    };

    struct Setup {
        // Refuses clients without this user name and password.
        std::optional<Account> account;
        // TLS only, with a certificate for 127.0.0.1 from a CA made for it.
        bool tls = false;
        // And clients must show a certificate from that CA.
        bool requireClientCertificate = false;
    };

    // Whether the broker and its command-line clients are there, for a test
    // to skip without them; with TLS, also openssl to make certificates.
    static bool installed(bool tls = false);

    MosquittoBroker();
    explicit MosquittoBroker(Setup setup);
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    std::uint16_t port() const { return m_port; }
    // The broker goes away, as a broker that is shut down or crashes.
    void stop();

    // mosquitto_sub's arguments that reach this broker (with the account,
    // the CA and the client certificate).
    std::vector<std::string> clientArguments() const;

    // With TLS: the CA that signed the broker's certificate, and a client
    // certificate (for "collector") with its key that it signed too.
    std::filesystem::path caFile() const { return m_dir.path() / "ca.crt"; }
    std::filesystem::path clientCertFile() const { return m_dir.path() / "client.crt"; }
    std::filesystem::path clientKeyFile() const { return m_dir.path() / "client.key"; }

private:
    bool start();
    void makeCertificates() const;

    Setup m_setup;
    TempDir m_dir;
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
};

// A mosquitto_sub following a topic filter on a broker, from the moment the
// broker has confirmed the subscription until the object goes.
class MqttSubscriber {
public:
    MqttSubscriber(const MosquittoBroker& broker, const std::string& topicFilter);
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    // The messages received, "topic payload" each, after waiting until
    // there are at least `count` of them or `limit` has passed, and then a
    // little longer, for any message beyond them (a duplicate) to show.
    std::vector<std::string> messages(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    std::vector<std::string> received() const;

    TempDir m_dir;
    pid_t m_pid = -1;
};

}  // namespace orvanic::test
