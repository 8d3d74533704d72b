#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "acquire/record_decoder.h"
#include "archive/archive_walk.h"
#include "link/answer_completion.h"
#include "link/identification.h"
#include "link/link.h"
#include "link/self_description.h"

namespace orvanic {

// Captions of a Modbus archive's two extra columns.
inline constexpr std::string_view kArchiveHourColumn = "Час архива";
inline constexpr std::string_view kArchiveDateColumn = "Дата архива";

// Own protocol: command 0A with year, month, day and hour; each of those
// four equal to 0x10 is sent twice, the checksum is over the single bytes.
std::vector<std::uint8_t> ownArchiveRequest(std::uint8_t address, const ArchiveWalk& walk);
// Modbus: select the period (registers 10 to 12), then read the record
// (2 x CountFields + 2 registers from 256).
std::vector<std::uint8_t> modbusArchiveSelect(std::uint8_t address, const ArchiveWalk& walk);
std::vector<std::uint8_t> modbusArchiveRead(std::uint8_t address, std::uint8_t countFields);
ExpectedAnswer archiveAnswer(Protocol protocol, std::uint8_t countFields);

enum class ArchiveOutcome {
    Data,      // caption: the period text
    NoAnswer,  // period text + " - данные отсутствуют"
    NoData,    // " - данные отсутствуют": the device has no record
    TooShort,  // period text + " - Ошибка структуры данных"
    CrcError,  // "Ошибка CRC"; the period is asked again
    // A Modbus record whose own hour and date are another period's: the
    // select did not reach the device. Period text + " - Ошибка структуры
    // данных", the row a record unfit for its period has always had (the
    // data files know no other), and the period is asked again like after a
    // checksum failure. Each such answer is a row of its own, as each
    // "Ошибка CRC" is, so the window and the CLI show every exchange.
    WrongPeriod,
};

// An answer that cannot be trusted for its period, so the period is asked
// again within the archive's retry rule.
inline bool asksAgain(ArchiveOutcome outcome)
{
    return outcome == ArchiveOutcome::CrcError || outcome == ArchiveOutcome::WrongPeriod;
}

// Checks and decodes a received record answer of the walk's period; sets
// texts[0] and, for a data answer, the value texts.
ArchiveOutcome decodeArchiveAnswer(Protocol protocol, std::span<const std::uint8_t> answer, const RecordContext& context,
                                   const ArchiveWalk& walk, RowTexts& texts);

// One period's exchange under the link lock, logged when logging is on:
// the request (for Modbus the select, its answer, then the read), the
// record's answer and its row texts, decoded with the energy unit the
// settings had for this exchange. Interrupted when a stop woke the wait;
// portLost when the port has gone, so that no later period can be read.
struct ArchivePeriodResult {
    bool interrupted = false;
    bool portLost = false;
    ArchiveOutcome outcome = ArchiveOutcome::NoAnswer;
};
ArchivePeriodResult readArchivePeriod(Link& link, const DeviceLayout& device, const ArchiveWalk& walk,
                                      const std::string& decimalSeparator, RowTexts& texts);

}  // namespace orvanic
