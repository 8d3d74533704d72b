#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "link/user_message.h"

namespace orvanic {

struct CsvConversion {
    std::size_t rowsRead = 0;  // rows read before the end or the damage
    bool written = false;      // the CSV was written (it is, atomically, or not at all)
    std::optional<std::string> damage;   // what is wrong with the data file
    std::optional<UserMessage> failure;  // the data file could not be opened, or the CSV written
    bool stopped = false;                // `stop` asked for the end: nothing written
};

// Exports a data file as the window's CSV export writes it after "Открыть"
// (every column selected), without holding its table: the rows go from the
// file to the CSV a block at a time. The CSV is written only when there are
// rows, and for a damaged file only when `keepReadRows` asks for the rows
// before the damage. `stop` is asked between blocks.
CsvConversion convertDataFileToCsv(const std::filesystem::path& dataFile, const std::filesystem::path& csvFile,
                                   std::uint8_t devTypeEnergy, const std::string& decimalSeparator, bool keepReadRows,
                                   const std::function<bool()>& stop = [] { return false; });

}  // namespace orvanic
