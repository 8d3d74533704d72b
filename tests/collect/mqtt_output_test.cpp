/*
 * Tests the MQTT output, its helpers, and the JSON output when it shares rows with it. Each row is
 * published as its JSON line on a topic made from its meter and kind, with only current data
 * retained. The tests check the password file, the TLS files, the broker address syntax, rows
 * written from several threads and the failures when no broker answers or it goes away. An output
 * is used in one order: construct it, write rows, call finish with a time limit, then read
 * failure() and acknowledged(). Tests that need a running broker skip themselves when mosquitto is
 * not installed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <tuple>

#include "collect/json_output.h"
#include "collect/json_row.h"
#include "collect/mqtt_output.h"
#include "support/loopback_port.h"
#include "support/mosquitto_broker.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace orvanic::collect {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// The skip is a bare if, so it must stand as its own statement at the start of a test body.
#define SKIP_WITHOUT_MOSQUITTO()                                         \
    if (!test::MosquittoBroker::installed())                             \
    GTEST_SKIP() << "mosquitto and mosquitto-clients are not installed"

// Builds a data row with a fixed device number and two values: the first holds a number with empty
// text, the second both a number and its text.
CollectedRow row(const std::string& meter, ReadKind kind, const std::string& period, double energy)
{
    CollectedRow r;
    r.meter = meter;
    r.deviceNumber = "1234";
    r.kind = kind;
    r.period = period;
    r.values = {{"W1 [ГДж]", energy, ""}, {"T1 [°С]", 70.5, "70,5"}};
    return r;
}

// The start of the n-th day from 1 November 2026.
std::string day(int n)
{
    // Calendar arithmetic on sys_days handles month ends: day(31) is 2026-12-01 and day(40) is
    // 2026-12-10.
    const std::chrono::sys_days date = std::chrono::sys_days(std::chrono::year(2026) / 11 / 1) + std::chrono::days(n - 1);
    const std::chrono::year_month_day ymd(date);
    char text[32];
    // The formatted text is 19 characters, well within the buffer.
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT00:00:00", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return text;
}

// Connects to the test broker on loopback, with a five-second limit on the connection.
MqttOptions optionsFor(const test::MosquittoBroker& broker)
{
    MqttOptions options;
    options.host = "127.0.0.1";
    options.port = broker.port();
    options.connectLimit = seconds(5);
    return options;
}

// Formats a row as mosquitto_sub -v prints a message, the topic, a space and the payload, so
// expected rows compare with the subscriber's lines.
std::string message(const CollectedRow& r) { return mqttTopic(r) + " " + jsonLine(r); }

// What a client subscribing now gets of what the broker retained.
std::vector<std::string> retainedMessages(const test::MosquittoBroker& broker)
{
    // Runs mosquitto_sub once with --retained-only and -W 1, so it prints only the retained
    // messages and exits after a second.
    std::vector<std::string> args = {test::MosquittoBroker::kSubPath};
    const auto reach = broker.clientArguments();
    args.insert(args.end(), reach.begin(), reach.end());
    args.insert(args.end(), {"-v", "-t", "orvanic/#", "--retained-only", "-W", "1"});
    test::TempDir dir;
    return test::splitLines(test::runProgram(args, dir.path()).out);
}

// A password goes in the clear only over a network without TLS: told then,
// and only then.
TEST(MqttAddress, APasswordInTheClearOnANetworkIsWarnedOf)
{
    struct Case {
        const char* host;
        bool password;
        bool tls;
        bool warned;
    };
    // Loopback hosts, including the upper-case LOCALHOST and ::1, are never warned of, and neither
    // is TLS or a setup with no password; any other host with a password and no TLS is.
    const Case cases[] = {
        {"broker.example", true, false, true},  {"192.168.1.5", true, false, true}, {"broker.example", true, true, false},
        {"broker.example", false, false, false}, {"127.0.0.1", true, false, false}, {"LOCALHOST", true, false, false},
        {"::1", true, false, false},
    };
    for (const Case& c : cases) {
        MqttOptions options;
        options.host = c.host;
        options.user = "collector";
        if (c.password)
            options.passwordFile = "/etc/orvanic/mqtt-password";
        if (c.tls)
            options.caFile = "/etc/ssl/certs/ca.pem";
        // When a warning is given, it must name the host it concerns.
        const auto warning = clearPasswordWarning(options);
        EXPECT_EQ(warning.has_value(), c.warned) << c.host << (c.tls ? " with TLS" : "");
        if (warning) {
            EXPECT_NE(warning->find(c.host), std::string::npos) << *warning;
        }
    }
}

// parseBrokerAddress takes host or host:port, with port 1883 when none is given; an IPv6 host
// needs brackets, and the port must lie from 1 to 65535 with nothing after it.
TEST(MqttAddress, HostAndPort)
{
    struct Case {
        std::string text;
        std::optional<std::pair<std::string, int>> address;
    };
    const std::vector<Case> cases = {
        {"localhost", std::pair{"localhost", 1883}},
        {"broker.example:8883", std::pair{"broker.example", 8883}},
        {"[::1]", std::pair{"::1", 1883}},
        {"[::1]:1884", std::pair{"::1", 1884}},
        {"", std::nullopt},
        {":1883", std::nullopt},
        {"host:", std::nullopt},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:12x", std::nullopt},
        {"::1", std::nullopt},
        {"[::1", std::nullopt},
        {"[::1]x", std::nullopt},
    };
    // The presence of a result is asserted before its fields are read, so a wrong case stops here.
    for (const Case& c : cases) {
        const auto parsed = parseBrokerAddress(c.text);
        ASSERT_EQ(parsed.has_value(), c.address.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->host, c.address->first) << c.text;
            EXPECT_EQ(parsed->port, c.address->second) << c.text;
        }
    }
}

// Every row arrives once, as its JSON line on its meter's and kind's topic;
// only the current data stays on the broker for a client that comes later.
TEST(MqttOutput, PublishesEveryRowOnceAndRetainsCurrentData)
{
    // The broker tests need mosquitto and its clients and skip without them.
    SKIP_WITHOUT_MOSQUITTO();
    test::MosquittoBroker broker;
    // The subscriber is started before anything is published, so it sees every message.
    test::MqttSubscriber subscriber(broker, "orvanic/#");

    // A message row carries no values, only the text from the device.
    CollectedRow noData;
    noData.meter = "котельная 1";
    noData.deviceNumber = "77";
    noData.kind = ReadKind::Hourly;
    noData.period = "2026-11-02T13:00:00";
    noData.message = "02.11.26 13:00 - данные отсутствуют";
    // "a/b+c#" holds the characters that MQTT gives meaning to in topics; the 40 daily rows cross
    // a month end.
    std::vector<CollectedRow> rows = {noData, row("котельная 1", ReadKind::Current, "2026-11-03T10:15:07", 500.25),
                                      row("a/b+c#", ReadKind::Monthly, "2026-10-01T00:00:00", 1)};
    for (int d = 1; d <= 40; ++d)
        rows.push_back(row("boiler-house-3", ReadKind::Daily, day(d), d));

    MqttOutput output(optionsFor(broker));
    for (const CollectedRow& r : rows)
        ASSERT_TRUE(output.write(r)) << output.failure().value_or("");
    // finish waits up to the limit for the broker to confirm every row; acknowledged() equal to
    // the row count shows that every publish was confirmed.
    EXPECT_TRUE(output.finish(seconds(5))) << output.failure().value_or("");
    EXPECT_EQ(output.failure(), std::nullopt);
    EXPECT_EQ(output.acknowledged(), rows.size());

    std::vector<std::string> expected;
    for (const CollectedRow& r : rows)
        expected.push_back(message(r));
    // Each of "/", "+" and "#" in a meter name becomes "_", so the name stays one topic level and
    // holds no wildcard.
    EXPECT_EQ(mqttTopic(rows[2]), "orvanic/a_b_c_/monthly");
    // Spaces and Cyrillic letters stay as they are in the topic.
    EXPECT_EQ(mqttTopic(rows[1]), "orvanic/котельная 1/current");
    // The subscriber waits for that many messages, and they must come in the order they were
    // written.
    EXPECT_EQ(subscriber.messages(rows.size()), expected);

    // A client that comes afterwards gets the current data, and only that.
    EXPECT_EQ(retainedMessages(broker), std::vector<std::string>{message(rows[1])});
}

// With an account on the broker: the password comes from the first line of
// a file; a wrong one, or none, is refused and said so.
TEST(MqttOutput, UserAndPasswordFromAFile)
{
    // The broker here accepts only one user with one password.
    SKIP_WITHOUT_MOSQUITTO();
    test::MosquittoBroker broker({.account = test::MosquittoBroker::Account{"collector", "s3cret pass"}});
    test::MqttSubscriber subscriber(broker, "orvanic/#");
    test::TempDir dir;
    struct Case {
        std::string user;
        std::string passwordFileText;  // no file when empty
        std::optional<std::string> failure;
    };
    const std::string refused = "Брокер MQTT 127.0.0.1:" + std::to_string(broker.port()) + " отказал в соединении: ";
    // Only the first line of the file counts, with CRLF or a missing line end both accepted. A
    // wrong password and no user at all are refused by the broker, and each says why.
    const std::vector<Case> cases = {
        {"collector", "s3cret pass\n", std::nullopt},
        {"collector", "s3cret pass\r\nsecond line\n", std::nullopt},
        {"collector", "s3cret pass", std::nullopt},
        {"collector", "wrong\n", refused + "нет разрешения для пользователя «collector» (неверный пароль?)"},
        {"", "", refused + "нет разрешения на соединение без имени пользователя"},
    };
    std::vector<std::string> expected;
    // Each case gets a fresh output and its own meter name, so the messages that arrive can be
    // told apart.
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(k);
        MqttOptions options = optionsFor(broker);
        options.user = c.user;
        if (!c.passwordFileText.empty()) {
            options.passwordFile = dir.write("password" + std::to_string(k), c.passwordFileText);
            // Owner-only read rights let the file pass the permission check below.
            std::filesystem::permissions(options.passwordFile, std::filesystem::perms::owner_read);
        }
        MqttOutput output(options);
        const CollectedRow r = row("m" + std::to_string(k), ReadKind::Daily, "2026-11-01T00:00:00", 1);
        // A refused connection must fail both write and finish, and failure() must give the exact
        // reason.
        EXPECT_EQ(output.write(r), !c.failure);
        EXPECT_EQ(output.finish(seconds(5)), !c.failure);
        EXPECT_EQ(output.failure(), c.failure);
        if (!c.failure)
            expected.push_back(message(r));
    }
    // Only the cases that were let in may have published anything.
    EXPECT_EQ(subscriber.messages(expected.size()), expected);

    // Refused before reaching the broker: a file open to others, as ssh
    // refuses a key, and a FIFO that would hold the read for good.
    const auto missing = dir.path() / "missing";
    const auto shared = dir.write("shared", "s3cret pass\n");
    // Read rights for the group give rights 0440, which the message below must show.
    std::filesystem::permissions(shared, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each case is refused locally: a missing file, a password with no user, a file others can
    // read, and a FIFO.
    const std::vector<std::tuple<std::string, std::filesystem::path, std::string>> refusals = {
        {"collector", missing, "Не удалось прочитать файл пароля MQTT «" + missing.string() + "»: нет такого файла или папки"},
        {"", dir.write("password", "s3cret pass\n"), "Для пароля MQTT нужно и имя пользователя"},
        {"collector", shared, "Пароль не используется: файл пароля MQTT «" + shared.string()
                                  + "» доступен не только владельцу (права 0440). Закройте его для других: chmod 600 "
                                  + shared.string()},
        {"collector", fifo, "Не удалось прочитать файл пароля MQTT «" + fifo.string()
                                + "»: это не обычный файл (канал или устройство)"},
    };
    // write fails at once here, with the exact message as failure().
    for (const auto& [user, file, failure] : refusals) {
        MqttOptions options = optionsFor(broker);
        options.user = user;
        options.passwordFile = file;
        MqttOutput output(options);
        EXPECT_FALSE(output.write(row("m", ReadKind::Daily, day(1), 1)));
        EXPECT_EQ(output.failure(), failure);
    }
}

// TLS: the broker's certificate is checked against the CA given, and a
// client certificate is shown where the broker asks for one.
TEST(MqttOutput, Tls)
{
    // installed(true) also needs openssl, which the TLS broker uses for its certificates.
    if (!test::MosquittoBroker::installed(true))
        GTEST_SKIP() << "mosquitto, mosquitto-clients and openssl are needed";
    // Each round runs against a broker that asks for a client certificate and against one that
    // does not.
    for (const bool clientCertificate : {false, true}) {
        SCOPED_TRACE(clientCertificate ? "with a client certificate" : "server certificate only");
        test::MosquittoBroker broker({.account = std::nullopt, .tls = true, .requireClientCertificate = clientCertificate});
        test::MqttSubscriber subscriber(broker, "orvanic/#");
        const std::string unreachable = "Брокер MQTT 127.0.0.1:" + std::to_string(broker.port()) + " недоступен: ";
        struct Case {
            std::filesystem::path ca, cert, key;
            std::optional<std::string> failure;
        };
        // The second case gives the client certificate as the CA, which did not sign the broker's.
        // The third case leaves out the client certificate, which fails only where the broker asks
        // for one.
        std::vector<Case> cases = {
            {broker.caFile(), broker.clientCertFile(), broker.clientKeyFile(), std::nullopt},
            // Not the CA that signed the broker's certificate.
            {broker.clientCertFile(), broker.clientCertFile(), broker.clientKeyFile(), unreachable},
            {broker.caFile(), "", "", clientCertificate ? std::optional(unreachable) : std::nullopt},
        };
        std::vector<std::string> expected;
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const Case& c = cases[k];
            SCOPED_TRACE(k);
            MqttOptions options = optionsFor(broker);
            options.caFile = c.ca;
            options.certFile = c.cert;
            options.keyFile = c.key;
            MqttOutput output(options);
            const CollectedRow r = row("m" + std::to_string(k), ReadKind::Daily, day(1), 1);
            EXPECT_EQ(output.write(r), !c.failure) << output.failure().value_or("");
            EXPECT_EQ(output.finish(seconds(5)), !c.failure);
            // Only the prefix is compared, since the rest is the detail of the TLS failure.
            if (c.failure)
                EXPECT_TRUE(output.failure().value_or("").starts_with(*c.failure)) << output.failure().value_or("");
            else
                expected.push_back(message(r));
        }
        EXPECT_EQ(subscriber.messages(expected.size()), expected);

        // A client certificate alone still means TLS, checked against the
        // system's CAs: a plain broker gets nothing, and neither does this one,
        // whose CA the system does not know.
        test::MosquittoBroker plain;
        test::MqttSubscriber plainSubscriber(plain, "orvanic/#");
        for (const test::MosquittoBroker* target : {&plain, &broker}) {
            MqttOptions options = optionsFor(*target);
            options.certFile = broker.clientCertFile();
            options.keyFile = broker.clientKeyFile();
            MqttOutput output(options);
            EXPECT_FALSE(output.write(row("m", ReadKind::Daily, day(2), 1)));
            EXPECT_FALSE(output.finish(seconds(5)));
            EXPECT_TRUE(output.failure().value_or("").starts_with("Брокер MQTT 127.0.0.1:" + std::to_string(target->port())
                                                                  + " недоступен: "))
                << output.failure().value_or("");
        }
        // Waiting 300 ms for a single message and getting none shows the plain broker received
        // nothing.
        EXPECT_EQ(plainSubscriber.messages(1, std::chrono::milliseconds(300)), std::vector<std::string>{});
    }

    // Each file problem is caught by checkMqttOptions before any connection, and the output later
    // gives the same text as its failure.
    struct Refusal {
        std::filesystem::path ca, cert, key;
        std::string failure;
    };
    const test::TempDir dir;
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The empty certificate file pairs with a FIFO key in one case and with no key in another, so
    // each case isolates a single fault.
    const auto cert = dir.write("client.crt", "");
    const Refusal refusals[] = {
        {"/nonexistent/ca.crt", "", "",
         "Не удалось прочитать файл сертификатов CA для MQTT «/nonexistent/ca.crt»: нет такого файла или папки"},
        {fifo, "", "", "Не удалось прочитать файл сертификатов CA для MQTT «" + fifo.string() + "»: это не обычный файл (канал или устройство)"},
        {"", cert, fifo, "Не удалось прочитать файл ключа клиента для MQTT «" + fifo.string() + "»: это не обычный файл (канал или устройство)"},
        {"", cert, "", "Для TLS MQTT сертификат клиента и его ключ указываются вместе: --mqtt-cert и --mqtt-key"},
    };
    // Only the host is set here, so the refusals come from the TLS files alone.
    for (const Refusal& r : refusals) {
        MqttOptions options;
        options.host = "127.0.0.1";
        options.caFile = r.ca;
        options.certFile = r.cert;
        options.keyFile = r.key;
        EXPECT_EQ(checkMqttOptions(options), r.failure);
        MqttOutput output(options);
        EXPECT_FALSE(output.write(row("m", ReadKind::Daily, day(1), 1)));
        EXPECT_EQ(output.failure(), r.failure);
    }
}

// The collector reads meters on different ports in threads of their own:
// rows handed to both outputs at once from several threads all arrive, whole.
TEST(RowOutputs, RowsFromSeveralThreadsAtOnce)
{
    // Rows go to both outputs through the RowOutput interface, so the same writes hit both under
    // load from several threads.
    SKIP_WITHOUT_MOSQUITTO();
    test::MosquittoBroker broker;
    test::MqttSubscriber subscriber(broker, "orvanic/#");
    test::TempDir dir;
    JsonOutput json(dir.path() / "rows.jsonl");
    MqttOutput mqtt(optionsFor(broker));
    const std::vector<RowOutput*> outputs = {&json, &mqtt};

    // Four threads of 30 rows give 120 rows for each output.
    constexpr int kThreads = 4, kRows = 30;
    std::vector<std::string> lines, messages;
    // The expected lines and messages are built in advance from the same rows the threads write.
    for (int t = 0; t < kThreads; ++t)
        for (int d = 1; d <= kRows; ++d) {
            const CollectedRow r = row("meter-" + std::to_string(t), ReadKind::Hourly, day(d), d);
            lines.push_back(jsonLine(r));
            messages.push_back(message(r));
        }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int d = 1; d <= kRows; ++d)
                for (RowOutput* output : outputs)
                    EXPECT_TRUE(output->write(row("meter-" + std::to_string(t), ReadKind::Hourly, day(d), d)));
        });
    for (auto& thread : threads)
        thread.join();
    // Each output is finished only after all threads have joined, so nothing is written after
    // finish.
    for (RowOutput* output : outputs) {
        EXPECT_TRUE(output->finish(seconds(5)));
        EXPECT_EQ(output->failure(), std::nullopt);
    }

    // Threads interleave in no fixed order, so both sides are sorted: equal lists mean every row
    // arrived exactly once and whole.
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(test::splitLines(test::readFile(dir.path() / "rows.jsonl"))), sorted(lines));
    EXPECT_EQ(sorted(subscriber.messages(messages.size())), sorted(messages));
}

// No broker on the port: the caller learns it at once, not after a long wait.
TEST(MqttOutput, BrokerThatIsNotThere)
{
    MqttOptions options;
    options.host = "127.0.0.1";
    // A free loopback port, so the connection is refused instead of waiting.
    options.port = test::freeLoopbackPorts(1).front();
    options.connectLimit = seconds(5);
    const auto start = Clock::now();
    MqttOutput output(options);
    // Both writes must fail: once the connection is refused, the output stays failed.
    EXPECT_FALSE(output.write(row("m", ReadKind::Daily, "2026-11-01T00:00:00", 1)));
    EXPECT_FALSE(output.write(row("m", ReadKind::Daily, "2026-11-02T00:00:00", 2)));
    EXPECT_FALSE(output.finish(seconds(5)));
    // The refusal must be told well before the five-second connect limit.
    EXPECT_LT(Clock::now() - start, seconds(2));
    EXPECT_EQ(output.failure(),
              "Брокер MQTT 127.0.0.1:" + std::to_string(options.port) + " недоступен: в соединении отказано");
}

// A broker that goes away in the middle fails the output; the caller is held
// no longer than the limits it gave.
TEST(MqttOutput, BrokerThatGoesAway)
{
    SKIP_WITHOUT_MOSQUITTO();
    test::MosquittoBroker broker;
    MqttOutput output(optionsFor(broker));
    // A write that succeeds and a confirmed connection show the broker was reached before it
    // stops.
    ASSERT_TRUE(output.write(row("m", ReadKind::Daily, "2026-11-01T00:00:00", 1)));
    ASSERT_TRUE(output.waitConnected(seconds(1)));
    broker.stop();
    const auto start = Clock::now();
    bool refused = false;
    // Up to 27 more writes, 20 ms apart, give the output time to notice the lost broker and refuse
    // a row.
    for (int d = 2; d <= 28 && !refused; ++d) {
        refused = !output.write(row("m", ReadKind::Daily, day(d), d));
        std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_TRUE(refused);
    EXPECT_FALSE(output.finish(seconds(1)));
    // The writes and the one-second finish together must return within three seconds.
    EXPECT_LT(Clock::now() - start, seconds(3));
    const std::string failure = output.failure().value_or("");
    EXPECT_TRUE(failure.starts_with("Брокер MQTT 127.0.0.1:" + std::to_string(broker.port()) + " недоступен: "))
        << failure;
}

}  // namespace
}  // namespace orvanic::collect
