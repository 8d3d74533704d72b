/*
 * Encodes a table snapshot as the binary data file. The head holds the device's name and number,
 * one field record per value column, the status names, the archive type, and the first and last
 * periods. After the head comes one row record per archive data row, holding its period and one
 * 32-bit word per value cell. The whole content is built in memory. Any unfit row or cell refuses
 * the save with a message before anything is written, and the bytes then go out through
 * writeFileAtomically.
 */
#include "files/data_file.h"

#include <algorithm>

#include "acquire/table_row.h"
#include "files/data_file_cells.h"
#include "files/data_file_dates.h"
#include "files/data_file_format.h"
#include "files/data_file_texts.h"
#include "files/export_name.h"
#include "link/atomic_file.h"
#include "link/cp1251.h"

namespace orvanic {
namespace {

constexpr std::string_view kDataFileSuffix = ".dat";
// Rows with longer captions carry messages, not values.
constexpr std::size_t kWrittenCaptionLimit = 20;

// The device's name and number hold one character per device byte (0..255).
std::string charactersAsBytes(std::string_view utf8)
{
    // A code point from 0 to 255 becomes that byte. A higher one keeps only its low 8 bits.
    std::string bytes;
    for (char32_t c : utf8ToU32(utf8))
        bytes.push_back(static_cast<char>(c & 0xFF));
    return bytes;
}

std::string_view captionShape(std::uint8_t typeReport)
{
    // The shape is used only in the message refusing a caption.
    switch (typeReport) {
    case kHourlyArchive: return "ЧЧ:ДД.ММ.ГГГГ";
    case kDailyArchive: return "ДД.ММ.ГГГГ";
    default: return "255.ММ.ГГГГ";
    }
}

// ---- Saving ----

// The value columns as the file stores them: a field record and a cell rule each.
struct StoredColumns {
    std::vector<FieldRecord> fields;
    std::vector<CellRule> rules;
};

// Columns before the description's status entry are its value fields, stored
// by name without unit; the status is the fixed "S" record; columns after it
// (the Modbus archive's hour and date) are stored by their titles. Without a
// status entry the fields are followed by title-named records for whatever
// columns remain, so there is always one record per value column.
StoredColumns storedColumns(const TableSnapshot& table, const SaveContext& context)
{
    const DeviceLayout& d = context.description;
    // Only names that both CountFields and NameFields cover count as described.
    const std::size_t described = std::min<std::size_t>(d.CountFields, d.NameFields.size());
    const ShortText statusEntry = ShortText::fromUtf8(kStatusColumnTitle);
    std::size_t statusColumn = 0;
    // The search starts at 1 because column 0 is the period caption, so a statusColumn of 0 means
    // no status entry. The first match ends the search.
    for (std::size_t j = 1; j < described && statusColumn == 0; ++j) {
        if (d.NameFields[j] == statusEntry)
            statusColumn = j;
    }
    // With 5 described and the status at 3, columns 1 and 2 are stored by name, 3 is "S", and 4
    // onward are stored by title. Without a status entry, 1 to 4 are stored by name and the rest
    // by title.
    const std::size_t lastField = statusColumn != 0 ? statusColumn : described;
    const bool integers = storesIntegers(modelFromName(d.DeviceName));

    StoredColumns out;
    // checkColumns has run before this, so columnCount does not exceed the number of titles and
    // title[j] exists.
    for (std::size_t j = 1; j < context.columnCount; ++j) {
        const std::string& title = table.columnTitles[j];
        if (j == statusColumn) {
            out.fields.push_back(FieldRecord{std::string(kStatusFieldName), 1});
        } else if (j < lastField) {
            const ShortText& entry = d.NameFields[j];
            // The time-counter flag is stored as 0 or 1.
            out.fields.push_back(FieldRecord{storedFieldName(entry), static_cast<std::uint8_t>(isTimeCounterField(entry))});
        } else {
            out.fields.push_back(FieldRecord{utf8ToCp1251(title), 0});
        }
        // Every value column gets a rule, including the status and title-named ones, so rules[j]
        // matches fields[j].
        out.rules.push_back(CellRule{columnKind(title), integers, context.devTypeEnergy == 1, statusNamesOf(d),
                                     context.decimalSeparator});
    }
    return out;
}

bool isWrittenRow(const std::vector<std::string>& row)
{
    // Captions under 20 characters pass. Longer message rows are skipped, not refused.
    return isDataRowCaption(row.empty() ? std::string() : row.front(), kWrittenCaptionLimit);
}

std::optional<UserMessage> checkColumns(const TableSnapshot& table, const SaveContext& context)
{
    if (context.columnCount > kDataFileMaxColumns)
        return fileFailure("В таблице больше " + std::to_string(kDataFileMaxColumns) + " столбцов; такой файл не открыть.");
    // A count of 0 would leave no period column, and a count above the number of titles would
    // index past them.
    if (context.columnCount == 0 || context.columnCount > table.columnTitles.size())
        return fileFailure("Таблица не совпадает с описанием прибора: столбцов " + std::to_string(context.columnCount)
                       + ", заголовков " + std::to_string(table.columnTitles.size()) + ".");
    return std::nullopt;
}

std::variant<std::string, UserMessage> encodeDataFile(const TableSnapshot& table, const SaveContext& context)
{
    // This check guarantees that first and last are set after the loop, because every written row
    // is either recorded or ends the function with a refusal.
    if (std::none_of(table.rows.begin(), table.rows.end(), isWrittenRow))
        return fileFailure("В таблице нет строк архива для записи.");
    const std::uint8_t type = context.description.TypeReport;
    if (!isKnownArchiveType(type))
        return fileFailure("Неизвестный тип архива (" + std::to_string(type) + "); файл не записан.");
    if (auto wrong = checkColumns(table, context))
        return *wrong;

    DataFileHead head;
    head.deviceName = charactersAsBytes(context.description.DeviceName);
    head.deviceNumber = charactersAsBytes(context.description.DeviceNumber);
    StoredColumns columns = storedColumns(table, context);
    head.fields = std::move(columns.fields);
    for (const ShortText& name : statusNamesOf(context.description))
        head.statusNames.push_back(name.cp1251());
    head.typeReport = type;

    // values is columnCount - 1, one per column after the period.
    const std::size_t values = head.fields.size();
    ByteWriter rows;
    rows.reserve(table.rows.size() * rowRecordSize(values));
    // The buffer is reused for every row and fully overwritten each time.
    std::vector<std::uint32_t> words(values);
    std::optional<RowDate> first, last;
    for (const std::vector<std::string>& row : table.rows) {
        if (!isWrittenRow(row))
            continue;
        const std::string& caption = row.front();
        const auto date = rowDateFromCaption(caption, type);
        if (!date)
            return fileFailure("Строка " + inQuotes(caption) + " не годится для файла: ожидается дата вида "
                           + std::string(captionShape(type)) + ".");
        // A row needs its caption plus `values` cells, that is, at least values + 1 entries.
        if (row.size() <= values)
            return fileFailure("В строке " + inQuotes(caption) + " не хватает значений.");
        for (std::size_t j = 0; j < values; ++j) {
            // Cell j + 1 is read with rule j, since the rules skip the caption column.
            const auto word = cellWord(row[j + 1], columns.rules[j]);
            if (!word)
                return fileFailure("В строке " + inQuotes(caption) + " в столбце " + inQuotes(table.columnTitles[j + 1])
                               + " не число: " + inQuotes(row[j + 1]) + ".");
            words[j] = *word;
        }
        writeRowRecord(rows, date->dateTime(), words);
        if (!first)
            first = date;
        last = date;
    }
    // The day and hour of the first and last written rows, in table order, go into the head.
    head.first = {static_cast<double>(first->day), first->hour};
    head.last = {static_cast<double>(last->day), last->hour};

    ByteWriter out;
    // The rows were encoded into a separate buffer because the head needs first and last, which
    // are known only after every row. The head is written first, then the row bytes are appended.
    writeHead(out, head);
    out.reserve(out.text().size() + rows.text().size());
    out.bytes(rows.text());
    return std::move(out.text());
}

}  // namespace

std::variant<std::filesystem::path, UserMessage> dataFileName(const std::string& chosen)
{
    return exportFileName(chosen, kDataFileSuffix);
}

std::optional<UserMessage> saveDataFile(const std::filesystem::path& file, const TableSnapshot& table,
                                        const SaveContext& context)
{
    const auto content = encodeDataFile(table, context);
    // A refusal is returned as it is, and no file is touched.
    if (const auto* refused = std::get_if<UserMessage>(&content))
        return *refused;
    // The content was complete, so a failure here is only the write.
    if (!writeFileAtomically(file, std::get<std::string>(content)))
        return fileFailure(fileNotWrittenText(quotedFileName(file)));
    return std::nullopt;
}

}  // namespace orvanic
