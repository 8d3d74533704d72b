// Identification over a real pseudo-terminal, against the simulated device.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "link/crc.h"
#include "link/identification.h"
#include "link/link.h"
#include "session/connect_device.h"
#include "support/device_link.h"
#include "support/sim_process.h"
#include "support/test_port.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

using Clock = std::chrono::steady_clock;
using Names = std::vector<std::string>;

// The simulator's own description, in the device code page.
const std::string kExampleText = std::string("1234|X-A40 1|W1|V1|T1|") + "\x74\xE0\xA0\xA1" + "|S|" + "\x8E\xA1\xE0\xEB\xA2"
    + "|" + "\x8F\xA5\xE0\xA5\xA3\xE0\xE3\xA7\xAA\xA0";

// Builds one log entry: the label, a line break, the raw frame, another line break. The expected
// log is a request entry followed by an answer entry, each made this way.
std::string withLabel(std::string_view label, std::string_view frame)
{
    return std::string(label) + "\r\n" + std::string(frame) + "\r\n";
}

// Copies the bytes one for one into a string, so the built answer can be compared with the log
// file as read. High bytes and zero bytes are kept as they are.
std::string fromBytes(const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Each test runs in a folder of its own, where the exchange log appears.
class Exchange : public ::testing::Test {
protected:
    // The exchange log is written to the current folder, so each test moves into its own temporary
    // folder first. The old folder is saved before the move so TearDown can go back; without that,
    // later tests would keep working in this test's folder.
    void SetUp() override
    {
        m_oldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
    }
    void TearDown() override { std::filesystem::current_path(m_oldDir); }

    // Points a device link at the simulator's pseudo-terminal. Protocol 0 and 1 are the two
    // protocols used here, paired with "Own" and "Modbus" in the bad-answer rows. Address 1 is the
    // one the wrong-address message expects. Logging stays off unless asked for.
    static void configure(test::DeviceLink& meter, const test::SimProcess& sim, std::uint8_t protocol, bool log = false)
    {
        meter.line.port = sim.portPath();
        meter.line.protocol = protocol;
        meter.line.logging = log;
        meter.line.address = 1;
    }

    // The log has a fixed name inside the test's own folder. A test can block it by putting a
    // directory there, as one test does.
    std::filesystem::path logPath() const { return m_dir.path() / "QN.log"; }

    // Connects and says how long it took.
    static std::pair<ConnectOutcome, double> timedConnect(test::DeviceLink& meter)
    {
        // Uses the steady clock, so a change of the system time cannot distort the measured
        // seconds.
        const auto start = Clock::now();
        ConnectOutcome outcome = meter.connect();
        return {outcome, std::chrono::duration<double>(Clock::now() - start).count()};
    }

private:
    test::TempDir m_dir;
    std::filesystem::path m_oldDir;
};

TEST_F(Exchange, BothProtocolsDescribeTheExampleDevice)
{
    test::SimProcess sim;
    // Both protocols are tried against one simulator. Each pass closes the port at its end,
    // because a second open of a port that is still held fails (see
    // PortMissingOrHeldByAnotherProgram).
    for (std::uint8_t protocol : {std::uint8_t{0}, std::uint8_t{1}}) {
        test::DeviceLink meter;
        configure(meter, sim, protocol);
        const ConnectOutcome outcome = meter.connect();
        // A failed connect may carry no message; an interrupted one has none. So "interrupted" is
        // printed in place of the text.
        ASSERT_TRUE(outcome.status.ok()) << (outcome.message ? outcome.message->text : "interrupted");
        EXPECT_TRUE(meter.link.isOpen());
        const DeviceLayout& d = meter.device.layout;
        EXPECT_EQ(d.DeviceNumber, "1234");
        EXPECT_EQ(d.DeviceName, "X-A40 1");
        EXPECT_EQ(d.CountFields, 6);
        EXPECT_EQ(d.CountStatus, 2);
        EXPECT_EQ(d.StructStatus[0].utf8(), "Обрыв");
        EXPECT_EQ(d.StructStatus[1].utf8(), "Перегрузка");
        EXPECT_EQ(meter.device.indexes.WorkTimeIndex, 5);
        EXPECT_EQ(meter.device.indexes.ModeTimeIndex, 2);
        EXPECT_EQ(meter.device.indexes.StatusIndex, 6);
        EXPECT_EQ(meter.device.model, DeviceModel::mcuA40);
        EXPECT_EQ(connectedHeaderText(d), "Подключено устройство X-A40 1 №1234");
        Names columns = {"Дата и время", "W1 [ГДж]", "V1 [м3]", "T1 [°С]", "tраб", "Статус"};
        // Over protocol 1 two columns with empty captions follow. This matches the two extra
        // values that Modbus current-data rows carry in the ser2net test.
        if (protocol == 1)
            columns.insert(columns.end(), {"", ""});
        EXPECT_EQ(columnCaptions(meter.device.layout, protocolOf(meter.line.protocol)), columns);
        meter.link.closePort();
    }
}

// The first-byte limit, answers in pieces and endless answers are timed in
// scripted time over the test port: link/line_contract_test.cpp.

TEST_F(Exchange, LogHoldsExactlyTheBytesOfTheLastConnection)
{
    test::SimProcess sim;
    test::DeviceLink meter;
    configure(meter, sim, 1, true);
    ASSERT_TRUE(meter.connect().status.ok());
    // The port is closed before the log is read, so the test does not depend on the log being
    // complete while the connection is still open.
    meter.link.closePort();

    // The answer, built here from the description: registers carry the
    // first character in the low byte; an odd text is padded with "|".
    std::string text = kExampleText + "|";
    // The answer starts with address 1, function 0x11 and the byte count. Each two-character
    // register is then written second character first; for example "12" goes out as 0x32 0x31. The
    // loop reads text[i + 1], so the text length must be even.
    std::vector<std::uint8_t> answer = {0x01, 0x11, static_cast<std::uint8_t>(text.size())};
    for (std::size_t i = 0; i < text.size(); i += 2) {
        answer.push_back(static_cast<std::uint8_t>(text[i + 1]));
        answer.push_back(static_cast<std::uint8_t>(text[i]));
    }
    const std::uint16_t crc = CRC16Buf(answer);
    // The CRC is appended low byte first, after the payload it covers.
    answer.push_back(lowByte(crc));
    answer.push_back(highByte(crc));

    const std::string sent = "\xCF\xE5\xF0\xE5\xE4\xE0\xED\xEE:";  // "Передано:" in Windows-1251
    const std::string received = "\xCF\xEE\xEB\xF3\xF7\xE5\xED\xEE:";  // "Получено:"
    // The log is compared in full: the four-byte request to address 1, then the whole answer
    // including its CRC, with nothing before or after.
    const std::string expected = withLabel(sent, "\x01\x11\xC0\x2C") + withLabel(received, fromBytes(answer));
    EXPECT_EQ(test::readFile(logPath()), expected);

    // Connecting again starts the log afresh.
    ASSERT_TRUE(meter.connect().status.ok());
    meter.link.closePort();
    // Still equal to the single exchange, not two, so each connection rewrites the log rather than
    // appending to it.
    EXPECT_EQ(test::readFile(logPath()), expected);
}

TEST_F(Exchange, NoLogWhenLoggingIsOffAndNoFailureWhenItCannotBeWritten)
{
    test::SimProcess sim;
    test::DeviceLink meter;
    configure(meter, sim, 0, false);
    ASSERT_TRUE(meter.connect().status.ok());
    meter.link.closePort();
    EXPECT_FALSE(std::filesystem::exists(logPath()));

    // With a directory at the log's path the log file cannot be opened. The connect must still
    // succeed; logging failure is not a connection failure.
    std::filesystem::create_directory(logPath());  // a log that cannot be opened
    meter.line.logging = true;
    EXPECT_TRUE(meter.connect().status.ok());
    meter.link.closePort();
}

// One refused-answer case. The scenario text sets up the simulator's misbehaviour, and the message
// must match exactly, caption included. PrintTo gives the row its name in failure output.
struct BadAnswer {
    const char* name;
    std::string scenario;
    std::uint8_t protocol;
    UserMessage message;
    friend void PrintTo(const BadAnswer& b, std::ostream* os) { *os << b.name; }
};

const UserMessage kCrcMessage = UserMessage::retryableWarning("Ошибка CRC", "Внимание");
const std::string kNoDescriptionText =
    "Прибор не сообщил свой номер и название. Подключение отменено. Проверьте адрес и протокол прибора.";
const UserMessage kNoDescription = UserMessage::error(kNoDescriptionText, "Внимание");
// The row names also become the test-name suffixes through the name generator in the INSTANTIATE
// line.
const BadAnswer kBadAnswers[] = {
    {"OwnChecksum", "fault request=1 crc\n", 0, kCrcMessage},
    {"ModbusChecksum", "fault request=1 crc\n", 1, kCrcMessage},  // a garbled description is never shown
    {"OwnTooShortForEnvelope", "fault request=1 short=6\n", 0, kCrcMessage},
    {"ModbusTooShortForEnvelope", "fault request=1 short=4\n", 1, kCrcMessage},
    {"OwnOversize", "fault request=1 oversize=600\n", 0, kCrcMessage},
    {"ModbusSilent", "fault request=1 silent\n", 1, UserMessage::error("Устройство не отвечает.", "Сообщение об ошибке")},
    // Intact answers that do not describe the device.
    // ... and say what did answer.
    {"OwnNoData", "fault request=1 nodata\n", 0,
     UserMessage::error(kNoDescriptionText + "\nОтвет прибора: «нет данных».", "Внимание")},
    {"ModbusException", "fault request=1 nodata\n", 1,
     UserMessage::error(kNoDescriptionText
                            + "\nОтвет прибора: исключение Modbus 0x02 (недопустимый адрес данных) на функцию 0x11.",
                        "Внимание")},
    // A late answer meant for another address is not this device's.
    {"ModbusFromAnotherAddress", "fault request=1 address=7\n", 1,
     UserMessage::error(kNoDescriptionText + "\nОтветил прибор с адресом 7 вместо 1.", "Внимание")},
    {"OwnWithoutNumberAndName", "description ||W1|S|a\n", 0, kNoDescription},
    {"ModbusWithoutName", "description 1234\n", 1, kNoDescription},
};

// Inherits Exchange, so every row gets its own folder and the configure helper.
class BadAnswers : public Exchange, public ::testing::WithParamInterface<BadAnswer> {};

TEST_P(BadAnswers, RefuseTheConnectionAndKeepTheEarlierDevice)
{
    const BadAnswer& c = GetParam();
    test::SimProcess good;
    test::DeviceLink meter;
    configure(meter, good, c.protocol);
    // A good device is connected first, so the meter already holds a description. The failed
    // connect must not replace or clear it.
    ASSERT_TRUE(meter.connect().status.ok());
    meter.link.closePort();

    // A second simulator with the faulty scenario. configure then points the same meter at this
    // simulator's port.
    test::SimProcess bad({}, c.scenario);
    configure(meter, bad, c.protocol);
    const ConnectOutcome outcome = meter.connect();
    EXPECT_FALSE(outcome.status.ok());
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_FALSE(meter.link.isOpen());
    EXPECT_EQ(meter.device.layout.DeviceNumber, "1234") << "the earlier description stays";
    EXPECT_EQ(meter.device.layout.CountFields, 6);
    EXPECT_EQ(meter.device.model, DeviceModel::mcuA40);
}

INSTANTIATE_TEST_SUITE_P(Exchange, BadAnswers, ::testing::ValuesIn(kBadAnswers),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Exchange, DescriptionsTooLargeToShowAreRefused)
{
    // One description has 40 value fields, the other 51 states. Only the caption of the refusal is
    // checked, not its text.
    std::string manyFields = "description 9|X-B8 1|";
    for (int i = 0; i < 40; ++i)
        manyFields += "V" + std::to_string(i) + "|";
    std::string manyStates = "description 9|X-B8 1|V1|S|";
    for (int i = 0; i < 51; ++i)
        manyStates += "s" + std::to_string(i) + "|";
    // The field-heavy scenario gets "S|a|" appended so it still has its states part. Each scenario
    // uses a fresh meter, so CountFields of 0 shows nothing of the refused description was stored.
    for (const std::string& scenario : {manyFields + "S|a|\n", manyStates + "\n"}) {
        test::SimProcess sim({}, scenario);
        test::DeviceLink meter;
        configure(meter, sim, 0);
        const ConnectOutcome outcome = meter.connect();
        EXPECT_FALSE(outcome.status.ok());
        ASSERT_TRUE(outcome.message);
        EXPECT_EQ(outcome.message->caption, "Внимание");
        EXPECT_FALSE(meter.link.isOpen());
        EXPECT_EQ(meter.device.layout.CountFields, 0) << "nothing of it is kept";
    }
}

TEST_F(Exchange, PortMissingOrHeldByAnotherProgram)
{
    test::DeviceLink missing;
    // A path inside the empty test folder, so the port surely does not exist.
    missing.line.port = (std::filesystem::current_path() / "no-such-port").string();
    const UserMessage portMessage = UserMessage::error("Порт либо отсутствует, либо занят другим устройством.", "Сообщение об ошибке");
    EXPECT_EQ(missing.connect().message, portMessage);

    test::SimProcess sim;
    test::DeviceLink holder;
    configure(holder, sim, 0);
    ASSERT_TRUE(holder.connect().status.ok());
    test::DeviceLink second;
    configure(second, sim, 0);
    // While holder keeps the line open, a second link to the same pseudo-terminal gets the same
    // message as a missing port.
    EXPECT_EQ(second.connect().message, portMessage);
    holder.link.closePort();
    EXPECT_TRUE(second.connect().status.ok()) << "free again once closed";
    second.link.closePort();
}

// A device that goes away leaves a port that will never answer again: the
// wait ends at once, with what came before, and so does every later one.
TEST_F(Exchange, ADeviceThatGoesAwayIsNotWaitedFor)
{
    // Half an answer and then gone, or gone before answering.
    for (const auto& [scenario, first] : {std::pair{"fault request=1 vanish\n", ReceiveResult::Received},
                                          std::pair{"fault request=1 silent vanish\n", ReceiveResult::NoAnswer}}) {
        SCOPED_TRACE(scenario);
        test::SimProcess sim({}, scenario);
        Link link;
        // Settings come from a callable rather than a stored value. LineReuse relies on this:
        // changes made between openPort calls are seen.
        link.takeSettingsFrom([&sim] {
            ExchangeSettings settings;
            settings.port = sim.portPath();
            return settings;
        });
        ASSERT_TRUE(link.openPort());
        const ExpectedAnswer expected = identificationAnswer(Protocol::Own);
        // The first receive gives the scenario's result. Every later one on the lost line must be
        // NoAnswer, and each ends within a second instead of waiting out the normal limit.
        for (ReceiveResult result : {first, ReceiveResult::NoAnswer}) {
            auto exchange = link.begin();
            exchange.send(identificationRequest(Protocol::Own, 0));
            const auto start = Clock::now();
            EXPECT_EQ(exchange.receive(ReceiveLimits{}, expected), result);
            EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
            EXPECT_TRUE(exchange.lost());
            if (result == ReceiveResult::Received) {
                // Only half an answer came, so what was received fails its checksum check.
                EXPECT_EQ(checkIdentificationAnswer(Protocol::Own, exchange.answer()), AnswerCheck::BadChecksum);
            }
        }
    }
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// An answer whole by its shape but failing its checksum is over once the
// line goes quiet, not after the long silence of an answer still unfinished.
TEST_F(Exchange, AWholeAnswerWithABadChecksumEndsOnAShortSilence)
{
    // Two line speeds and both protocols share one simulator, which corrupts every answer's
    // checksum ("request=*"). The 0.5 s bound sits above the sending time but below the wait for
    // an unfinished answer.
    for (const int speed : {9600, 115200}) {
        test::SimProcess sim({"--pace", "--speed", std::to_string(speed)}, "fault request=* crc\n");
        for (const Protocol protocol : {Protocol::Own, Protocol::Modbus}) {
            SCOPED_TRACE(std::to_string(speed) + (protocol == Protocol::Own ? " own" : " Modbus"));
            Link link;
            link.takeSettingsFrom([speed, &sim] {
                ExchangeSettings settings;
                settings.port = sim.portPath();
                settings.speed = speed;
                return settings;
            });
            ASSERT_TRUE(link.openPort());
            auto exchange = link.begin();
            exchange.send(identificationRequest(protocol, 1));
            const auto start = Clock::now();
            ASSERT_EQ(exchange.receive(ReceiveLimits{}, identificationAnswer(protocol)), ReceiveResult::Received);
            EXPECT_EQ(checkIdentificationAnswer(protocol, exchange.answer()), AnswerCheck::BadChecksum);
            EXPECT_LT(secondsSince(start), 0.5) << "53 bytes take 55 ms at 9600 baud";
        }
    }
}

TEST_F(Exchange, InterruptEndsTheWaitAtOnce)
{
    test::SimProcess sim({}, "fault request=* silent\n");
    test::DeviceLink meter;
    configure(meter, sim, 0);
    // The simulator stays silent for every request. The stopper interrupts the transport after 300
    // ms, and connect must return well under a second with no message.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        meter.link.transport().interrupt();
    });
    const auto [outcome, seconds] = timedConnect(meter);
    stopper.join();
    EXPECT_FALSE(outcome.status.ok());
    EXPECT_FALSE(outcome.message) << "a stop is no failure to report";
    EXPECT_LT(seconds, 1.0);
    EXPECT_FALSE(meter.link.isOpen());
}

// Devices of one bus are read one after another over the open line; it is
// opened again only when it must be.
TEST(LineReuse, AnOpenLineIsKeptUntilItsSettingsChangeOrItGoes)
{
    // Counts each open so the test can tell whether openPort reused the line or opened it again.
    struct CountedPort : test::TestPort {
        bool open(const PortAddress& address, int speed, int dataBits) override
        {
            ++opens;
            return TestPort::open(address, speed, dataBits);
        }
        int opens = 0;
    } port;
    Link link;
    link.useTransport(port);
    ExchangeSettings settings;
    settings.port = "/dev/ttyS0";
    link.takeSettingsFrom([&settings] { return settings; });
    // Scripts silence and then loss of the line. The exchange marks the line lost, so the next
    // openPort must open it anew.
    const std::function<void()> goes = [&] {
        port.script(test::TestPort::Reply::silence().thenLost());
        auto exchange = link.begin();
        exchange.send(identificationRequest(Protocol::Own, 1));
        exchange.receive(ReceiveLimits{}, identificationAnswer(Protocol::Own));
    };
    // The opens values are running totals. "same settings" stays at 1 because the open line is
    // kept as it is.
    const struct {
        const char* step;
        std::function<void()> before;
        int opens;
    } steps[] = {
        {"first", [] {}, 1},
        {"same settings", [] {}, 1},
        {"another speed", [&] { settings.speed = 19200; }, 2},
        {"other data bits", [&] { settings.dataBits = 7; }, 3},
        {"another port", [&] { settings.port = "/dev/ttyS1"; }, 4},
        {"closed", [&] { link.closePort(); }, 5},
        {"lost", goes, 6},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        // Each step's change is made before openPort. For "closed", that means the line is shut
        // first, so the following open must count once more.
        s.before();
        ASSERT_TRUE(link.openPort());
        EXPECT_EQ(port.opens, s.opens);
    }
}

}  // namespace
}  // namespace orvanic
