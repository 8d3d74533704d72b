// The simulated device's parameter registers, 1000..1199: the values its
// example catalogue describes, Modbus reads and writes of them and the
// refusals Modbus asks for, and the scenario lines that make writes fail
// (param-refuse) or not take hold (param-keep).

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "link/modbus.h"
#include "support/run_program.h"
#include "support/sim_device.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Registers = std::vector<std::uint16_t>;

// These are the Modbus exception codes the device is expected to send back in the refusal tests.
constexpr std::uint8_t kIllegalAddress = 0x02;
constexpr std::uint8_t kIllegalValue = 0x03;
constexpr std::uint8_t kSlaveDeviceFailure = 0x04;

// These take unsigned so that counts and doubled counts can be passed straight in. low keeps only
// the bottom byte: low(2 * 123) is 246.
std::uint8_t high(unsigned word) { return static_cast<std::uint8_t>(word >> 8); }
std::uint8_t low(unsigned word) { return static_cast<std::uint8_t>(word); }

// Everything the device sends back to one request.
Bytes ask(test::SimDevice& device, const Bytes& request)
{
    Bytes answer;
    // The device may answer in several timed pieces. Joining them lets a chunked answer compare
    // equal to a single frame.
    for (const auto& piece : device.answer(request).pieces)
        answer.insert(answer.end(), piece.bytes.begin(), piece.bytes.end());
    return answer;
}

Bytes writeRequest(std::uint16_t start, const Registers& values)
{
    const auto count = static_cast<unsigned>(values.size());
    // The body is unit 1, function, start and count (each high byte first), then the byte count of
    // 2 per register. For example, writeRequest(1000, {42}) gives 1, fn, 0x03, 0xE8, 0, 1, 2, 0,
    // 42 before framing.
    Bytes body = {1, modbus::kWriteMultipleRegisters, high(start), low(start), high(count), low(count),
                  low(2 * count)};
    for (const std::uint16_t value : values) {
        body.push_back(high(value));
        body.push_back(low(value));
    }
    return modbus::frame(std::move(body));
}

// The normal answer to a write: address, function, start and count.
Bytes writeEcho(std::uint16_t start, unsigned count)
{
    return modbus::frame({1, modbus::kWriteMultipleRegisters, high(start), low(start), high(count), low(count)});
}

Bytes exceptionAnswer(std::uint8_t function, std::uint8_t code)
{
    // The exception flag is ORed into the echoed function byte, followed by the single code byte.
    return modbus::frame({1, static_cast<std::uint8_t>(function | modbus::kExceptionFlag), code});
}

// The registers of a good read answer; empty for any other answer.
Registers readRegisters(test::SimDevice& device, std::uint16_t start, std::uint16_t count)
{
    const Bytes answer = ask(device, modbus::readHoldingRegisters(1, start, count));
    // A good answer is address, function, byte count, 2 bytes per register and a 2-byte checksum,
    // so 5 + 2 * count. Fourteen registers make 33 bytes. Anything else, including an exception,
    // yields an empty result.
    if (answer.size() != 5 + 2U * count || answer[1] != modbus::kReadHoldingRegisters || answer[2] != 2 * count
        || !modbus::checksumMatches(answer))
        return {};
    Registers regs;
    for (std::size_t k = 0; k < count; ++k)
        regs.push_back(static_cast<std::uint16_t>(answer[3 + 2 * k] << 8 | answer[4 + 2 * k]));
    return regs;
}

// All 200 parameter registers, in the two reads a 125-register limit needs.
Registers wholeSpace(test::SimDevice& device)
{
    // Each read is 100 registers, under the 125 a single read may ask for.
    Registers regs = readRegisters(device, 1000, 100);
    const Registers rest = readRegisters(device, 1100, 100);
    regs.insert(regs.end(), rest.begin(), rest.end());
    return regs;
}

// Two-register values: the low 16-bit half in the first register.
std::uint32_t pairAt(const Registers& regs, std::size_t k) { return std::uint32_t{regs[k + 1]} << 16 | regs[k]; }
// bit_cast reinterprets the 32 bits of the pair as an IEEE float, with no conversion.
float floatAt(const Registers& regs, std::size_t k) { return std::bit_cast<float>(pairAt(regs, k)); }
Registers floatRegisters(float value)
{
    // This is the inverse of floatAt: 0.5f is 0x3F000000, which becomes {0x0000, 0x3F00}.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint16_t>(bits), static_cast<std::uint16_t>(bits >> 16)};
}

TEST(SimParameters, StartWithTheValuesOfTheExampleCatalogue)
{
    test::SimDevice device;
    // 66 registers reach 1065, the high half of the last catalogue float at 1064.
    const Registers regs = readRegisters(device, 1000, 66);
    ASSERT_EQ(regs.size(), 66u);
    const auto at = [](int reg) { return static_cast<std::size_t>(reg - 1000); };

    EXPECT_EQ(regs[at(1000)], 3);
    // The pair is cast to a signed 32-bit value, so the check covers a signed two-register value.
    EXPECT_EQ(static_cast<std::int32_t>(pairAt(regs, at(1001))), 1234);
    EXPECT_EQ(regs[at(1003)], 60);
    EXPECT_EQ(regs[at(1004)], 105);
    // 12.5 is 0x41480000: the low half, all zeros, comes first.
    EXPECT_EQ(regs[at(1024)], 0x0000);
    EXPECT_EQ(regs[at(1025)], 0x4148);
    const struct {
        int reg;
        float value;
    } floats[] = {{1020, 0.25f}, {1022, 0.5f}, {1024, 12.5f}, {1040, 10.0f}, {1042, 10.0f},
                  {1044, 0.125f}, {1046, -0.25f}, {1060, 5.0f}, {1062, 2.5f}, {1064, 998.0f}};
    for (const auto& f : floats)
        EXPECT_EQ(floatAt(regs, at(f.reg)), f.value) << f.reg;

    // Whatever the catalogue leaves out is 0, up to the last register.
    for (const int reg : {1005, 1019, 1026, 1039, 1048, 1059})
        EXPECT_EQ(regs[at(reg)], 0) << reg;
    // 1066 + 125 reaches 1190, the largest read allowed. The single read of 1199 covers the
    // space's last register.
    EXPECT_EQ(readRegisters(device, 1066, 125), Registers(125, 0));
    EXPECT_EQ(readRegisters(device, 1199, 1), Registers{0});
}

TEST(SimParameters, StoreWhatIsWrittenAndNothingBeside)
{
    test::SimDevice device;
    const Registers before = wholeSpace(device);
    ASSERT_EQ(before.size(), 200u);

    Registers twoFloats = floatRegisters(0.5f);
    const Registers second = floatRegisters(-3.75f);
    twoFloats.insert(twoFloats.end(), second.begin(), second.end());
    EXPECT_EQ(ask(device, writeRequest(1040, twoFloats)), writeEcho(1040, 4));
    EXPECT_EQ(ask(device, writeRequest(1000, {0xFFFE})), writeEcho(1000, 1));
    // The last two registers of the space, and all 123 a write may carry.
    EXPECT_EQ(ask(device, writeRequest(1198, {0x1234, 0xABCD})), writeEcho(1198, 2));
    // Registers 1070..1192 land at indexes 70..192, which is why the fill below ends at begin() +
    // 193.
    EXPECT_EQ(ask(device, writeRequest(1070, Registers(123, 0x0101))), writeEcho(1070, 123));

    Registers expected = before;
    // Index 40 is register 1040, since indexes count from 1000.
    std::copy(twoFloats.begin(), twoFloats.end(), expected.begin() + 40);
    expected[0] = 0xFFFE;
    std::fill(expected.begin() + 70, expected.begin() + 193, 0x0101);
    expected[198] = 0x1234;
    expected[199] = 0xABCD;
    const Registers after = wholeSpace(device);
    EXPECT_EQ(after, expected);
    // Index 42 holds the second float, written at 1042.
    EXPECT_EQ(floatAt(after, 42), -3.75f);
}

TEST(SimParameters, RefuseReadsAndWritesReachingOutsideAsModbusSays)
{
    test::SimDevice device;
    const Registers before = wholeSpace(device);
    const struct {
        const char* what;
        Bytes request;
        std::uint8_t code;
    } cases[] = {
        {"read running past 1199", modbus::readHoldingRegisters(1, 1190, 11), kIllegalAddress},
        {"read after the space", modbus::readHoldingRegisters(1, 1200, 1), kIllegalAddress},
        {"read starting before it", modbus::readHoldingRegisters(1, 999, 2), kIllegalAddress},
        {"read of 126 registers", modbus::readHoldingRegisters(1, 1000, 126), kIllegalValue},
        {"read of none", modbus::readHoldingRegisters(1, 1000, 0), kIllegalValue},
        {"write running past 1199", writeRequest(1198, {1, 2, 3}), kIllegalAddress},
        {"write starting before it", writeRequest(995, Registers(10, 7)), kIllegalAddress},
        {"write after it", writeRequest(1200, {7}), kIllegalAddress},
        {"write of 124 registers", writeRequest(1000, Registers(124, 7)), kIllegalValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Byte 1 of the request is its function, which the exception answer echoes with the flag
        // set.
        EXPECT_EQ(ask(device, c.request), exceptionAnswer(c.request[1], c.code));
    }
    // No refused request may change any register.
    EXPECT_EQ(wholeSpace(device), before);
}

TEST(SimParameters, ParamKeepAcknowledgesButKeepsThoseRegisters)
{
    test::SimDevice device("param-keep 1000\nparam-keep 1022-1023\n");
    Registers threeFloats;
    for (const float value : {1.5f, 2.5f, 3.5f}) {
        const Registers regs = floatRegisters(value);
        threeFloats.insert(threeFloats.end(), regs.begin(), regs.end());
    }
    EXPECT_EQ(ask(device, writeRequest(1020, threeFloats)), writeEcho(1020, 6));
    // Register 1000 is kept while the float at 1020 is written in the same request. Only the kept
    // registers are left untouched, and the echo is the normal one.
    EXPECT_EQ(ask(device, writeRequest(1000, {42})), writeEcho(1000, 1));
    EXPECT_EQ(ask(device, writeRequest(1001, {7, 0})), writeEcho(1001, 2));

    const Registers regs = readRegisters(device, 1000, 26);
    ASSERT_EQ(regs.size(), 26u);
    // 3 is the catalogue value, not the 42 that was written.
    EXPECT_EQ(regs[0], 3);  // kept
    // The pair is low half first, so {7, 0} reads back as 7.
    EXPECT_EQ(pairAt(regs, 1), 7u);  // its neighbour stored
    EXPECT_EQ(floatAt(regs, 20), 1.5f);
    // 0.5 is the catalogue value at 1022, which is kept, while the floats on either side are
    // stored.
    EXPECT_EQ(floatAt(regs, 22), 0.5f);  // kept
    EXPECT_EQ(floatAt(regs, 24), 3.5f);
}

TEST(SimParameters, ParamRefuseAnswersWithItsCodeAndStoresNothing)
{
    // The first line uses the default code 4 and the second gives its own code, 6.
    test::SimDevice device("param-refuse 1040-1041\nparam-refuse 1062 6\n");
    const Registers before = wholeSpace(device);
    const struct {
        const char* what;
        std::uint16_t start;
        Registers values;
        std::uint8_t code;
    } refused[] = {
        {"reaching the range's start", 1038, {1, 2, 3}, kSlaveDeviceFailure},
        {"from the range's end on", 1041, {1, 2}, kSlaveDeviceFailure},
        {"over the whole range and more", 1030, Registers(20, 9), kSlaveDeviceFailure},
        {"a code of its own", 1060, {1, 2, 3, 4}, 6},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // Each case touches at least one refused register: 1038..1040, 1041..1042, 1030..1049, and
        // 1060..1063, which covers 1062.
        EXPECT_EQ(ask(device, writeRequest(c.start, c.values)), exceptionAnswer(modbus::kWriteMultipleRegisters, c.code));
    }
    // A refusal stores none of the request, not even its allowed registers.
    EXPECT_EQ(wholeSpace(device), before);

    // Right beside a refused range a write goes through.
    EXPECT_EQ(ask(device, writeRequest(1038, {5, 6})), writeEcho(1038, 2));
    EXPECT_EQ(ask(device, writeRequest(1042, {8})), writeEcho(1042, 1));
    // 1040 and 1041 still hold their original values, taken from before at indexes 40 and 41.
    EXPECT_EQ(readRegisters(device, 1038, 5), (Registers{5, 6, before[40], before[41], 8}));
}

TEST(SimParameters, ScenarioRefusesBadParameterLines)
{
    test::TempDir dir;
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"param-refuse 999", "register range '999' is outside the parameter registers 1000-1199"},
        {"param-keep 1190-1200", "register range '1190-1200' is outside the parameter registers 1000-1199"},
        {"param-keep 1010-1000", "register range '1010-1000' ends before it starts"},
        {"param-keep 1000-1001-1002", "bad register range '1000-1001-1002'"},
        {"param-keep 10x0", "bad register '10x0'"},
        {"param-refuse 1000 0", "bad exception code '0'"},
        {"param-refuse 1000 256", "bad exception code '256'"},
        {"param-refuse", "expected: param-refuse FIRST[-LAST] [CODE]"},
        {"param-refuse 1000 4 4", "expected: param-refuse FIRST[-LAST] [CODE]"},
        {"param-keep 1000 4", "expected: param-keep FIRST[-LAST]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // On the second line, so that the line number is seen to be counted.
        const auto file = dir.write("scenario.txt", std::string("param-keep 1100\n") + c.line + "\n");
        const test::ProgramResult r = test::runProgram({ORVANIC_SIM_PATH, "--scenario", file.string()}, dir.path());
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.err, "orvanic-sim: " + file.string() + ":2: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace orvanic
