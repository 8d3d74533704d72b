/*
 * Builds and checks the Modbus Read Holding Registers exchanges of the parameter editor.
 * checkParameterAnswerHead screens an answer's length, checksum, address and exception form, and
 * the write check uses it too. checkParameterReadAnswer adds the read's body checks and gives a
 * span of register bytes inside the answer. readRegisters runs one exchange for each range and
 * gathers the words by register number. parameterReadMessage turns a failed outcome into the
 * operator's message.
 */
#include "archive/parameter_read.h"

#include "acquire/record_decoder.h"
#include "link/modbus.h"

namespace orvanic {
namespace {

ParameterReadCheck checked(StatusCode outcome, std::uint8_t exceptionCode = 0)
{
    ParameterReadCheck check;
    check.outcome = outcome;
    check.exceptionCode = exceptionCode;
    return check;
}

}  // namespace

std::uint8_t parameterRegisterCount(std::uint8_t countFields)
{
    return modbusRecordRegisters(countFields);
}

std::vector<std::uint8_t> parameterReadRequest(std::uint8_t address, std::uint8_t countFields)
{
    return modbus::readHoldingRegisters(address, kParameterStartRegister, parameterRegisterCount(countFields));
}

ExpectedAnswer parameterReadAnswer()
{
    return ExpectedAnswer::modbus(modbus::kReadHoldingRegisters);
}

std::optional<StatusCode> checkParameterAnswerHead(std::span<const std::uint8_t> answer, std::uint8_t address,
                                                   std::uint8_t function, std::uint8_t& exceptionCode)
{
    using enum StatusCode;
    const std::size_t n = answer.size();
    // The checksum is tested before the address, so a damaged answer is Garbled rather than
    // another device's answer.
    if (n < modbus::kMinAnswerLength || !modbus::checksumMatches(answer))
        return Garbled;
    // Address 0 reaches whatever device is on an RS-232C line, and it may
    // answer with its own address.
    if (address != 0 && answer[0] != address)
        return BadAnswer;
    // Anything other than an exception answer, including another function, goes back to the
    // caller, which checks the function byte itself.
    if (answer[1] != (function | modbus::kExceptionFlag))
        return std::nullopt;
    // An exception answer must have exactly the shortest length: address, function, exception code
    // and CRC.
    if (n != modbus::kMinAnswerLength)
        return BadAnswer;
    // The exception code is the byte right after the function.
    exceptionCode = answer[2];
    return Refused;
}

ParameterReadCheck checkParameterReadAnswer(std::span<const std::uint8_t> answer, std::uint8_t address,
                                            std::uint8_t registerCount)
{
    using enum StatusCode;
    std::uint8_t exceptionCode = 0;
    if (const auto head = checkParameterAnswerHead(answer, address, modbus::kReadHoldingRegisters, exceptionCode))
        return checked(*head, exceptionCode);
    // For example, 10 registers give 20 data bytes, so the byte count field must be 20 and the
    // answer kDataOffset + 20 + 2 CRC bytes long.
    const std::size_t byteCount = 2u * registerCount;
    if (answer[1] != modbus::kReadHoldingRegisters || answer[modbus::kByteCountOffset] != byteCount
        || answer.size() != modbus::kDataOffset + byteCount + 2)
        return checked(BadAnswer);
    ParameterReadCheck good = checked(Ok);
    // The span points into `answer` and is only usable while that buffer lives. readRegisters uses
    // it before its exchange ends.
    good.registers = answer.subspan(modbus::kDataOffset, byteCount);
    return good;
}

RegisterRange bareParameterRange(std::uint8_t countFields)
{
    return {kParameterStartRegister, parameterRegisterCount(countFields)};
}

RegisterRead readRegisters(Link& link, std::span<const RegisterRange> ranges)
{
    RegisterRead read;
    read.outcome = StatusCode::Ok;
    for (const RegisterRange& range : ranges) {
        // Each range takes its own exchange with Logging::Off, so the answer is only read inside
        // this loop step.
        auto exchange = link.begin(Link::Logging::Off);
        const std::uint8_t address = exchange.settings().address;
        exchange.send(modbus::readHoldingRegisters(address, range.start, range.count));
        const ReceiveResult received = exchange.receive(ReceiveLimits{}, parameterReadAnswer());
        if (received != ReceiveResult::Received) {
            read.outcome = missingAnswerCode(received);
            // Words already gathered from earlier ranges are dropped, so a failed read never hands
            // back a partial register set.
            read.words.clear();
            return read;
        }
        // Every range is within a read's limit of 125 registers.
        const ParameterReadCheck check =
            checkParameterReadAnswer(exchange.answer(), address, static_cast<std::uint8_t>(range.count));
        if (check.outcome != StatusCode::Ok) {
            read.outcome = check.outcome;
            // The exception code only means something when the outcome is Refused.
            read.exceptionCode = check.exceptionCode;
            read.words.clear();
            return read;
        }
        // Registers come high byte first. For example, the bytes 0x01 0x2C give 300.
        for (std::uint16_t i = 0; i < range.count; ++i)
            read.words[static_cast<std::uint16_t>(range.start + i)] =
                static_cast<std::uint16_t>((check.registers[2 * i] << 8) | check.registers[2 * i + 1]);
    }
    return read;
}

std::optional<UserMessage> parameterReadMessage(StatusCode outcome, std::uint8_t exceptionCode)
{
    switch (outcome) {
    case StatusCode::NoAnswer:
        return noAnswerMessage();
    case StatusCode::Garbled:
        return crcErrorMessage();
    case StatusCode::Refused:
        return UserMessage::error(
            "Прибор отказал в чтении параметров (код ошибки " + std::to_string(exceptionCode) + ").", caption::kAttention);
    case StatusCode::BadAnswer:
        return UserMessage::error("Прибор передал неверный ответ на чтение параметров.", caption::kAttention);
    // Ok and Stopped produce no message.
    default:  // read, or stopped
        return std::nullopt;
    }
}

}  // namespace orvanic
