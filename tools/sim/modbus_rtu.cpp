/*
 * Serves Modbus RTU for the simulated device. scan finds where a request frame ends in the
 * incoming bytes and checks its CRC. answer sends report-slave-id, read-holding and write-multiple
 * to the helpers below and answers any other function with an illegal-function exception. Reads
 * map register starts onto the clock, the current, screen and selected archive records, and the
 * parameter space. Writes go to the parameter space or, at register 10, run a select-period or
 * set-clock command. archivePeriod and selectedPeriod let the fault plan see which period a
 * request touches without running it.
 */
#include "modbus_rtu.h"

#include "crc.h"
#include "device.h"
#include "parameter_space.h"

#include <algorithm>
#include <bit>

namespace orvanic::sim {

namespace {

constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::uint8_t kWriteMultiple = 0x10;
constexpr std::uint8_t kReportSlaveId = 0x11;
constexpr std::uint8_t kExceptionFlag = 0x80;

constexpr std::uint8_t kIllegalFunction = 0x01;
constexpr std::uint8_t kIllegalAddress = 0x02;
constexpr std::uint8_t kIllegalValue = 0x03;

constexpr std::uint16_t kClockStart = 0;
constexpr std::uint16_t kClockRegisters = 3;
constexpr std::uint16_t kScreenStart = 20;
constexpr std::uint16_t kCurrentStart = 100;
// A read from 256 returns the record of the period last selected through register 10.
constexpr std::uint16_t kArchiveStart = 256;
constexpr std::uint16_t kWriteStart = 10;
constexpr std::uint8_t kSetClockTag = 0x01;
constexpr std::uint8_t kSelectPeriodTag = 0x0A;
// These limits keep each frame within 256 bytes: 125 registers make a 255-byte read answer (5 +
// 250), and 123 registers make a 255-byte write request (9 + 246).
constexpr std::uint16_t kMaxReadRegisters = 125;
constexpr std::uint16_t kMaxWriteRegisters = 123;

constexpr std::size_t kMinFrame = 4;  // address, function, CRC
constexpr std::size_t kMaxFrame = 256;
constexpr std::size_t kMaxSlaveIdBytes = 250;  // what fits into one RTU frame
constexpr std::uint8_t kSlaveIdPad = '|';

void appendWord(Bytes& out, std::uint16_t word)
{
    out.push_back(highByte(word));
    out.push_back(lowByte(word));
}

// A device float goes out as two registers, the low 16-bit half first.
void appendRegisterFloat(Bytes& out, float value)
{
    // 1.0f has bits 0x3F800000 and goes out as 00 00 3F 80.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    appendWord(out, static_cast<std::uint16_t>(bits & 0xFFFF));
    appendWord(out, static_cast<std::uint16_t>(bits >> 16));
}

Bytes withCrc(Bytes frame)
{
    appendCrc(frame, modbusCrc(frame));
    return frame;
}

Bytes exception(const Request& request, std::uint8_t code)
{
    // The function code gets its top bit set, so 03 becomes 83, followed by the exception code.
    return withCrc({request.address, static_cast<std::uint8_t>(request.code | kExceptionFlag), code});
}

struct LengthGuess {
    enum class Kind {
        Known,       // `length` bytes
        Pending,     // more bytes are needed to tell
        Impossible,  // the bytes cannot be a request
        Unknown,     // a function of unknown layout
    };
    Kind kind;
    std::size_t length = 0;
};

// Functions the device does not serve still need their length so that they
// can be answered with "illegal function".
LengthGuess requestLength(std::span<const std::uint8_t> bytes)
{
    using Kind = LengthGuess::Kind;
    // Lengths include the address and the CRC. A read holding request is address, function, start
    // (2), count (2) and CRC (2), which makes 8 bytes.
    switch (bytes[1]) {
    case 0x07: case 0x0B: case 0x0C: case 0x11:
        return {Kind::Known, 4};
    case 0x18:
        return {Kind::Known, 6};
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x08:
        return {Kind::Known, 8};
    case 0x16:
        return {Kind::Known, 10};
    // The first 7 bytes give the quantity and the byte count. Writing 2 registers needs byte count
    // 4 and makes a 13-byte frame; 10 coils need 2 bytes. A zero quantity or a mismatched byte
    // count cannot be a request.
    case 0x0F: case 0x10: {
        if (bytes.size() < 7)
            return {Kind::Pending};
        const std::size_t quantity = wordAt(bytes, 4);
        const std::size_t byteCount = bytes[6];
        const std::size_t expected = bytes[1] == 0x10 ? quantity * 2 : (quantity + 7) / 8;
        if (quantity == 0 || byteCount != expected)
            return {Kind::Impossible};
        return {Kind::Known, 9 + byteCount};
    }
    case 0x17:
        if (bytes.size() < 11)
            return {Kind::Pending};
        // Byte 10 counts the bytes that follow the fixed part, up to the CRC.
        return {Kind::Known, 13 + static_cast<std::size_t>(bytes[10])};
    default:
        return {Kind::Unknown};
    }
}

// For functions of unknown layout the frame ends where a checksum fits.
std::size_t lengthByChecksum(std::span<const std::uint8_t> bytes)
{
    const std::size_t limit = std::min(bytes.size(), kMaxFrame);
    // The shortest length from 4 upward whose last two bytes match the CRC of the rest wins. If no
    // length up to 256 matches, the result is 0.
    for (std::size_t length = kMinFrame; length <= limit; ++length) {
        if (modbusCrc(bytes.first(length - 2)) == storedCrc(bytes[length - 2], bytes[length - 1]))
            return length;
    }
    return 0;
}

Bytes slaveIdAnswer(const Request& request, const Device& device)
{
    // Two characters per register, the first one in the low byte.
    Bytes text = device.description();
    // A 251-byte description is cut to 250. An odd length gets a '|' pad so that every register is
    // whole.
    if (text.size() > kMaxSlaveIdBytes)
        text.resize(kMaxSlaveIdBytes);
    if (text.size() % 2 != 0)
        text.push_back(kSlaveIdPad);
    Bytes frame{request.address, request.code, lowByte(static_cast<std::uint32_t>(text.size()))};
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // The text is swapped in pairs: "AB" goes out as B, then A.
        frame.push_back(text[i + 1]);
        frame.push_back(text[i]);
    }
    return withCrc(std::move(frame));
}

Bytes recordRegisters(const Record& record)
{
    Bytes data;
    for (const RecordValue& value : record.values)
        appendRegisterFloat(data, value.asFloat());
    for (float extra : record.extras)
        appendRegisterFloat(data, extra);
    return data;
}

Bytes clockRegisters(const ClockFields& now)
{
    const auto byte = [](int value) { return lowByte(static_cast<std::uint32_t>(value)); };
    // Three registers: month/year, hour/day and second/minute, each with the first value in the
    // high byte.
    return {byte(now.month), byte(now.year % 100), byte(now.hour), byte(now.day), byte(now.second), byte(now.minute)};
}

Bytes readAnswer(const Request& request, Device& device)
{
    const std::uint16_t start = wordAt(request.data, 0);
    const std::uint16_t count = wordAt(request.data, 2);
    // A count of 0 or 126 is refused with illegal value before the start is looked at.
    if (count == 0 || count > kMaxReadRegisters)
        return exception(request, kIllegalValue);

    Bytes data;
    if (start >= kClockStart && start < kClockStart + kClockRegisters) {
        data = clockRegisters(device.clock());
        // Start 1 drops month and year, so the answer begins at hour/day. Start 2 begins at
        // second/minute.
        data.erase(data.begin(), data.begin() + 2 * (start - kClockStart));
    } else if (start == kCurrentStart) {
        data = recordRegisters(device.nextCurrentRecord());
    } else if (start == kScreenStart) {
        data = recordRegisters(device.nextScreenRecord());
    } else if (start == kArchiveStart && device.selectedArchivePeriod()) {
        data = recordRegisters(device.archiveRecord(*device.selectedArchivePeriod()));
    } else if (ParameterSpace::holds(start, count)) {
        for (std::uint16_t word : device.parameters().read(start, count))
            appendWord(data, word);
    } else {
        return exception(request, kIllegalAddress);
    }
    // Serve exactly what was asked: zeros past the end, or cut short.
    data.resize(2U * count, 0);

    // The byte count is at most 250, so it fits in one byte.
    Bytes frame{request.address, request.code, lowByte(2U * count)};
    frame.insert(frame.end(), data.begin(), data.end());
    return withCrc(std::move(frame));
}

// Register 10 carries the year in its high byte and what to do in its low
// one. The period a select names: yy 0A dd mm FF hh.
std::optional<ArchivePeriod> periodSelected(std::span<const std::uint8_t> values)
{
    if (values.size() != 6 || values[1] != kSelectPeriodTag)
        return std::nullopt;
    // The bytes go to ArchivePeriod in the order 0, 3, 2, 5, that is yy, mm, dd, hh of that
    // layout. The FF byte is not checked.
    return ArchivePeriod{values[0], values[3], values[2], values[5]};
}

// False for a command the device does not know.
bool runCommand(std::span<const std::uint8_t> values, Device& device)
{
    if (const std::optional<ArchivePeriod> period = periodSelected(values)) {
        device.selectArchivePeriod(*period);
    } else if (values.size() == 8 && values[1] == kSetClockTag) {
        // yy 01 dd mm mi hh FF ss
        device.setClock({2000 + values[0], values[3], values[2], values[5], values[4], values[7]});
    } else {
        return false;
    }
    return true;
}

std::vector<std::uint16_t> words(std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint16_t> result;
    // An odd trailing byte is left out.
    for (std::size_t pos = 0; pos + 1 < bytes.size(); pos += 2)
        result.push_back(wordAt(bytes, pos));
    return result;
}

Bytes writeAnswer(const Request& request, Device& device)
{
    const std::uint16_t start = wordAt(request.data, 0);
    const std::uint16_t count = wordAt(request.data, 2);
    if (count == 0 || count > kMaxWriteRegisters)
        return exception(request, kIllegalValue);
    // The data holds start, count, a byte count and then the values, so the values begin at byte
    // 5. Count 2 needs 4 value bytes, or the request is refused with illegal address.
    const std::span<const std::uint8_t> values = std::span(request.data).subspan(5);
    if (values.size() != 2U * count)
        return exception(request, kIllegalAddress);

    if (ParameterSpace::holds(start, count)) {
        // Whatever code the parameter space refuses with goes back as the exception code.
        if (const std::optional<std::uint8_t> refusal = device.parameters().write(start, words(values)))
            return exception(request, *refusal);
    } else if (start != kWriteStart || !runCommand(values, device)) {
        return exception(request, kIllegalAddress);
    }
    // Success echoes the start and the count, with no values.
    Bytes frame{request.address, request.code};
    appendWord(frame, start);
    appendWord(frame, count);
    return withCrc(std::move(frame));
}

}  // namespace

FrameScan ModbusRtu::scan(std::span<const std::uint8_t> bytes) const
{
    if (bytes.size() < 2)
        return FrameScan::needMore();
    // Function 0 does not exist and high codes are answers, not requests.
    if (bytes[1] == 0 || (bytes[1] & kExceptionFlag) != 0)
        return FrameScan::notAFrame();

    const LengthGuess guess = requestLength(bytes);
    std::size_t length = guess.length;
    switch (guess.kind) {
    case LengthGuess::Kind::Impossible:
        return FrameScan::notAFrame();
    case LengthGuess::Kind::Pending:
        return FrameScan::needMore();
    case LengthGuess::Kind::Known:
        if (bytes.size() < length)
            return FrameScan::needMore();
        break;
    case LengthGuess::Kind::Unknown:
        length = lengthByChecksum(bytes);
        if (length == 0)
            return bytes.size() >= kMaxFrame ? FrameScan::notAFrame() : FrameScan::needMore();
        break;
    }

    const std::span<const std::uint8_t> frame = bytes.first(length);
    // A frame is Complete even with a bad CRC; checksumOk tells the caller.
    FrameScan scan{FrameScan::Result::Complete, length, false, {}};
    scan.checksumOk = modbusCrc(frame.first(length - 2)) == storedCrc(frame[length - 2], frame[length - 1]);
    // The request data is everything between the function code and the CRC.
    scan.request = {frame[0], frame[1], Bytes(frame.begin() + 2, frame.end() - 2)};
    return scan;
}

std::optional<ArchivePeriod> ModbusRtu::archivePeriod(const Request& request, const Device& device) const
{
    // Only a read holding request from register 256 is an archive read, and it asks for the
    // device's selected period.
    if (request.code != kReadHolding || request.data.size() < 2 || wordAt(request.data, 0) != kArchiveStart)
        return std::nullopt;
    return device.selectedArchivePeriod();
}

std::optional<ArchivePeriod> ModbusRtu::selectedPeriod(const Request& request) const
{
    // Start and count (4 bytes) and the byte count before the values.
    if (request.code != kWriteMultiple || request.data.size() < 5 || wordAt(request.data, 0) != kWriteStart)
        return std::nullopt;
    // A write there counts as a select only when its values have the select layout; a clock
    // setting gives nullopt.
    return periodSelected(std::span(request.data).subspan(5));
}

Bytes ModbusRtu::answer(const Request& request, Device& device) const
{
    switch (request.code) {
    case kReportSlaveId:
        return slaveIdAnswer(request, device);
    case kReadHolding:
        return readAnswer(request, device);
    case kWriteMultiple:
        return writeAnswer(request, device);
    default:
        return exception(request, kIllegalFunction);
    }
}

Bytes ModbusRtu::noData(const Request& request) const
{
    // No data is the same illegal-address exception that an unknown register gets.
    return exception(request, kIllegalAddress);
}

}  // namespace orvanic::sim
