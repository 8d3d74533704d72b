/*
 * Streams a data file to CSV in blocks of rows, through an atomic writer, using the same line
 * builder as the window's export. The result reports rows read, damage, whether a stop was asked,
 * and any failure. Whether the CSV is kept is decided only after the last block, from the stop,
 * the row count and the damage.
 */
#include "files/csv_conversion.h"

#include "files/csv_export.h"
#include "files/data_file.h"
#include "link/atomic_file.h"

namespace orvanic {
namespace {

// Rows held at a time: a few megabytes of text for the widest table.
constexpr std::size_t kConvertBlockRows = 4096;

}  // namespace

CsvConversion convertDataFileToCsv(const std::filesystem::path& dataFile, const std::filesystem::path& csvFile,
                                   std::uint8_t devTypeEnergy, const std::string& decimalSeparator, bool keepReadRows,
                                   const std::function<bool()>& stop)
{
    CsvConversion result;
    DataFileStream stream(dataFile, devTypeEnergy, decimalSeparator);
    const OpenedDataFile& head = stream.head();
    if (head.problem) {
        result.failure = head.problem;
        return result;
    }
    // The selection is built from the file's own column titles.
    const CsvLines lines(head.table.columnTitles, FillFieldList(head.table.columnTitles));
    bool putFailed = false;
    // Stays true when the file could not be made at all.
    bool wanted = true;
    result.written = streamFileAtomically(csvFile, [&](const PieceWriter& put) {
        putFailed = !put(lines.head(head.description.DeviceName, head.description.DeviceNumber));
        std::vector<std::vector<std::string>> rows;
        std::vector<RowIcon> icons;
        // The failure flag, then `stop`, is checked before each block is read, so `stopped` holds
        // the answer that ended the loop. A zero count from `next` means the end, or the damage.
        while (!putFailed && !(result.stopped = stop()) && stream.next(kConvertBlockRows, rows, icons) > 0) {
            result.rowsRead += rows.size();
            for (std::size_t r = 0; r < rows.size() && !putFailed; ++r)
                putFailed = !put(lines.row(rows[r]));
        }
        result.damage = stream.damage();
        // Returning false makes `written` false.
        wanted = !result.stopped && result.rowsRead > 0 && (!result.damage || keepReadRows);
        return !putFailed && wanted;
    });
    // A failure is reported only when a line could not be put or writing was wanted. A stop, an
    // empty file or unkept damage yields no CSV and no failure. When the writer never runs,
    // `wanted` stays true, so that case is reported as a failure.
    if (!result.written && (putFailed || wanted))
        result.failure = fileNotWritten(csvFile);
    return result;
}

}  // namespace orvanic
