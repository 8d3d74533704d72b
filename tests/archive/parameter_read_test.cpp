// The device parameter read: its request, the checks of its answer, the
// texts the editor writes back, and one read against the simulated device.

#include <gtest/gtest.h>

#include <filesystem>
#include <variant>

#include "archive/parameter_read.h"
#include "archive/parameter_table.h"
#include "link/modbus.h"
#include "session/connect_device.h"
#include "support/device_link.h"
#include "support/sim_process.h"
#include "support/status_print.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each case gives the address, CountFields and the exact frame: function 3 from register 0, with a
// count of 2 x CountFields + 2 of which only the low byte is sent. For CountFields 4 the count is
// 10 (0x0A), and for 6 it is 14 (0x0E).
TEST(ParameterReadRequest, ReadsFromRegisterZeroWithTheCountKeptToEightBits)
{
    struct Case {
        std::uint8_t address;
        std::uint8_t countFields;
        Bytes request;
    };
    const Case cases[] = {
        // The textbook "read 10 registers from 0 of device 1".
        {0x01, 4, {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}},
        {0x11, 6, {0x11, 0x03, 0x00, 0x00, 0x00, 0x0E, 0xC6, 0x9E}},
        // 2 x 127 + 2 = 256 and 2 x 200 + 2 = 402 lose their ninth bit.
        {0x01, 127, {0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x45, 0xCA}},
        {0xFF, 200, {0xFF, 0x03, 0x00, 0x00, 0x00, 0x92, 0xD1, 0xB9}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parameterReadRequest(c.address, c.countFields), c.request)
            << "address " << int(c.address) << ", CountFields " << int(c.countFields);
}

// Every answer is checked as the reply to a read of two registers. A good one hands back its four
// value bytes, and any other outcome leaves the registers empty.
TEST(ParameterReadAnswer, Checks)
{
    using enum StatusCode;
    // Two registers asked of device 1.
    const Bytes good = modbus::frame({0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B});
    Bytes badCrc = good;
    // Flipping one CRC bit leaves the payload as it was, so only the checksum can reject it.
    badCrc.back() ^= 0x01;
    Bytes flipped = good;
    // Byte 4 is the low byte of the first value; changing it after framing makes the stored CRC
    // disagree, so the outcome is Garbled rather than a wrong value.
    flipped[4] ^= 0x40;
    struct Case {
        const char* what;
        Bytes answer;
        std::uint8_t address;
        StatusCode outcome;
    };
    // Checksum faults and frames too short give Garbled. A well-framed reply from another device,
    // with another function, or with a byte count that fits neither two registers nor the frame
    // gives BadAnswer. 0x83 is function 3 with the high bit set, and only its three-byte form is
    // Refused.
    const Case cases[] = {
        {"good", good, 1, Ok},
        {"address 0 takes the device's own", good, 0, Ok},
        {"wrong checksum", badCrc, 1, Garbled},
        {"a value byte garbled", flipped, 1, Garbled},
        {"cut short", Bytes(good.begin(), good.begin() + 4), 1, Garbled},
        {"nothing but a CRC", modbus::frame({0x01}), 1, Garbled},
        {"empty", {}, 1, Garbled},
        {"exception", modbus::frame({0x01, 0x83, 0x02}), 1, Refused},
        {"exception with a byte more", modbus::frame({0x01, 0x83, 0x02, 0x00}), 1, BadAnswer},
        {"one register instead of two", modbus::frame({0x01, 0x03, 0x02, 0x00, 0x0A}), 1, BadAnswer},
        {"byte count beyond the frame", modbus::frame({0x01, 0x03, 0x06, 0x00, 0x0A, 0x00, 0x0B}), 1, BadAnswer},
        {"byte count short of the frame", modbus::frame({0x01, 0x03, 0x02, 0x00, 0x0A, 0x00, 0x0B}), 1, BadAnswer},
        {"another device", modbus::frame({0x02, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B}), 1, BadAnswer},
        {"another function", modbus::frame({0x01, 0x04, 0x04, 0x00, 0x0A, 0x00, 0x0B}), 1, BadAnswer},
    };
    for (const Case& c : cases) {
        const ParameterReadCheck check = checkParameterReadAnswer(c.answer, c.address, 2);
        EXPECT_EQ(check.outcome, c.outcome) << c.what;
        if (c.outcome == Ok)
            EXPECT_EQ(Bytes(check.registers.begin(), check.registers.end()), (Bytes{0x00, 0x0A, 0x00, 0x0B})) << c.what;
        else
            EXPECT_TRUE(check.registers.empty()) << c.what;
    }
    // The exception's own code, the byte after 0x83, is handed out for the message.
    EXPECT_EQ(checkParameterReadAnswer(modbus::frame({0x01, 0x83, 0x02}), 1, 2).exceptionCode, 2);
}

TEST(ParameterReadAnswer, WhatTheOperatorIsTold)
{
    using enum StatusCode;
    // The Refused text must carry the 2 passed here.
    auto told = [](StatusCode outcome) { return parameterReadMessage(outcome, 2); };
    EXPECT_EQ(told(Ok), std::nullopt);
    EXPECT_EQ(told(Stopped), std::nullopt) << "the window is closing";
    EXPECT_EQ(told(NoAnswer), UserMessage::error("Устройство не отвечает.", "Сообщение об ошибке"));
    EXPECT_EQ(told(Garbled), UserMessage::retryableWarning("Ошибка CRC", "Внимание"));
    ASSERT_TRUE(told(Refused));
    EXPECT_NE(told(Refused)->text.find("2"), std::string::npos) << told(Refused)->text;
    ASSERT_TRUE(told(BadAnswer));
    EXPECT_EQ(told(BadAnswer)->caption, "Внимание");
}

// One read without a catalogue against the simulated device, after a logged
// identification: it stays out of the log but not out of the exchange
// monitor, and shows the registers read as they are.
TEST(ParameterRead, AgainstTheSimulatorUnloggedButMonitored)
{
    // The test moves into a temporary folder so the log the session writes lands there; the old
    // folder is put back at the end.
    const test::TempDir dir;
    const std::filesystem::path oldDir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::filesystem::path requests = dir.path() / "requests.txt";
    {
        test::SimProcess sim({"--record", requests.string()});
        test::DeviceLink meter;
        meter.line.port = sim.portPath();
        meter.line.protocol = 0;  // the read is Modbus whatever the setting says
        meter.line.address = 1;
        meter.line.logging = true;
        ASSERT_TRUE(meter.connect().status.ok());
        // The size after the logged identification is the baseline that the read must leave
        // unchanged.
        const auto logSize = std::filesystem::file_size("QN.log");

        // The monitor runs only around the read, so the batch holds just its request and answer.
        meter.link.monitor.start();
        // With no catalogue, each register comes back as a plain numbered row on the first page
        // that can't be written and maps to no parameter.
        const ParameterReadResult result = readParameters(meter.link, meter.device.layout, nullptr, ",");
        const FrameMonitor::Batch seen = meter.link.monitor.take();
        EXPECT_EQ(result.outcome, StatusCode::Ok);
        const std::vector<ParameterRow>& rows = result.table[0];
        ASSERT_EQ(rows.size(), parameterRegisterCount(meter.device.layout.CountFields));
        EXPECT_EQ(rows[0].name, "Регистр 0");
        EXPECT_EQ(rows.back().name, "Регистр " + std::to_string(rows.size() - 1));
        for (const ParameterRow& row : rows)
            EXPECT_FALSE(row.writable || row.parameter) << row.name;
        for (std::size_t page = 1; page < kParameterPageCount; ++page)
            EXPECT_TRUE(result.table[page].empty());
        EXPECT_EQ(std::filesystem::file_size("QN.log"), logSize) << "the read stays out of the log";
        ASSERT_EQ(seen.frames.size(), 2u);
        EXPECT_EQ(seen.frames[0].direction, FrameDirection::Sent);
        EXPECT_EQ(seen.frames[0].bytes, parameterReadRequest(1, meter.device.layout.CountFields));
        EXPECT_EQ(seen.frames[1].direction, FrameDirection::Received);
        // A read answer is address, function and byte count, then two bytes per register, then a
        // two-byte CRC: 5 bytes beyond the data.
        EXPECT_EQ(seen.frames[1].bytes.size(), 5u + 2u * parameterRegisterCount(meter.device.layout.CountFields));
        meter.link.closePort();
    }
    const std::string recorded = test::readFile(requests);
    // The leading newline means the read is not the first recorded request, and 0x0E (14
    // registers) agrees with the request compared above.
    EXPECT_NE(recorded.find("\n01 03 00 00 00 0E"), std::string::npos) << recorded;
    std::filesystem::current_path(oldDir);
}

}  // namespace
}  // namespace orvanic
