#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/register_ranges.h"
#include "link/answer_completion.h"
#include "link/link.h"
#include "link/status.h"
#include "link/user_message.h"

namespace orvanic {

// The parameter read is a Modbus Read Holding Registers from register 0,
// whatever protocol the settings choose:
//   A 03 00 00 00 N CRC-lo CRC-hi, N = 2 x CountFields + 2 kept to 8 bits.
inline constexpr std::uint16_t kParameterStartRegister = 0;

std::uint8_t parameterRegisterCount(std::uint8_t countFields);
std::vector<std::uint8_t> parameterReadRequest(std::uint8_t address, std::uint8_t countFields);
ExpectedAnswer parameterReadAnswer();

// How one parameter read or write went: Ok (the registers asked for, or
// the write acknowledged), NoAnswer, Stopped (the window woke the wait),
// Garbled (failing its checksum, or too short to hold address, function
// and CRC), Refused (the device's exception answer) or BadAnswer (another
// address or function, or not the registers asked for or written).
struct ParameterReadCheck {
    StatusCode outcome = StatusCode::NoAnswer;
    std::uint8_t exceptionCode = 0;            // Refused only
    std::span<const std::uint8_t> registers;   // Ok only: 2 bytes a register, into the answer
};

// What the head of a Modbus answer to `function` from `address` tells
// before its body: garbled (too short or failing its checksum), another
// device's, or the device's exception answer (Refused, its code in
// `exceptionCode`). Nothing when the body is the caller's to check.
std::optional<StatusCode> checkParameterAnswerHead(std::span<const std::uint8_t> answer, std::uint8_t address,
                                                   std::uint8_t function, std::uint8_t& exceptionCode);

// Checks an answer to parameterReadRequest(address, ...) asking for
// `registerCount` registers.
ParameterReadCheck checkParameterReadAnswer(std::span<const std::uint8_t> answer, std::uint8_t address,
                                            std::uint8_t registerCount);

// The editor's pages, in order.
inline constexpr std::size_t kParameterPageCount = 4;
inline constexpr std::array<std::string_view, kParameterPageCount> kParameterPageCaptions = {
    "Основные", "Расширенные", "Коэффициенты", "Параметры среды"};

// The registers a read gave, by number.
using RegisterWords = std::map<std::uint16_t, std::uint16_t>;

struct RegisterRead {
    StatusCode outcome = StatusCode::NoAnswer;
    std::uint8_t exceptionCode = 0;  // Refused only
    RegisterWords words;             // Ok only
};

// Reads each range with one Read Holding Registers, each its own exchange
// under the link lock, stopping at the first that fails. Service exchanges:
// nothing of them is logged, though the exchange monitor sees them.
RegisterRead readRegisters(Link& link, std::span<const RegisterRange> ranges);

// What a read without a catalogue asks for: parameterReadRequest's range.
RegisterRange bareParameterRange(std::uint8_t countFields);

// What the operator is told about a read that did not succeed; nothing for
// a good or an interrupted one.
std::optional<UserMessage> parameterReadMessage(StatusCode outcome, std::uint8_t exceptionCode);

}  // namespace orvanic
