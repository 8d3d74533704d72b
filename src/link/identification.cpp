/*
 * Builds the identification request for either protocol, names the answer shape the receiver waits
 * for, then judges and unpacks what comes back. checkIdentificationAnswer sorts an answer first;
 * askIdentity then passes a NotADescription answer to refusedIdentificationText and a Good one to
 * descriptionBytes. Each function branches only on Modbus versus the own protocol.
 */
#include "link/identification.h"

#include "link/modbus.h"
#include "link/own_protocol.h"

namespace orvanic {

std::vector<std::uint8_t> identificationRequest(Protocol protocol, std::uint8_t address)
{
    if (protocol == Protocol::Modbus)
        return modbus::frame({address, modbus::kReportSlaveId});
    return own::request(address, own::kIdentify);
}

ExpectedAnswer identificationAnswer(Protocol protocol)
{
    if (protocol == Protocol::Modbus)
        return ExpectedAnswer::modbus(modbus::kReportSlaveId);
    return ExpectedAnswer::own(own::kMinAnswerLength);
}

AnswerCheck checkIdentificationAnswer(Protocol protocol, std::span<const std::uint8_t> answer)
{
    if (protocol == Protocol::Modbus) {
        if (answer.size() < modbus::kMinAnswerLength)
            return AnswerCheck::TooShort;
        if (!modbus::checksumMatches(answer))
            return AnswerCheck::BadChecksum;
        // Only the function byte tells a description from a refusal: an exception or any other
        // function is intact, yet not Good.
        return answer[1] == modbus::kReportSlaveId ? AnswerCheck::Good : AnswerCheck::NotADescription;
    }
    if (answer.size() < own::kMinAnswerLength)
        return AnswerCheck::TooShort;
    if (!own::checksumMatches(answer))
        return AnswerCheck::BadChecksum;
    // The own protocol has no function byte to compare, so its no-data answer is its one intact
    // refusal.
    return own::isNoDataAnswer(answer) ? AnswerCheck::NotADescription : AnswerCheck::Good;
}

namespace {

std::string hexByte(std::uint8_t value)
{
    constexpr char kDigits[] = "0123456789ABCDEF";
    // Always two digits, high nibble first: 0x0B gives "0x0B" and 0xA5 gives "0xA5".
    return std::string("0x") + kDigits[value >> 4] + kDigits[value & 0x0F];
}

std::string exceptionName(std::uint8_t code)
{
    switch (code) {
    case 0x01: return " (функция не поддерживается)";
    case 0x02: return " (недопустимый адрес данных)";
    case 0x03: return " (недопустимое значение)";
    case 0x04: return " (сбой прибора)";
    case 0x06: return " (прибор занят)";
    // A code without a name adds nothing, and the text shows the hex code alone.
    default: return {};
    }
}

}  // namespace

std::string refusedIdentificationText(Protocol protocol, std::span<const std::uint8_t> answer)
{
    // The own protocol has only one refusal, so its bytes are not looked at.
    if (protocol == Protocol::Own)
        return "Ответ прибора: «нет данных».";
    if (answer.size() < modbus::kMinAnswerLength)
        return {};
    const std::uint8_t function = answer[1];
    if ((function & modbus::kExceptionFlag) != 0)
        return "Ответ прибора: исключение Modbus " + hexByte(answer[2]) + exceptionName(answer[2]) + " на функцию "
               + hexByte(function & ~modbus::kExceptionFlag) + ".";
    return "Ответ прибора: функция " + hexByte(function) + ", ответ из " + std::to_string(answer.size())
           + " байт вместо описания прибора (функция 0x11).";
}

std::string descriptionBytes(Protocol protocol, std::span<const std::uint8_t> answer)
{
    std::string text;
    const std::size_t n = answer.size();
    if (protocol == Protocol::Modbus) {
        // Each pair is swapped, and the loop stops before the last two bytes. With data from
        // offset 3 and a 9-byte answer, k takes 3 and then 5, giving answer[4], answer[3],
        // answer[6], answer[5].
        for (std::size_t k = modbus::kDataOffset; k + 2 < n; k += 2) {
            text.push_back(static_cast<char>(answer[k + 1]));
            text.push_back(static_cast<char>(answer[k]));
        }
        return text;
    }
    if (n < own::kMinAnswerLength)
        return text;
    // The last four bytes stay out of the text: an 11-byte answer with its payload from offset 4
    // gives bytes 4 to 6.
    for (std::size_t i = own::kPayloadOffset; i + 4 < n; ++i)
        text.push_back(static_cast<char>(answer[i]));
    return text;
}

}  // namespace orvanic
