/*
 * Builds poll requests for the own and Modbus protocols, states which answer to wait for, and
 * checks and decodes that answer into row texts. pollDevice ties these into one exchange, whose
 * settings give the address, protocol, energy unit and next interval. A failed check writes only
 * texts[0], so the other columns keep what earlier answers left.
 */
#include "acquire/poll_exchange.h"

#include "link/modbus.h"
#include "link/own_protocol.h"

namespace orvanic {
namespace {

constexpr std::uint8_t kCurrentCommand = 0x0B;
constexpr std::uint8_t kScreenCommand = 0x0C;
constexpr std::uint16_t kCurrentRegister = 100;
constexpr std::uint16_t kScreenRegister = 20;

// Own answers need CountFields x 4 bytes after their 4-byte head
// (CountFields - 1 values and the closing 10 03 with the checksum).
std::size_t ownLength(std::uint8_t countFields)
{
    // With CountFields 5 that is 24 bytes: 4 of head, 4 values of 4 bytes each, and the 4-byte
    // close.
    return 4u * countFields + 4u;
}

RowKind decodeOwn(std::span<const std::uint8_t> a, const RecordContext& context, const std::string& caption, RowTexts& texts)
{
    const std::size_t n = a.size();
    // Frames under 8 bytes are treated like a failed checksum.
    if (n < 8 || !own::checksumMatches(a)) {
        texts[0] = text::kCrcError;
        return RowKind::CrcError;
    }
    // A frame of the no-data length without its marks returns Unchanged and leaves texts
    // untouched.
    if (n == own::kNoDataAnswerLength) {
        if (!own::isNoDataAnswer(a))
            return RowKind::Unchanged;
        texts[0] = kNoDataCaption;
        return RowKind::NoData;
    }
    // This counts the whole 4-byte slots after the head: with CountFields 5, 24 bytes give 5 and
    // pass, and 20 bytes give 4 and fail.
    if ((n - 4) / 4 < context.description.CountFields) {
        texts[0] = kStructureErrorCaption;
        return RowKind::StructureError;
    }
    texts[0] = caption;
    decodeOwnRecord(a, context, texts);
    return RowKind::Data;
}

RowKind decodeModbus(std::span<const std::uint8_t> a, const RecordContext& context, const std::string& caption, RowTexts& texts)
{
    const std::size_t n = a.size();
    if (n < modbus::kMinAnswerLength || !modbus::checksumMatches(a)) {
        texts[0] = text::kCrcError;
        return RowKind::CrcError;
    }
    // All CountFields + 1 values, and no count that runs past the frame.
    const std::size_t needed = 4u * (context.description.CountFields + 1u);
    // n - 5 is the frame less its 3 head bytes and 2 checksum bytes; with CountFields 3, both the
    // declared byte count and that room must reach 16.
    if (a[modbus::kByteCountOffset] < needed || n - 5 < needed) {
        texts[0] = kStructureErrorCaption;
        return RowKind::StructureError;
    }
    texts[0] = caption;
    decodeModbusRecord(a, context, texts);
    return RowKind::Data;
}

}  // namespace

std::vector<std::uint8_t> pollRequest(Protocol protocol, PollKind kind, std::uint8_t address, std::uint8_t countFields)
{
    if (protocol == Protocol::Modbus)
        return modbus::readHoldingRegisters(address, kind == PollKind::Current ? kCurrentRegister : kScreenRegister,
                                            modbusRecordRegisters(countFields));
    return own::request(address, kind == PollKind::Current ? kCurrentCommand : kScreenCommand);
}

ExpectedAnswer pollAnswer(Protocol protocol, std::uint8_t countFields)
{
    // Modbus answers are awaited by function code, and own ones by a fixed length from
    // CountFields.
    if (protocol == Protocol::Modbus)
        return ExpectedAnswer::modbus(modbus::kReadHoldingRegisters);
    return ExpectedAnswer::own(ownLength(countFields));
}

RowKind decodePollAnswer(Protocol protocol, std::span<const std::uint8_t> answer, const RecordContext& context,
                         const std::string& caption, RowTexts& texts)
{
    return protocol == Protocol::Modbus ? decodeModbus(answer, context, caption, texts)
                                        : decodeOwn(answer, context, caption, texts);
}

PollResult pollDevice(Link& link, const DeviceLayout& device, PollKind kind, const std::string& decimalSeparator,
                      const std::function<std::string()>& caption, RowTexts& texts)
{
    const std::uint8_t countFields = device.CountFields;
    auto exchange = link.begin();
    const ExchangeSettings& settings = exchange.settings();
    const Protocol protocol = protocolOf(settings.protocol);
    PollResult result;
    // The interval comes from the settings this exchange holds, so each poll uses the settings
    // current at its own start.
    result.interval = std::chrono::seconds(settings.pollSeconds);
    exchange.send(pollRequest(protocol, kind, settings.address, countFields));
    result.received = exchange.receive(ReceiveLimits{}, pollAnswer(protocol, countFields));
    if (result.received == ReceiveResult::Received) {
        const RecordContext context{device, settings.energyUnit, decimalSeparator};
        // The caption is asked for only once an answer is in; without one, texts stay as they were
        // and row keeps its default.
        result.row = decodePollAnswer(protocol, exchange.answer(), context, caption(), texts);
    }
    return result;
}

}  // namespace orvanic
