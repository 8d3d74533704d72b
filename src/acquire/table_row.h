#pragma once

#include <string>
#include <string_view>

#include "acquire/record_decoder.h"
#include "link/user_message.h"

namespace orvanic {

// Captions of the rows that report a failed exchange instead of values
// (the checksum failure's row is captioned text::kCrcError).
inline constexpr std::string_view kNoDataCaption = " - данные отсутствуют";
inline constexpr std::string_view kStructureErrorCaption = " - Ошибка структуры данных";

// Row pictures, by their index in the table's image list.
enum class RowIcon { Plain = 0, Ok = 3, Stopped = 4 };

// The files' rule for a row carrying values: its caption is shorter than
// the limit (20 for the data file, 14 for CSV and spreadsheets) and is not
// the checksum error. The table itself goes by what the decoder returned.
bool isDataRowCaption(const std::string& caption, std::size_t limit);
// A stopped meter ("tраб" 00:00:00) before a clean status before the rest.
RowIcon dataRowIcon(const RowTexts& texts, const SpecialFieldIndexes& indexes);

}  // namespace orvanic
