// The parameter write: its answer checks, the write and read-back against
// the simulated device (one that takes the values, one that refuses them
// and one that acknowledges but keeps the old value), and the record of
// changes.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <variant>

#include "archive/parameter_log.h"
#include "archive/parameter_write.h"
#include "link/modbus.h"
#include "session/connect_device.h"
#include "support/sim_catalogue.h"
#include "support/device_link.h"
#include "support/sim_process.h"
#include "support/status_print.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

using Bytes = std::vector<std::uint8_t>;
using enum ParameterWriteState;

// Each answer is checked against a write of two registers from 1000. The out parameter carries the
// exception code and stays 0 for every other outcome in the table.
TEST(ParameterWriteAnswer, Checks)
{
    using enum StatusCode;
    // 2 registers from 1000 (0x03E8) written to device 1.
    const Bytes echo = modbus::frame({0x01, 0x10, 0x03, 0xE8, 0x00, 0x02});
    Bytes badCrc = echo;
    // Inverting the last CRC byte keeps the echo's fields right, so only the checksum fails.
    badCrc.back() ^= 0xFF;
    struct Case {
        const char* what;
        Bytes answer;
        std::uint8_t address;
        StatusCode outcome;
        std::uint8_t code;
    };
    // An echo matches only when address, function 0x10, start and count all agree. 0x90 is 0x10
    // with the exception bit and is Refused only in its three-byte form; a two-byte answer counts
    // as Garbled.
    const Case cases[] = {
        {"the echo", echo, 1, Ok, 0},
        {"address 0 takes the device's own", echo, 0, Ok, 0},
        {"another device", echo, 2, BadAnswer, 0},
        {"another start", modbus::frame({0x01, 0x10, 0x03, 0xE9, 0x00, 0x02}), 1, BadAnswer, 0},
        {"another count", modbus::frame({0x01, 0x10, 0x03, 0xE8, 0x00, 0x01}), 1, BadAnswer, 0},
        {"another function", modbus::frame({0x01, 0x03, 0x03, 0xE8, 0x00, 0x02}), 1, BadAnswer, 0},
        {"the exception answer", modbus::frame({0x01, 0x90, 0x04}), 1, Refused, 4},
        {"an exception answer too long", modbus::frame({0x01, 0x90, 0x04, 0x00}), 1, BadAnswer, 0},
        {"wrong checksum", badCrc, 1, Garbled, 0},
        {"too short", Bytes{0x01, 0x10}, 1, Garbled, 0},
    };
    for (const Case& c : cases) {
        // It is reset for each case, so a code left by an earlier Refused case can't pass for this
        // one's.
        std::uint8_t code = 0;
        EXPECT_EQ(checkParameterWriteAnswer(c.answer, c.address, 1000, 2, code), c.outcome) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
}

// The frame is address, 0x10, start, register count 2, byte count 4, the four data bytes, then the
// CRC.
TEST(ParameterWriteRequest, IsWriteMultipleRegisters)
{
    // The textbook example: registers 1 and 2 of device 0x11 set to 0x000A and 0x0102.
    EXPECT_EQ(modbus::writeMultipleRegisters(0x11, 0x0001, Bytes{0x00, 0x0A, 0x01, 0x02}),
              (Bytes{0x11, 0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02, 0xC6, 0xF0}));
}

// The simulator as the example catalogue's model, identified, with the
// service password accepted; its requests recorded.
class SimDevice {
public:
    // The scenario text is appended to the model scenario, so each test adds only its faults.
    // Identification and catalogue loading happen here, and tests check identified before going
    // on.
    explicit SimDevice(std::string_view scenario = {})
        : m_requests(m_dir.path() / "requests.txt")
        , m_sim({"--record", m_requests.string()}, std::string(test::kSimModelScenario) + std::string(scenario))
    {
        meter.line.port = m_sim.portPath();
        meter.line.protocol = 1;
        meter.line.address = 1;
        identified = meter.connect().status.ok();
        auto loaded = loadCatalogue(test::simCatalogue());
        // std::get throws if loading returned something other than a catalogue, which ends the
        // test at construction.
        catalogue = std::get<ParameterCatalogue>(loaded);
    }
    // The port is closed before the members, the simulator among them, are destroyed.
    ~SimDevice() { meter.link.closePort(); }

    // The parameter's index in the catalogue.
    std::size_t parameter(std::string_view name) const
    {
        for (std::size_t i = 0; i < catalogue.parameters.size(); ++i)
            if (catalogue.parameters[i].name == name)
                return i;
        // A missing name fails the test but still returns index 0, so the test goes on.
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }
    ParameterChange change(std::string_view name, std::string oldText, std::string newText, double value) const
    {
        return {parameter(name), std::move(oldText), std::move(newText), value};
    }
    // The write as the window asks for it, with the line's address and the access given.
    ParameterWriteResult write(const std::vector<ParameterChange>& changes)
    {
        // The address is read from the line at call time, so a test can change it after
        // construction. The comma is the decimal separator for read-back text.
        return writeParameters(meter.link, meter.line.address, serviceAccess, catalogue, changes, ",");
    }
    // The recorded requests of one function, as the record writes them.
    std::vector<std::string> requestsOf(std::string_view function) const
    {
        std::vector<std::string> found;
        std::istringstream lines(test::readFile(m_requests));
        // Record lines are hex bytes separated by spaces, so characters 3 and 4 are the second
        // byte, the function: in "01 10 03 E8" that is "10". Lines too short to hold it are
        // skipped.
        for (std::string line; std::getline(lines, line);)
            if (line.size() > 5 && line.substr(3, 2) == function)
                found.push_back(line);
        return found;
    }
    const std::filesystem::path& folder() const { return m_dir.path(); }

    test::DeviceLink meter;
    bool serviceAccess = true;
    bool identified = false;
    ParameterCatalogue catalogue;

private:
    // These are declared in this order because m_requests is built from m_dir's path and the
    // simulator from m_requests, and members are initialised in declaration order.
    test::TempDir m_dir;
    std::filesystem::path m_requests;
    test::SimProcess m_sim;
};

// Formats a frame as the record writes it: two upper-case hex digits per byte, separated by
// spaces. The buffer holds two digits, a space and the terminator.
std::string hexLine(const Bytes& frame)
{
    std::string text;
    char byte[4];
    for (std::uint8_t b : frame) {
        std::snprintf(byte, sizeof byte, "%02X ", b);
        text += byte;
    }
    // Drops the space after the last byte.
    text.pop_back();
    return text;
}

TEST(ParameterWrite, WritesEachContiguousRangeOnceAndReadsItBack)
{
    SimDevice device;
    ASSERT_TRUE(device.identified);
    // With the catalogue, the read names its rows: page 0 holds four parameters, and page 2 starts
    // with channel 1's pulse weight, read as 10.
    const ParameterReadResult before = readParameters(device.meter.link, device.meter.device.layout, &device.catalogue, ",");
    ASSERT_EQ(before.outcome, StatusCode::Ok);
    ASSERT_EQ(before.table[0].size(), 4u);
    EXPECT_EQ(before.table[0][0], (ParameterRow{"Номер узла учёта", "3", true, 0}));
    EXPECT_EQ(before.table[2][0].name, "Вес импульса канала 1 [л/имп]");
    EXPECT_EQ(before.table[2][0].value, "10");
    // Four runs of registers, four reads.
    EXPECT_EQ(device.requestsOf("03").size(), 4u);

    // 1040 and 1042 are neighbours and go in one request.
    const std::vector<ParameterChange> changes = {
        device.change("Номер узла учёта", "3", "5", 5),
        device.change("Вес импульса канала 1", "10", "12,75", 12.75),
        device.change("Вес импульса канала 2", "10", "0,5", 0.5),
    };
    // The three changes go out in two write requests: 1000 alone, and one covering 1040 to 1043,
    // since the two floats' registers touch.
    const ParameterWriteResult result = device.write(changes);
    ASSERT_EQ(result.outcomes.size(), 3u);
    for (const ParameterWriteOutcome& outcome : result.outcomes)
        EXPECT_EQ(outcome.state, Written) << device.catalogue.parameters[outcome.change.parameter].name;
    EXPECT_EQ(result.outcomes[1].readBackText, "12,75");
    EXPECT_EQ(result.outcomes[2].readBackText, "0,5");

    // 12.75f is 0x414C0000 and 0.5f 0x3F000000: the low halves go first.
    const std::vector<std::string> writes = device.requestsOf("10");
    // Each float takes two registers, so the second request carries eight bytes from 1040: 0000
    // 414C, then 0000 3F00.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], hexLine(modbus::writeMultipleRegisters(1, 1000, Bytes{0x00, 0x05})));
    EXPECT_EQ(writes[1], hexLine(modbus::writeMultipleRegisters(
                             1, 1040, Bytes{0x00, 0x00, 0x41, 0x4C, 0x00, 0x00, 0x3F, 0x00})));

    // A fresh read confirms the device now holds the new values; page 2's second row is channel
    // 2's weight.
    const ParameterReadResult after = readParameters(device.meter.link, device.meter.device.layout, &device.catalogue, ",");
    EXPECT_EQ(after.table[0][0].value, "5");
    EXPECT_EQ(after.table[2][1].value, "0,5");
}

TEST(ParameterWrite, WhatTheDeviceRefusedOrKeptIsTold)
{
    struct Case {
        const char* what;
        const char* scenario;
        std::vector<ParameterWriteState> states;  // of the three changes below
        const char* told;
        MessageKind kind;
    };
    // Outcomes follow the order of the changes, not of the writes. The second change is at 1040,
    // the last write, so a refusal there leaves the other two written, while a refusal at 1000
    // stops the rest. A write that is acknowledged but whose read-back still shows 10 is NotTaken.
    const Case cases[] = {
        {"all taken", "", {Written, Written, Written}, "Параметры записаны в прибор и проверены чтением (3)",
         MessageKind::Information},
        // Writes go in register order, 1000, 1024, 1040; after a refusal
        // nothing more is sent.
        {"refused", "param-refuse 1000\n", {Refused, NotSent, NotSent}, "Прибор отказал в записи:\n  Номер узла учёта (код ошибки 4)",
         MessageKind::Error},
        {"refused later", "param-refuse 1040-1041 2\n", {Written, Refused, Written}, "Записаны не все параметры",
         MessageKind::Warning},
        {"acknowledged but kept", "param-keep 1040-1041\n", {Written, NotTaken, Written},
         "сохранил прежнее значение:\n  Вес импульса канала 1: записано 12,75, в приборе 10", MessageKind::Warning},
    };
    for (const Case& c : cases) {
        // Each case gets a new simulator, so one case's scenario can't affect the next.
        SimDevice device(c.scenario);
        ASSERT_TRUE(device.identified) << c.what;
        const std::vector<ParameterChange> changes = {
            device.change("Номер узла учёта", "3", "5", 5),
            device.change("Вес импульса канала 1", "10", "12,75", 12.75),
            device.change("Договорной расход", "12,5", "20", 20),
        };
        const ParameterWriteResult result = device.write(changes);
        std::vector<ParameterWriteState> states;
        for (const ParameterWriteOutcome& outcome : result.outcomes)
            states.push_back(outcome.state);
        EXPECT_EQ(states, c.states) << c.what;
        const UserMessage message = parameterWriteMessage(result, device.catalogue);
        // Only a fragment of the message is matched, along with its kind: information when all
        // were taken, error when the first write was refused, and warning in the other cases here.
        EXPECT_NE(message.text.find(c.told), std::string::npos) << c.what << ": " << message.text;
        EXPECT_EQ(message.kind, c.kind) << c.what;
    }
}

// Without the password, or to address 0 (a broadcast every device on the
// line would carry out), nothing is sent and nothing recorded.
TEST(ParameterWrite, NothingIsSentWithoutThePasswordOrToAddressZero)
{
    struct Case {
        bool access;
        std::uint8_t address;
        // A pointer to the result's flag that this case must set.
        bool ParameterWriteResult::*refusal;
        const char* told;
    };
    const Case cases[] = {
        {false, 1, &ParameterWriteResult::noAccess, "только после ввода пароля"},
        {true, 0, &ParameterWriteResult::broadcast, "по адресу 0 запись выполнили бы все приборы линии"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        SimDevice device;
        ASSERT_TRUE(device.identified);
        device.serviceAccess = c.access;
        device.meter.line.address = c.address;
        const ParameterWriteResult result = device.write({device.change("Номер узла учёта", "3", "5", 5)});
        EXPECT_TRUE(result.*c.refusal);
        EXPECT_TRUE(result.outcomes.empty());
        EXPECT_TRUE(device.requestsOf("10").empty());
        // Recording a write that sent nothing still reports success but creates no log file.
        EXPECT_TRUE(recordParameterWrite(device.folder(), device.meter.device.layout, result, device.catalogue));
        EXPECT_FALSE(std::filesystem::exists(device.folder() / kParameterLogName)) << "nothing was written, nothing recorded";
        EXPECT_NE(parameterWriteMessage(result, device.catalogue).text.find(c.told), std::string::npos);
    }
}

TEST(ParameterLog, OneLineAParameterAfterTheFieldLine)
{
    ParameterCatalogue catalogue{"T", {{0, "Адрес", 10, ParameterForm::Int16, "", 1, 247, true, 4},
                                       {2, "Вес; л", 20, ParameterForm::Float, "", 0, 1000, true, 5}}};
    ParameterWriteResult result;
    // Each outcome is the change, its state, the exception code and the read-back text.
    result.outcomes = {{{0, "17", "5", 5}, Written, 0, "5"},
                       {{1, "10", "12,75", 12.75}, NotTaken, 0, "10"},
                       {{1, "10", "3", 3}, Refused, 4, ""}};
    // The semicolon in the name comes out as a comma so it can't split the field. A NotTaken line
    // quotes the read-back value, and a Refused one the exception code.
    const std::string lines = parameterLogLines(result, catalogue, {"X-SIM 1", "1234"}, "2026-12-13 10:20:30");
    EXPECT_EQ(lines, "2026-12-13 10:20:30;X-SIM 1;1234;Адрес;17;5;записан\n"
                     "2026-12-13 10:20:30;X-SIM 1;1234;Вес, л;10;12,75;не принят: в приборе 10\n"
                     "2026-12-13 10:20:30;X-SIM 1;1234;Вес, л;10;3;отказ прибора, код 4\n");

    const test::TempDir dir;
    const std::filesystem::path log = dir.path() / kParameterLogName;
    // The header is written only when the file is first created; the second append adds just its
    // line.
    ASSERT_TRUE(appendParameterLog(log, "a\n"));
    ASSERT_TRUE(appendParameterLog(log, "b\n"));
    EXPECT_EQ(test::readFile(log), "Дата и время;Прибор;Номер;Параметр;Было;Стало;Результат\na\nb\n");
    // A folder that does not exist is not created, and the append fails.
    EXPECT_FALSE(appendParameterLog(dir.path() / "missing" / kParameterLogName, "c\n"));

    // A link or a FIFO put where the record goes (a fallback folder under
    // /tmp is open to other users) is refused, at once and untouched.
    const test::TempDir other;
    const std::filesystem::path victim = other.write("victim", "kept\n");
    std::filesystem::create_symlink(victim, other.path() / kParameterLogName);
    EXPECT_FALSE(appendParameterLog(other.path() / kParameterLogName, "c\n"));
    EXPECT_EQ(test::readFile(victim), "kept\n");
    const test::TempDir fifo;
    ASSERT_EQ(::mkfifo((fifo.path() / kParameterLogName).c_str(), 0600), 0);
    EXPECT_FALSE(appendParameterLog(fifo.path() / kParameterLogName, "c\n"));
}

TEST(ParameterLog, AWriteAgainstTheDeviceIsRecordedWithItsNameAndNumber)
{
    // Channel 1's weight is acknowledged but kept, so its record states the value the device still
    // holds.
    SimDevice device("param-keep 1040-1041\n");
    ASSERT_TRUE(device.identified);
    const ParameterWriteResult result =
        device.write({device.change("Номер узла учёта", "3", "7", 7), device.change("Вес импульса канала 1", "10", "2", 2)});
    ASSERT_TRUE(recordParameterWrite(device.folder(), device.meter.device.layout, result, device.catalogue));
    std::istringstream lines(test::readFile(device.folder() / kParameterLogName));
    std::string line;
    std::getline(lines, line);
    std::vector<std::string> records;
    while (std::getline(lines, line))
        records.push_back(line.substr(20));  // after the date and time
    // The device's name and number come from the identification.
    EXPECT_EQ(records, (std::vector<std::string>{"X-SIM 1;1234;Номер узла учёта;3;7;записан",
                                                  "X-SIM 1;1234;Вес импульса канала 1;10;2;не принят: в приборе 10"}));
}

}  // namespace
}  // namespace orvanic
