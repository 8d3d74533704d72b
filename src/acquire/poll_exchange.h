#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "acquire/record_decoder.h"
#include "acquire/table_row.h"
#include "link/answer_completion.h"
#include "link/identification.h"
#include "link/link.h"
#include "link/self_description.h"

namespace orvanic {

// Captions of a Modbus poll's two extra columns.
inline constexpr std::string_view kPollHourColumn = "Текущий час запроса";
inline constexpr std::string_view kPollCountColumn = "Счетчик опросов датчика";

// The two polls differ only in their command and register.
enum class PollKind { Current, Screen };

// Own protocol: 10 60 A A 10 01 0B|0C 10 03 CRC. Modbus: read 2 x CountFields
// + 2 holding registers from 100 (current) or 20 (screen).
std::vector<std::uint8_t> pollRequest(Protocol protocol, PollKind kind, std::uint8_t address, std::uint8_t countFields);
ExpectedAnswer pollAnswer(Protocol protocol, std::uint8_t countFields);

// How an answer turned out, and so which row it gives.
enum class RowKind {
    Data,            // caption and values
    CrcError,        // "Ошибка CRC": garbled, or too short to hold its envelope
    NoData,          // " - данные отсутствуют"
    StructureError,  // " - Ошибка структуры данных": fewer values than fields
    Unchanged,       // a 9-byte own answer without the no-data marks: the last row again
};

// The kind of the row on show after an answer of kind `answer`: an
// unchanged answer shows again the row before it, of kind `shown`.
inline RowKind rowOnShow(RowKind answer, RowKind shown)
{
    return answer == RowKind::Unchanged ? shown : answer;
}

// Checks and decodes a poll answer into `texts`, which keep what earlier
// answers left where this one gives nothing. `caption` is the data row's
// caption (the time of the poll).
RowKind decodePollAnswer(Protocol protocol, std::span<const std::uint8_t> answer, const RecordContext& context,
                         const std::string& caption, RowTexts& texts);

// One poll, current or screen, as one exchange under the link lock, logged
// when logging is on. A received answer is decoded into `texts` while the
// exchange is held; `caption` gives the data row's caption once the answer
// is in.
struct PollResult {
    ReceiveResult received = ReceiveResult::NoAnswer;
    RowKind row = RowKind::CrcError;  // Received only
    // The wait before the next poll, as the settings had it for this one.
    std::chrono::seconds interval{1};
};
PollResult pollDevice(Link& link, const DeviceLayout& device, PollKind kind, const std::string& decimalSeparator,
                      const std::function<std::string()>& caption, RowTexts& texts);

}  // namespace orvanic
