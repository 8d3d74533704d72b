/*
 * Builds the CSV text line by line. CsvLines fixes, once, which columns are written, from the
 * titles and the selection. head and row then each give CP1251 text with ';' after every field and
 * CR LF after every line. formatCsv joins those lines for a whole table, and writeCsvFile writes
 * the text atomically.
 */
#include "files/csv_export.h"

#include "acquire/table_row.h"
#include "link/atomic_file.h"
#include "link/cp1251.h"

namespace orvanic {
namespace {

// Rows whose caption is shorter than this are archive data rows.
constexpr std::size_t kDataRowCaptionLimit = 14;

void field(std::string& out, const std::string& text)
{
    out += text;
    out += ';';
}

}  // namespace

CsvLines::CsvLines(const std::vector<std::string>& columnTitles, const FieldSelection& fields) : m_titles(columnTitles)
{
    // Only the selection's first Count entries, capped at kMaxFieldsListEntries, are considered.
    // Columns beyond them are never written, even when titles exist.
    const std::size_t count = std::min<std::size_t>(fields.Count, kMaxFieldsListEntries);
    for (std::size_t i = 0; i < count; ++i) {
        if (isColumnSelected(fields, columnTitles, i))
            m_written.push_back(i);
    }
}

std::string CsvLines::head(const std::string& deviceName, const std::string& deviceNumber) const
{
    std::string out;
    // The space is written even when the number is empty: "name ;".
    field(out, deviceName + " " + deviceNumber);
    out += "\r\n";
    for (std::size_t i : m_written)
        field(out, m_titles[i]);
    out += "\r\n";
    return utf8ToCp1251(out);
}

std::string CsvLines::row(const std::vector<std::string>& row) const
{
    std::string out;
    // An empty row is written as one empty field.
    const std::string& caption = row.empty() ? std::string() : row.front();
    field(out, caption);
    // A row whose caption fails the data-row test against the 14 limit gets only its caption
    // field.
    if (isDataRowCaption(caption, kDataRowCaptionLimit)) {
        // Column 0 is the caption, written already.
        for (std::size_t i : m_written) {
            // Missing cells are written as empty fields, so every data line has one field per
            // written column.
            if (i > 0)
                field(out, i < row.size() ? row[i] : std::string());
        }
    }
    out += "\r\n";
    return utf8ToCp1251(out);
}

std::string formatCsv(const TableSnapshot& table, const FieldSelection& fields, const std::string& deviceName,
                      const std::string& deviceNumber)
{
    const CsvLines lines(table.columnTitles, fields);
    std::string out = lines.head(deviceName, deviceNumber);
    for (const std::vector<std::string>& row : table.rows)
        out += lines.row(row);
    return out;
}

std::optional<UserMessage> writeCsvFile(const std::filesystem::path& file, const std::string& csv)
{
    if (writeFileAtomically(file, csv))
        return std::nullopt;
    return fileNotWritten(file);
}

}  // namespace orvanic
