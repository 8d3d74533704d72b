/*
 * Publishes collected rows to an MQTT broker through libmosquitto, and checks and parses the
 * options that configure it. The constructor checks the option files, builds and configures a
 * client with credentials and TLS, starts an asynchronous connect and a thread that runs the
 * network loop. Library callbacks on that thread move the shared state from Connecting to
 * Connected or Failed under m_mutex and signal m_changed. write() waits for the connection, counts
 * the row and queues it at QoS 1; onPublish counts acknowledgements, and finish() waits for them
 * to catch up, disconnects and joins the loop thread.
 */
#include "collect/mqtt_output.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <mosquitto.h>

#include "collect/json_row.h"
#include "files/file_error_text.h"
#include "files/named_file.h"
#include "files/whole_file.h"
#include "link/tcp_connect.h"

namespace orvanic::collect {
namespace {

using Clock = std::chrono::steady_clock;

// The system's CA store as OpenSSL reads it (Debian's ca-certificates).
constexpr const char* kSystemCaFolder = "/etc/ssl/certs";

// mosquitto_lib_init must run before any client is made; call_once runs it once per process, even
// when outputs are built from several threads.
void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// Rounds to tenths of a second with a decimal comma: 1250 ms gives (1250+50)/100 = 13 tenths, "1,3
// с"; 10000 ms gives 100 tenths, "10 с"; 40 ms gives "0 с".
std::string seconds(std::chrono::milliseconds limit)
{
    const auto tenths = (limit.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "," + std::to_string(tenths % 10) : "") + " с";
}

// Why the broker refused the connection, by its CONNACK code. Brokers
// answer a wrong password with either 4 or 5.
std::string refusalText(int code, const std::string& user)
{
    // Codes 1 to 5 are CONNACK refusals; any other code is shown as its number. With no user, code
    // 5 means the broker wants one; with a user, it names the user and hints at the password.
    switch (code) {
    case 1: return "версия протокола не поддерживается";
    case 2: return "идентификатор клиента отклонён";
    case 3: return "сервер недоступен";
    case 4: return "неверное имя пользователя или пароль";
    case 5:
        return user.empty() ? "нет разрешения на соединение без имени пользователя"
                            : "нет разрешения для пользователя «" + user + "» (неверный пароль?)";
    default: return "код " + std::to_string(code);
    }
}

// Why the library could not go on, for the user.
std::string libraryErrorText(int code, int error)
{
    // MOSQ_ERR_ERRNO leaves the cause in errno, which each caller saves right after the failing
    // call; a zero errno falls back to a generic text. Unlisted codes use the library's own text.
    switch (code) {
    case MOSQ_ERR_ERRNO: return error != 0 ? socketErrorText(error) : "ошибка соединения";
    case MOSQ_ERR_EAI: return "имя узла не найдено";
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN: return "соединение потеряно";
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE: return "ошибка TLS (сертификат или его проверка)";
    case MOSQ_ERR_KEEPALIVE: return "брокер перестал отвечать";
    case MOSQ_ERR_PROTOCOL: return "ошибка протокола";
    case MOSQ_ERR_NOMEM: return "не хватает памяти";
    default: return mosquitto_strerror(code);
    }
}

// The password is meaningful only when problem is empty.
struct PasswordRead {
    std::string password;
    std::optional<std::string> problem;
};

// The password file's first line; the file must be the owner's alone.
PasswordRead readPassword(const std::filesystem::path& file)
{
    const std::string name = "файл пароля MQTT «" + file.string() + "»";
    const WholeFile read = readWholeFile(file, kPasswordFileMaxBytes);
    if (read.error != 0)
        return {{}, "Не удалось прочитать " + name + ": " + fileErrorText(read.error)};
    // Any group or other permission bit (mask 077) refuses the file; the mode is shown in octal,
    // so 0644 appears as "0644" beside the chmod 600 advice.
    if ((read.permissions & 077) != 0) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o", read.permissions);
        return {{}, "Пароль не используется: " + name + " доступен не только владельцу (права " + mode
                        + "). Закройте его для других: chmod 600 " + file.string()};
    }
    // Only the text before the first LF is used, less one trailing CR: "secret\r\nmore" gives
    // "secret". A file with no LF is used whole, and an empty file gives an empty password.
    std::string password = read.bytes.substr(0, read.bytes.find('\n'));
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return {std::move(password), std::nullopt};
}

// An empty path means the option was not given and passes; otherwise the file is opened read-only
// and closed at once, only so an unreadable file is reported early with the option's name.
std::optional<std::string> checkReadable(const std::filesystem::path& file, const char* what)
{
    if (file.empty())
        return std::nullopt;
    const NamedFile opened = openNamedFile(file, O_RDONLY);
    if (opened.fd < 0)
        return std::string("Не удалось прочитать ") + what + " для MQTT «" + file.string() + "»: "
               + fileErrorText(opened.error);
    ::close(opened.fd);
    return std::nullopt;
}

// Any one of the three files switches TLS on; a CA file alone gives broker checking without a
// client certificate.
bool usesTls(const MqttOptions& options)
{
    return !options.caFile.empty() || !options.certFile.empty() || !options.keyFile.empty();
}

}  // namespace

// No warning without a password file, or with TLS. The host is lowered first, so "LocalHost",
// "::1" and any name starting "127." count as loopback; every other host gets the warning.
std::optional<std::string> clearPasswordWarning(const MqttOptions& options)
{
    if (options.passwordFile.empty() || usesTls(options))
        return std::nullopt;
    std::string host = options.host;
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (host == "localhost" || host == "::1" || host.starts_with("127."))
        return std::nullopt;
    return "Внимание: пароль MQTT уходит брокеру " + options.host
        + " без шифрования и может быть прочитан в сети; укажите --mqtt-ca (или включите TLS на брокере).";
}

std::optional<std::string> checkMqttOptions(const MqttOptions& options)
{
    // The checks stop at the first problem, in this order: a password without a user, an
    // unreadable or open password file, a certificate without its key or the reverse, then each
    // given TLS file that cannot be opened.
    if (!options.passwordFile.empty() && options.user.empty()) {
        // MQTT carries a password only with a user name.
        return "Для пароля MQTT нужно и имя пользователя";
    }
    if (!options.passwordFile.empty()) {
        if (auto problem = readPassword(options.passwordFile).problem)
            return problem;
    }
    // Comparing the two emptiness flags catches exactly one of the pair given.
    if (options.certFile.empty() != options.keyFile.empty())
        return "Для TLS MQTT сертификат клиента и его ключ указываются вместе: --mqtt-cert и --mqtt-key";
    for (const auto& [file, what] : {std::pair{&options.caFile, "файл сертификатов CA"},
                                     std::pair{&options.certFile, "файл сертификата клиента"},
                                     std::pair{&options.keyFile, "файл ключа клиента"}}) {
        if (auto problem = checkReadable(*file, what))
            return problem;
    }
    return std::nullopt;
}

// "[::1]:8883" gives host "::1" and port 8883; "[::1]" and "host" keep 1883; "host:", "[::1]x" and
// "[]" are refused.
std::optional<BrokerAddress> parseBrokerAddress(std::string_view text)
{
    BrokerAddress address;
    std::string_view port;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        address.host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':'))
                return std::nullopt;
            port = rest.substr(1);
            if (port.empty())
                return std::nullopt;
        }
    } else {
        // Without brackets a second colon is refused, so "a:b:c", an unbracketed IPv6 address,
        // gives nothing.
        const auto colon = text.find(':');
        address.host = text.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = text.substr(colon + 1);
            if (port.empty() || port.find(':') != std::string_view::npos)
                return std::nullopt;
        }
    }
    if (address.host.empty())
        return std::nullopt;
    if (!port.empty()) {
        unsigned value = 0;
        // The parse must reach the text's end, so "80x", "+80" and " 80" are refused; a value too
        // large for unsigned sets an error, and 0 or above 65535 are refused too.
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            return std::nullopt;
        address.port = static_cast<std::uint16_t>(value);
    }
    return address;
}

std::string mqttTopic(const CollectedRow& row)
{
    // A meter "a/b#1" gives the level "a_b_1".
    std::string meter = row.meter;
    for (char& c : meter)
        if (c == '+' || c == '#' || c == '/')
            c = '_';
    return "orvanic/" + meter + "/" + std::string(kindName(row.kind));
}

MqttOutput::MqttOutput(MqttOptions options)
    : m_options(std::move(options))
{
    // A host containing ':' is an IPv6 address and is bracketed: "::1" with 1883 gives
    // "[::1]:1883".
    m_address = (m_options.host.find(':') != std::string::npos ? "[" + m_options.host + "]" : m_options.host) + ":"
                + std::to_string(m_options.port);
    // Each early return leaves State::Failed with m_failure set and no loop thread, so write()
    // returns false and finish() reports the reason.
    if (auto problem = checkMqttOptions(m_options)) {
        m_state = State::Failed;
        m_failure = *problem;
        return;
    }
    // Read again as it is used: the file may have changed since the check.
    const PasswordRead password = m_options.passwordFile.empty() ? PasswordRead{} : readPassword(m_options.passwordFile);
    if (password.problem) {
        m_state = State::Failed;
        m_failure = *password.problem;
        return;
    }

    initLibrary();
    // Clean session is on; `this` is the userdata every callback receives. A null id lets the
    // library make one up.
    m_client.reset(mosquitto_new(m_options.clientId.empty() ? nullptr : m_options.clientId.c_str(), true, this));
    if (m_client == nullptr) {
        m_state = State::Failed;
        m_failure = "Не удалось подготовить клиент MQTT";
        return;
    }
    // Our own thread runs the network loop, so publishing from the caller's
    // thread only queues and wakes it.
    mosquitto_threaded_set(m_client.get(), true);
    mosquitto_connect_callback_set(m_client.get(), &MqttOutput::onConnect);
    mosquitto_disconnect_callback_set(m_client.get(), &MqttOutput::onDisconnect);
    mosquitto_publish_callback_set(m_client.get(), &MqttOutput::onPublish);

    int code = MOSQ_ERR_SUCCESS;
    // With no user no credentials are sent; a password file without a user was already refused by
    // checkMqttOptions.
    if (!m_options.user.empty())
        code = mosquitto_username_pw_set(m_client.get(), m_options.user.c_str(),
                                         m_options.passwordFile.empty() ? nullptr : password.password.c_str());
    if (code == MOSQ_ERR_SUCCESS && usesTls(m_options)) {
        // Any TLS option means TLS: never a plain connection the user did
        // not ask for. Without a CA file, the system's CA store vouches.
        const auto text = [](const std::filesystem::path& p) { return p.empty() ? nullptr : p.c_str(); };
        // The system CA folder is passed only when no CA file is given.
        code = mosquitto_tls_set(m_client.get(), text(m_options.caFile), m_options.caFile.empty() ? kSystemCaFolder : nullptr,
                                 text(m_options.certFile), text(m_options.keyFile), nullptr);
        if (code != MOSQ_ERR_SUCCESS) {
            m_state = State::Failed;
            m_failure = "Файлы TLS для MQTT не подходят: " + libraryErrorText(code, 0);
            return;
        }
    }
    if (code != MOSQ_ERR_SUCCESS) {
        m_state = State::Failed;
        m_failure = "Не удалось подготовить клиент MQTT: " + libraryErrorText(code, 0);
        return;
    }

    // Cleared so that after a failed connect a nonzero errno is the socket's own error, not a
    // leftover.
    errno = 0;
    // Keepalive is 30 seconds. The call only starts the connection; the outcome arrives later
    // through onConnect or onDisconnect on the loop thread.
    code = mosquitto_connect_async(m_client.get(), m_options.host.c_str(), m_options.port, 30);
    if (code != MOSQ_ERR_SUCCESS) {
        m_state = State::Failed;
        m_failure = unreachable(libraryErrorText(code, errno));
        return;
    }
    // Started last, and only once the connect has begun.
    m_loop = std::thread([this] { runLoop(); });
}

MqttOutput::~MqttOutput()
{
    // A zero limit does not wait for outstanding acknowledgements, but still disconnects and joins
    // the loop thread before m_client is destroyed.
    finish(std::chrono::milliseconds(0));
}

void MqttOutput::ClientDestroy::operator()(mosquitto* client) const
{
    mosquitto_destroy(client);
}

std::string MqttOutput::unreachable(const std::string& reason) const
{
    return "Брокер MQTT " + m_address + " недоступен: " + reason;
}

// Only the first reason is kept, so a later error that follows from it does not hide the cause.
// Closed stays Closed, so a late callback cannot change finish's outcome.
void MqttOutput::fail(const std::string& reason)
{
    if (!m_failure)
        m_failure = reason;
    if (m_state != State::Closed)
        m_state = State::Failed;
    m_changed.notify_all();
}

void MqttOutput::onConnect(mosquitto*, void* self, int code)
{
    auto* output = static_cast<MqttOutput*>(self);
    const std::lock_guard lock(output->m_mutex);
    // Only a Connecting output becomes Connected, so a late acceptance does not revive a Failed or
    // Closed one; any nonzero code is a refusal.
    if (code == 0) {
        if (output->m_state == State::Connecting)
            output->m_state = State::Connected;
        output->m_changed.notify_all();
    } else
        output->fail("Брокер MQTT " + output->m_address
                     + " отказал в соединении: " + refusalText(code, output->m_options.user));
}

void MqttOutput::onDisconnect(mosquitto*, void* self, int code)
{
    // Saved before anything else can change errno.
    const int error = errno;  // for MOSQ_ERR_ERRNO, what the socket said
    auto* output = static_cast<MqttOutput*>(self);
    const std::lock_guard lock(output->m_mutex);
    // Code 0 is a disconnect asked for by finish; once Closed, finish already has its outcome.
    if (code == 0 || output->m_state == State::Closed)
        return;
    // A lost connection while still Connecting is reported as never established, not as lost.
    if (code == MOSQ_ERR_CONN_LOST && output->m_state == State::Connecting)
        output->fail(output->unreachable("соединение не установлено"));
    else
        output->fail(output->unreachable(libraryErrorText(code, error)));
}

void MqttOutput::onPublish(mosquitto*, void* self, int)
{
    auto* output = static_cast<MqttOutput*>(self);
    const std::lock_guard lock(output->m_mutex);
    // Only the count matters, so the message id is ignored.
    ++output->m_acknowledged;
    output->m_changed.notify_all();
}

void MqttOutput::runLoop()
{
    // The stop flag is checked under the mutex each round, but mosquitto_loop runs unlocked, since
    // the callbacks it calls take the mutex. Any error ends the loop for good: there is no
    // reconnect.
    for (;;) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopLoop)
                return;
        }
        errno = 0;
        // A short wait, so that a stop request is seen soon.
        const int code = mosquitto_loop(m_client.get(), 100, 1);
        const int error = errno;
        if (code == MOSQ_ERR_SUCCESS)
            continue;
        const std::lock_guard lock(m_mutex);
        if (m_state != State::Closed)
            fail(unreachable(libraryErrorText(code, error)));
        return;
    }
}

// Must be called without m_mutex held, as the join waits for a thread that takes it. Not joinable
// means never started or already joined, so a second call does nothing.
void MqttOutput::stopLoop()
{
    if (!m_loop.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stopLoop = true;
    }
    m_loop.join();
}

bool MqttOutput::waitConnected(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    // The predicate also covers a callback that came before the wait. A timeout fails the output,
    // e.g. 10000 ms gives "нет ответа за 10 с".
    const bool settled = m_changed.wait_for(lock, limit, [&] { return m_state != State::Connecting; });
    if (!settled)
        fail(unreachable("нет ответа за " + seconds(limit)));
    return m_state == State::Connected;
}

bool MqttOutput::write(const CollectedRow& row)
{
    // A failed connection also stops the loop thread; later writes return false at once.
    if (!waitConnected(m_options.connectLimit)) {
        stopLoop();
        return false;
    }
    const std::string topic = mqttTopic(row);
    const std::string payload = jsonLine(row);
    {
        // Counted before it is handed on: its acknowledgement may come back
        // before mosquitto_publish returns.
        const std::lock_guard lock(m_mutex);
        ++m_written;
    }
    const int code = mosquitto_publish(m_client.get(), nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                       payload.data(), 1, row.kind == ReadKind::Current);
    if (code != MOSQ_ERR_SUCCESS) {
        const std::lock_guard lock(m_mutex);
        // The row was not queued, so it leaves the count again, keeping finish's comparison right.
        --m_written;
        if (code == MOSQ_ERR_NO_CONN || code == MOSQ_ERR_CONN_LOST)
            fail(unreachable("соединение потеряно"));
        else
            fail("Строка счётчика «" + row.meter + "» не опубликована в MQTT: " + libraryErrorText(code, 0));
        return false;
    }
    return true;
}

bool MqttOutput::finish(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    if (m_state == State::Closed)
        return !m_failure;
    // Waits only when rows were written and the connection still stands; a failure during the wait
    // ends it early.
    if (m_written > 0 && m_state == State::Connected) {
        const bool done = m_changed.wait_for(lock, limit, [&] {
            return m_state != State::Connected || m_acknowledged >= m_written;
        });
        if (!done)
            fail("Брокер MQTT " + m_address + " не подтвердил получение строк за " + seconds(limit) + ": "
                 + std::to_string(m_written - m_acknowledged) + " из " + std::to_string(m_written));
    }
    // With 5 written and 3 acknowledged, the failure gains "; подтверждено строк: 3 из 5".
    if (m_failure && m_acknowledged < m_written)
        *m_failure += "; подтверждено строк: " + std::to_string(m_acknowledged) + " из " + std::to_string(m_written);
    // The state is read and set to Closed under the lock, then the lock is released before
    // disconnecting and joining, since the loop thread's callbacks need it. A second call returns
    // at once.
    const bool connected = m_state == State::Connected;
    m_state = State::Closed;
    lock.unlock();
    if (connected)
        mosquitto_disconnect(m_client.get());
    stopLoop();
    return !failure();
}

std::optional<std::string> MqttOutput::failure() const
{
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

// Read under the mutex, as the loop thread changes these counts.
std::size_t MqttOutput::written() const
{
    const std::lock_guard lock(m_mutex);
    return m_written;
}

std::size_t MqttOutput::acknowledged() const
{
    const std::lock_guard lock(m_mutex);
    return m_acknowledged;
}

}  // namespace orvanic::collect
