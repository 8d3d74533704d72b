#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "files/table_snapshot.h"
#include "link/user_message.h"
#include "session/fields_list.h"

namespace orvanic {

// The CSV text in Windows-1251, CR LF after every line and ";" after every
// field: "name number;", the titles of the selected columns, then a line
// per row (its caption, and for data rows the selected cells). A column is
// written only while its title is the one its selection entry was made for.
std::string formatCsv(const TableSnapshot& table, const FieldSelection& fields, const std::string& deviceName,
                      const std::string& deviceNumber);

// The same text a line at a time, for a table too big to hold whole.
class CsvLines {
public:
    CsvLines(const std::vector<std::string>& columnTitles, const FieldSelection& fields);
    // The device line and the title line.
    std::string head(const std::string& deviceName, const std::string& deviceNumber) const;
    // One row's line.
    std::string row(const std::vector<std::string>& row) const;

private:
    std::vector<std::string> m_titles;
    std::vector<std::size_t> m_written;  // the columns written, in order
};

// Writes it atomically; a message naming the file when it cannot be written.
std::optional<UserMessage> writeCsvFile(const std::filesystem::path& file, const std::string& csv);

}  // namespace orvanic
