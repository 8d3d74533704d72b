// Opening a data file: its head at once, its rows a block at a time.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include "acquire/table_row.h"
#include "files/data_file.h"
#include "files/data_file_cells.h"
#include "files/data_file_dates.h"
#include "files/data_file_format.h"
#include "files/data_file_texts.h"
#include "link/cp1251.h"

namespace orvanic {
namespace {

// The head of a real file is a few hundred bytes; this reads it in one go.
constexpr std::size_t kFirstHeadRead = 64 * 1024;
// Rows the window takes from the stream at a time.
constexpr std::size_t kOpenBlockRows = 16384;

// Each byte goes to appendUtf8 as its unsigned value. The device name and number, one byte per
// character, thus come out as UTF-8 without any code-page table.
std::string bytesAsCharacters(std::string_view bytes)
{
    std::string utf8;
    for (char c : bytes)
        appendUtf8(utf8, static_cast<std::uint8_t>(c));
    return utf8;
}

// Before anything is read: the date column alone, as after a failed open.
OpenedDataFile nothingOpened()
{
    OpenedDataFile out;
    // CountFields starts at 1 so addColumn puts the file's first field in slot 1, behind the date
    // in slot 0; columnTitles starts the same way.
    out.description.CountFields = 1;
    out.description.NameFields[0] = ShortText::fromUtf8(kDateColumnTitle);
    out.table.columnTitles.emplace_back(kDateColumnTitle);
    return out;
}

void addColumn(OpenedDataFile& out, const FieldRecord& field, std::uint8_t devTypeEnergy)
{
    DeviceLayout& d = out.description;
    const std::string name = cp1251ToUtf8(field.name);
    const std::string title = columnTitleFor(name, devTypeEnergy);
    // at is the slot before the increment and number is the count after it, so each stored index
    // is one more than its slot. The first file field sits in slot 1 with index 2.
    const std::size_t at = d.CountFields++;
    const auto number = static_cast<std::int32_t>(d.CountFields);
    d.NameFields[at] = ShortText::fromCp1251(field.name);
    if (isStoredStatusName(name)) {
        d.NameFields[at] = ShortText::fromUtf8(kStatusColumnTitle);
        out.indexes.StatusIndex = number;
    }
    if (title == kWorkTimeField)
        out.indexes.WorkTimeIndex = number;
    else if (title == kModeTimeField)
        out.indexes.ModeTimeIndex = number;
    d.NameFormat[at] = field.format == kValueFormat ? 1 : 0;
    out.table.columnTitles.push_back(title);
}

void describe(OpenedDataFile& out, const DataFileHead& head, std::uint8_t devTypeEnergy)
{
    DeviceLayout& d = out.description;
    d.DeviceName = bytesAsCharacters(head.deviceName);
    d.DeviceNumber = bytesAsCharacters(head.deviceNumber);
    for (const FieldRecord& field : head.fields)
        addColumn(out, field, devTypeEnergy);
    for (const std::string& name : head.statusNames)
        d.StructStatus[d.CountStatus++] = ShortText::fromCp1251(name);
    d.TypeReport = head.typeReport;
    out.model = modelFromName(d.DeviceName);
    out.headerText = "Архивные данные " + d.DeviceName + " №" + d.DeviceNumber;
}

// What in a whole head keeps its rows from being read.
std::optional<std::string> headDamage(const DataFileHead& head)
{
    // Checked only on a whole head. An unknown archive type, or a head day that is not a device
    // date, keeps every row unread, though the columns stay described.
    if (!isKnownArchiveType(head.typeReport))
        return "неизвестный тип архива " + std::to_string(head.typeReport);
    if (!isDeviceDateTime(head.first.day) || !isDeviceDateTime(head.last.day))
        return std::string("в заголовке неверная дата");
    return std::nullopt;
}

// Runs work(begin, end) over [0, count) in slices, one per processor; rows
// are independent and decoding their cells is most of opening a file.
template <typename Work>
void inSlices(std::size_t count, const Work& work)
{
    // hardware_concurrency may report 0, and slices under 4096 rows are not worth a thread. With 8
    // processors, 16384 rows make 4 slices: [0,4096) on this thread and three on others. 3000 rows
    // make one slice and no thread.
    constexpr std::size_t kSmallestSlice = 4096;
    const std::size_t processors = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    const std::size_t slices = std::clamp<std::size_t>(count / kSmallestSlice, 1, processors);
    // The jthreads join when workers is destroyed on return, so every slice is done before
    // inSlices returns.
    std::vector<std::jthread> workers;
    for (std::size_t s = 1; s < slices; ++s) {
        const std::size_t begin = count * s / slices;
        const std::size_t end = count * (s + 1) / slices;
        try {
            workers.emplace_back(work, begin, end);
        } catch (const std::system_error&) {
            work(begin, end);  // no thread to be had: do it here
        }
    }
    work(std::size_t{0}, count / slices);
}

}  // namespace

// Exists only while rows remain to be read. Its owner drops it on a failed open, a damaged head,
// the file's end or a bad date, after which next and rowsInFile give 0.
struct DataFileStream::Reading {
    std::ifstream in;
    std::uintmax_t fileSize = 0;
    std::size_t headSize = 0;
    std::size_t values = 0;
    std::vector<CellRule> rules;
    std::string buffer;
    // Rows handed out so far, used for the row number of a bad date.
    std::size_t rowsRead = 0;

    // The file's first bytes, as many as its head needs: more are read
    // only while the head runs past them and the file has them.
    DataFileContents readHead()
    {
        std::size_t want = kFirstHeadRead;
        for (;;) {
            buffer.resize(want);
            // A short earlier read leaves eof and fail set, which would stop seekg and read. Each
            // pass rereads from the start.
            in.clear();
            in.seekg(0);
            in.read(buffer.data(), static_cast<std::streamsize>(want));
            buffer.resize(static_cast<std::size_t>(in.gcount()));
            DataFileContents contents = readDataFile(buffer);
            const bool wholeFile = buffer.size() < want;
            // Stops on a whole head, on the whole file read, on damage more bytes would not cure
            // (bytesNeeded 0), or on a need past the file's size. Otherwise it rereads the larger
            // of the need and twice the last amount: needing 100000 bytes after 65536 gives
            // 131072.
            if (contents.headComplete || wholeFile || contents.bytesNeeded == 0 || contents.bytesNeeded > fileSize)
                return contents;
            want = std::max<std::size_t>(contents.bytesNeeded, want * 2);
        }
    }
};

DataFileStream::DataFileStream(const std::filesystem::path& file, std::uint8_t devTypeEnergy, std::string decimalSeparator)
    : m_file(file), m_decimalSeparator(std::move(decimalSeparator)), m_opened(nothingOpened()), m_reading(std::make_unique<Reading>())
{
    Reading& r = *m_reading;
    std::error_code error;
    // Only a regular file: a FIFO or a device would never end.
    if (std::filesystem::is_regular_file(file, error))
        r.in.open(file, std::ios::binary);
    if (!r.in.is_open()) {
        m_opened.problem = fileFailure("Не удалось открыть файл " + quotedFileName(file) + ".");
        m_reading.reset();
        return;
    }
    r.fileSize = std::filesystem::file_size(file, error);
    const DataFileContents contents = r.readHead();
    // The head is described even when incomplete, so the columns read before the damage still
    // show.
    describe(m_opened, contents.head, devTypeEnergy);
    m_damage = contents.headComplete ? headDamage(contents.head) : contents.damage;
    if (m_damage) {
        m_reading.reset();
        return;
    }
    r.headSize = contents.headSize;
    r.values = contents.head.fields.size();
    r.buffer = std::string();
    r.in.clear();
    // Cleared first, as readHead may have left eof set; from here each next call reads whole row
    // records.
    r.in.seekg(static_cast<std::streamoff>(r.headSize));
    const bool integers = storesIntegers(m_opened.model);
    // rules[j-1] decodes value column j, column 0 being the date.
    for (std::size_t j = 1; j <= r.values; ++j)
        r.rules.push_back(CellRule{columnKind(m_opened.table.columnTitles[j]), integers, devTypeEnergy == 1,
                                   statusNamesOf(m_opened.description), m_decimalSeparator});
}

DataFileStream::~DataFileStream() = default;

std::uintmax_t DataFileStream::rowsInFile() const
{
    if (!m_reading || m_reading->fileSize < m_reading->headSize)
        return 0;
    // Counts whole records only. 1000 bytes with a 200-byte head and 3 values give (1000-200)/20 =
    // 40 rows, and a cut last record is not counted.
    return (m_reading->fileSize - m_reading->headSize) / rowRecordSize(m_reading->values);
}

std::size_t DataFileStream::next(std::size_t count, std::vector<std::vector<std::string>>& rows, std::vector<RowIcon>& icons)
{
    rows.clear();
    icons.clear();
    if (!m_reading)
        return 0;
    Reading& r = *m_reading;
    const std::size_t size = rowRecordSize(r.values);
    r.buffer.resize(count * size);
    r.in.read(r.buffer.data(), static_cast<std::streamsize>(r.buffer.size()));
    const auto got = static_cast<std::size_t>(r.in.gcount());
    const bool ended = got < r.buffer.size();
    // A remainder short of a whole record is a cut-off last row; the whole rows before it are
    // still decoded.
    if (ended && got % size != 0)
        m_damage = std::string(kTruncatedRowDamage);

    const std::size_t whole = got / size;
    const std::string_view records(r.buffer.data(), whole * size);
    const DeviceLayout& d = m_opened.description;
    rows.resize(whole);
    icons.resize(whole);
    std::mutex badLock;
    // firstBad equal to whole means no bad date. A slice that meets one keeps the lowest index
    // under the lock and stops. Rows past that index which other slices filled are cut away below.
    std::size_t firstBad = whole;
    inSlices(whole, [&](std::size_t begin, std::size_t end) {
        // Reused for each row of the slice: slot 0 holds the date caption and slot j+1 holds value
        // column j.
        RowTexts texts{};
        for (std::size_t i = begin; i < end; ++i) {
            const RowRecord record = rowRecord(records, r.values, i);
            auto caption = isDeviceDateTime(record.dateTime) ? captionFromDateTime(record.dateTime, d.TypeReport) : std::nullopt;
            if (!caption) {
                const std::lock_guard lock(badLock);
                firstBad = std::min(firstBad, i);
                return;
            }
            texts[0] = std::move(*caption);
            for (std::size_t j = 0; j < r.values; ++j)
                texts[j + 1] = cellText(record.word(j), r.rules[j]);
            icons[i] = dataRowIcon(texts, m_opened.indexes);
            rows[i].assign(std::make_move_iterator(texts.begin()),
                           std::make_move_iterator(texts.begin() + static_cast<std::ptrdiff_t>(r.values + 1)));
        }
    });
    if (firstBad < whole) {
        rows.resize(firstBad);
        icons.resize(firstBad);
        // Counted from 1 over the whole file: index 5 of a block read after 16384 rows is reported
        // as row 16390.
        m_damage = "в строке " + std::to_string(r.rowsRead + firstBad + 1) + " архива неверная дата";
    }
    r.rowsRead += rows.size();
    // Nothing more is read after the end or a bad date; the next call returns 0, which ends
    // openDataFile's loop.
    if (ended || firstBad < whole)
        m_reading.reset();
    return rows.size();
}

std::string damagedFileText(const std::filesystem::path& file, const std::string& what)
{
    return "Файл " + quotedFileName(file) + " повреждён: " + what + ".";
}

OpenedDataFile openDataFile(const std::filesystem::path& file, std::uint8_t devTypeEnergy,
                            const std::string& decimalSeparator)
{
    DataFileStream stream(file, devTypeEnergy, decimalSeparator);
    OpenedDataFile out = stream.head();
    // Never 0, since even a failed open keeps the date column, so the division below is never by
    // zero.
    const std::size_t columns = out.table.columnTitles.size();
    const std::uintmax_t rows = stream.rowsInFile();
    // Compared by division so that rows times columns cannot overflow. A refused file leaves the
    // window only the date column and this message.
    if (rows > kOpenedCellLimit / columns) {
        OpenedDataFile refused = nothingOpened();
        refused.problem = fileFailure("Файл " + quotedFileName(file) + " слишком велик для окна: в нём " + std::to_string(rows)
                                      + " строк по " + std::to_string(columns) + " столбцов, а окно показывает не более "
                                      + std::to_string(kOpenedCellLimit) + " значений. Выгрузите его в CSV командой "
                                      + "orvanic-cli convert ФАЙЛ.dat --csv ФАЙЛ.csv.");
        return refused;
    }
    out.table.rows.reserve(static_cast<std::size_t>(rows));
    out.icons.reserve(static_cast<std::size_t>(rows));
    std::vector<std::vector<std::string>> block;
    std::vector<RowIcon> icons;
    while (stream.next(kOpenBlockRows, block, icons) > 0) {
        std::move(block.begin(), block.end(), std::back_inserter(out.table.rows));
        out.icons.insert(out.icons.end(), icons.begin(), icons.end());
    }
    // A failed open sets no damage and keeps the problem its head already carries. Damage found
    // after some rows were read keeps those rows.
    if (stream.damage() && out.table.rows.empty()) {
        // Nothing to show: a failure, and the window keeps what it had.
        out.headerText.clear();
        out.problem = fileFailure(damagedFileText(file, *stream.damage()) + " Строк, которые можно показать, в нём нет; "
                                  + "таблица на экране не изменилась. Выберите другой файл.");
    } else if (stream.damage()) {
        // What could be read is shown: a warning, not a failure.
        out.problem = UserMessage::warning(damagedFileText(file, *stream.damage()) + " Показано то, что удалось прочитать.",
                                           caption::kFileError);
    }
    return out;
}

}  // namespace orvanic
