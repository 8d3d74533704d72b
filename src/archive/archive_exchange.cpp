#include "archive/archive_exchange.h"

#include <chrono>

#include "acquire/table_row.h"
#include "archive/record_period.h"
#include "link/modbus.h"
#include "link/own_protocol.h"
#include "link/value_codec.h"

namespace orvanic {
namespace {

constexpr std::uint8_t kArchiveCommand = 0x0A;
constexpr std::uint16_t kSelectRegister = 10;
constexpr std::uint16_t kRecordRegister = 256;
// The record may take a while to find: 6 s for its first byte, and the own
// protocol's longer pause between reads of an answer not yet whole.
constexpr ReceiveLimits kOwnLimits{5, 56000};
constexpr ReceiveLimits kModbusLimits{5, 19200};

std::string withPeriod(const std::string& period, std::string_view suffix)
{
    return period + std::string(suffix);
}

ArchiveOutcome fail(RowTexts& texts, std::string caption, ArchiveOutcome outcome)
{
    texts[0] = std::move(caption);
    return outcome;
}

// The record's hour and date, its values CountFields - 1 and CountFields.
// A description of fewer than two fields has no room for them, so there is
// nothing to compare.
bool modbusRecordIsOfPeriod(std::span<const std::uint8_t> answer, std::uint8_t countFields, const ArchiveWalk& walk)
{
    if (countFields < 2)
        return true;
    const auto value = [&](std::size_t k) {
        const auto b = answer.subspan(3 + 4 * k, 4);
        return DecodeFloat(b[2], b[3], b[0], b[1]);
    };
    return recordIsOfPeriod(walk, value(countFields - 1u), value(countFields));
}

}  // namespace

std::vector<std::uint8_t> ownArchiveRequest(std::uint8_t address, const ArchiveWalk& walk)
{
    const std::uint8_t params[] = {walk.arcYear, walk.arcMonth, walk.arcDay, walk.arcHour};
    std::vector<std::uint8_t> single = own::request(address, kArchiveCommand, params);
    std::vector<std::uint8_t> frame(single.begin(), single.begin() + 7);
    for (std::uint8_t p : params) {
        frame.push_back(p);
        if (p == own::kDle)
            frame.push_back(own::kDle);
    }
    frame.insert(frame.end(), single.begin() + 11, single.end());
    return frame;
}

std::vector<std::uint8_t> modbusArchiveSelect(std::uint8_t address, const ArchiveWalk& walk)
{
    return modbus::frame({address, modbus::kWriteMultipleRegisters, 0x00, kSelectRegister, 0x00, 0x03, 0x06, walk.arcYear,
                          kArchiveCommand, walk.arcDay, walk.arcMonth, 0xFF, walk.arcHour});
}

std::vector<std::uint8_t> modbusArchiveRead(std::uint8_t address, std::uint8_t countFields)
{
    return modbus::readHoldingRegisters(address, kRecordRegister, modbusRecordRegisters(countFields));
}

ExpectedAnswer archiveAnswer(Protocol protocol, std::uint8_t countFields)
{
    if (protocol == Protocol::Modbus)
        return ExpectedAnswer::modbus(modbus::kReadHoldingRegisters);
    return ExpectedAnswer::ownDoubled(4u * countFields + 4u);
}

ArchiveOutcome decodeArchiveAnswer(Protocol protocol, std::span<const std::uint8_t> answer, const RecordContext& context,
                                   const ArchiveWalk& walk, RowTexts& texts)
{
    const std::uint8_t countFields = context.description.CountFields;
    const std::string period = periodText(walk);
    if (protocol == Protocol::Modbus) {
        const std::size_t n = answer.size();
        if (n < modbus::kMinAnswerLength || !modbus::checksumMatches(answer))
            return fail(texts, std::string(text::kCrcError), ArchiveOutcome::CrcError);
        // All CountFields + 1 values, none of them past the frame.
        const std::size_t needed = 4u * (countFields + 1u);
        if (answer[modbus::kByteCountOffset] < needed || n - 5 < needed)
            return fail(texts, withPeriod(period, kStructureErrorCaption), ArchiveOutcome::TooShort);
        if (!modbusRecordIsOfPeriod(answer, countFields, walk))
            return fail(texts, withPeriod(period, kStructureErrorCaption), ArchiveOutcome::WrongPeriod);
        texts[0] = period;
        decodeModbusRecord(answer, context, texts);
        return ArchiveOutcome::Data;
    }
    // The own protocol's record carries no period of its own: the request
    // names the period, and its answer is to that request alone.
    const std::vector<std::uint8_t> a = own::undoubleDle(answer);
    if (a.size() < 8 || !own::checksumMatches(a))
        return fail(texts, std::string(text::kCrcError), ArchiveOutcome::CrcError);
    if (own::isNoDataAnswer(a))
        return fail(texts, std::string(kNoDataCaption), ArchiveOutcome::NoData);
    if ((a.size() - 4) / 4 < countFields)
        return fail(texts, withPeriod(period, kStructureErrorCaption), ArchiveOutcome::TooShort);
    texts[0] = period;
    decodeOwnRecord(a, context, texts);
    return ArchiveOutcome::Data;
}

ArchivePeriodResult readArchivePeriod(Link& link, const DeviceLayout& device, const ArchiveWalk& walk,
                                      const std::string& decimalSeparator, RowTexts& texts)
{
    const std::uint8_t countFields = device.CountFields;
    auto exchange = link.begin();
    const ExchangeSettings& settings = exchange.settings();
    const RecordContext context{device, settings.energyUnit, decimalSeparator};
    const Protocol protocol = protocolOf(settings.protocol);
    ReceiveResult received = ReceiveResult::NoAnswer;
    if (protocol == Protocol::Modbus) {
        // The select's answer is collected like any answer, so it can neither
        // be taken for the record nor collide with the read on a half-duplex
        // line; without one the read follows anyway.
        exchange.send(modbusArchiveSelect(settings.address, walk));
        received = exchange.receive(ReceiveLimits{}, ExpectedAnswer::modbus(modbus::kWriteMultipleRegisters));
        if (received == ReceiveResult::NoAnswer)
            received = exchange.pause(std::chrono::milliseconds(receivePauseMs(19200, settings.speed)))
                ? ReceiveResult::NoAnswer
                : ReceiveResult::Interrupted;
        if (received != ReceiveResult::Interrupted) {
            exchange.send(modbusArchiveRead(settings.address, countFields));
            received = exchange.receive(kModbusLimits, archiveAnswer(protocol, countFields));
        }
    } else {
        exchange.send(ownArchiveRequest(settings.address, walk));
        received = exchange.receive(kOwnLimits, archiveAnswer(protocol, countFields));
    }
    ArchivePeriodResult result;
    result.portLost = exchange.lost();
    const std::string period = periodText(walk);
    if (received == ReceiveResult::Interrupted)
        result.interrupted = true;
    else if (received == ReceiveResult::NoAnswer)
        result.outcome = fail(texts, withPeriod(period, kNoDataCaption), ArchiveOutcome::NoAnswer);
    else
        result.outcome = decodeArchiveAnswer(protocol, exchange.answer(), context, walk, texts);
    return result;
}

}  // namespace orvanic
