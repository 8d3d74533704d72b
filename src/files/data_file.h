#pragma once

// The program's own data file (.dat): a result table with the description of
// the device it came from. The byte layout is drawn in data_file_format.h.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "acquire/table_row.h"
#include "files/table_snapshot.h"
#include "link/self_description.h"
#include "link/user_message.h"

namespace orvanic {

struct SaveContext {
    const DeviceLayout& description;  // the device the table came from
    std::uint8_t columnCount;           // fieldSelection.Count: the number of table columns
    std::uint8_t devTypeEnergy;         // 1: energy columns are shown in Гкал
    std::string decimalSeparator;       // the one the table's number texts use
};

// The save dialog's name rule: ".dat" is added unless the name already ends
// with it (abc -> abc.dat, report.DAT -> report.DAT.dat). A name that is
// only ".dat" (or nothing) after its folder is refused.
std::variant<std::filesystem::path, UserMessage> dataFileName(const std::string& chosen);

// Checks the whole table, then writes the file atomically. A message on any
// failure (nothing written then, an existing file untouched); nullopt on success.
std::optional<UserMessage> saveDataFile(const std::filesystem::path& file, const TableSnapshot& table,
                                        const SaveContext& context);

struct OpenedDataFile {
    DeviceLayout description;  // name, number, fields, formats, statuses, archive type as read
    SpecialFieldIndexes indexes;
    DeviceModel model = DeviceModel::none;
    // "Архивные данные <name> №<number>"; empty when the file could not be
    // read, or is damaged before its first row: then nothing is to be shown.
    std::string headerText;
    TableSnapshot table;     // every row complete: caption and a cell per value column
    std::vector<RowIcon> icons;  // one per row
    // Set when the file is unreadable or damaged; what was read consistently is kept.
    std::optional<UserMessage> problem;
};

// The most cells (rows x columns) the window takes from a file. The table
// holds each cell as text twice (the rows read and the window's model), some
// 150 bytes a cell, so this keeps an opened file to about 600 MB; a ten-year
// hourly archive at the widest table of 40 columns is 3.5 million cells.
inline constexpr std::size_t kOpenedCellLimit = 4'000'000;

// The whole file as the window shows it. A file whose size holds more than
// kOpenedCellLimit cells is refused unread (the problem says so).
OpenedDataFile openDataFile(const std::filesystem::path& file, std::uint8_t devTypeEnergy,
                            const std::string& decimalSeparator);

// "Файл «name» повреждён: <what>." The reader's damage texts complete it.
std::string damagedFileText(const std::filesystem::path& file, const std::string& what);

// Reads a data file a block of rows at a time, so that a file of any size
// takes no more memory than its head and one block.
class DataFileStream {
public:
    DataFileStream(const std::filesystem::path& file, std::uint8_t devTypeEnergy, std::string decimalSeparator);
    DataFileStream(const DataFileStream&) = delete;
    DataFileStream& operator=(const DataFileStream&) = delete;
    ~DataFileStream();

    // Everything but the rows: description, columns, header text. Its
    // problem is set when the file could not be opened.
    const OpenedDataFile& head() const { return m_opened; }
    // What is wrong with the file, once found: at the head, or on the way
    // through the rows (then the rows before it were handed out).
    const std::optional<std::string>& damage() const { return m_damage; }
    // The rows the file's size has room for.
    std::uintmax_t rowsInFile() const;

    // The next rows, at most `count`, in place of what `rows` and `icons`
    // held; none at the end or at damage.
    std::size_t next(std::size_t count, std::vector<std::vector<std::string>>& rows, std::vector<RowIcon>& icons);

private:
    struct Reading;

    std::filesystem::path m_file;
    std::string m_decimalSeparator;
    OpenedDataFile m_opened;
    std::optional<std::string> m_damage;
    std::unique_ptr<Reading> m_reading;  // gone once the rows end
};

}  // namespace orvanic
