// Damaged data files: nothing in them is trusted, and what was read
// consistently before the damage is kept.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "files/data_file.h"
#include "files/data_file_dates.h"
#include "files/data_file_format.h"
#include "link/cp1251.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

// What holds for whatever file was opened.
void expectConsistent(const OpenedDataFile& opened)
{
    // Holds for any opened file, damaged or not: the column count lies between 1 and
    // kDataFileMaxColumns and matches the description, and the icon list, the row list and each
    // row's width agree.
    const std::size_t columns = opened.table.columnTitles.size();
    ASSERT_GE(columns, 1u);
    ASSERT_LE(columns, kDataFileMaxColumns);
    EXPECT_EQ(opened.description.CountFields, columns);
    EXPECT_LE(opened.description.CountStatus, kDataFileMaxStatuses);
    EXPECT_EQ(opened.icons.size(), opened.table.rows.size());
    for (const auto& row : opened.table.rows)
        ASSERT_EQ(row.size(), columns);
    // A problem is always shown under the caption Ошибка with a non-empty text.
    if (opened.problem) {
        EXPECT_EQ(opened.problem->caption, "Ошибка");
        EXPECT_FALSE(opened.problem->text.empty());
    }
}

// One damaged file and how it must open: its bytes, a word its problem text must contain, and the
// expected column and row counts.
struct Damage {
    const char* what;
    std::string bytes;
    const char* mentions;  // nullptr: no damage
    std::size_t columns;
    std::size_t rows;
};

class DamagedDataFile : public ::testing::Test {
protected:
    test::TempDir m_dir;

    OpenedDataFile openBytes(std::string_view bytes)
    {
        // Every call overwrites the same f.dat, so each problem text can be checked for that name.
        return openDataFile(m_dir.write("f.dat", bytes), 0, ".");
    }

    void expectOpensAs(const Damage& c)
    {
        SCOPED_TRACE(c.what);
        const OpenedDataFile opened = openBytes(c.bytes);
        expectConsistent(opened);
        if (c.mentions) {
            ASSERT_TRUE(opened.problem);
            EXPECT_NE(opened.problem->text.find(c.mentions), std::string::npos) << opened.problem->text;
        } else {
            EXPECT_FALSE(opened.problem) << opened.problem->text;
        }
        EXPECT_EQ(opened.table.columnTitles.size(), c.columns);
        EXPECT_EQ(opened.table.rows.size(), c.rows);
    }

    // An hourly file of four rows: name, number, three value columns, two status names.
    std::string sample()
    {
        // Builds the layout by hand. Four titles with the date first leave three value columns,
        // which is why the truncation test sizes records with rowRecordSize(3).
        DeviceLayout d;
        d.DeviceName = "X-A40 1";
        d.DeviceNumber = "77";
        const char* fields[] = {"Дата и время", "Q1 [м3/ч]", "tраб", "Статус"};
        for (const char* f : fields)
            d.NameFields[d.CountFields++] = ShortText::fromUtf8(f);
        d.StructStatus[d.CountStatus++] = ShortText::fromUtf8("Обрыв");
        d.StructStatus[d.CountStatus++] = ShortText::fromUtf8("Перегрев");
        TableSnapshot table{{fields[0], fields[1], fields[2], fields[3]},
                            {{"05:01.12.2016", "12.5", "01:00:00", "Обрыв"},
                             {"06:01.12.2016", "13", "00:00:00", ""},
                             {"07:01.12.2016", "-1", "02:00:00", "Обрыв, Перегрев"},
                             {"08:01.12.2016", "0.25", "03:00:00", "Перегрев"}}};
        const SaveContext context{d, 4, 0, "."};
        const auto path = m_dir.path() / "sample.dat";
        // An empty result means the save succeeded; the saved bytes serve as the undamaged
        // reference.
        EXPECT_FALSE(saveDataFile(path, table, context));
        return test::readFile(path);
    }
};

// Cut after every byte: the rows whole before the cut are shown, and only a
// cut exactly between row records is no damage.
TEST_F(DamagedDataFile, TruncatedAtEveryByte)
{
    const std::string full = sample();
    const OpenedDataFile whole = openBytes(full);
    ASSERT_FALSE(whole.problem);
    ASSERT_EQ(whole.table.rows.size(), 4u);
    const std::size_t record = rowRecordSize(3);
    // Each of the four rows takes one fixed-size record, so the head is whatever precedes them.
    const std::size_t headSize = full.size() - 4 * record;

    for (std::size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        const OpenedDataFile opened = openBytes(std::string_view(full).substr(0, n));
        expectConsistent(opened);
        // A cut at headSize + 2 * record loses nothing and is no damage. One byte more is damage
        // and still shows two rows, while any cut inside the head shows none.
        const bool betweenRecords = n >= headSize && (n - headSize) % record == 0;
        EXPECT_EQ(opened.problem.has_value(), !betweenRecords);
        if (opened.problem) {
            EXPECT_NE(opened.problem->text.find("f.dat"), std::string::npos) << opened.problem->text;
        }
        const std::size_t rows = n >= headSize ? (n - headSize) / record : 0;
        EXPECT_EQ(opened.table.rows, std::vector(whole.table.rows.begin(), whole.table.rows.begin() + static_cast<std::ptrdiff_t>(rows)));
        const auto& titles = opened.table.columnTitles;
        // The titles must be a prefix of the full list, since a head cut short may yield fewer of
        // them.
        EXPECT_TRUE(std::equal(titles.begin(), titles.end(), whole.table.columnTitles.begin()));
    }
}

TEST_F(DamagedDataFile, RandomlyChangedBytes)
{
    const std::string full = sample();
    // A fixed seed lets a failing iteration be rerun from its index alone.
    std::mt19937 random(20161201);
    for (int i = 0; i < 3000; ++i) {
        std::string bytes = full;
        // One to four bytes are overwritten, and every fifth copy is also cut short. Only
        // consistency is checked, because some changes may be harmless.
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c)
            bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
        if (i % 5 == 0)
            bytes.resize(random() % bytes.size());
        SCOPED_TRACE(i);
        expectConsistent(openBytes(bytes));
    }
}

// Writes a head, then one row record per date holding a zero for every field.
std::string fileOf(const DataFileHead& head, const std::vector<double>& rowDates = {})
{
    ByteWriter out;
    writeHead(out, head);
    for (double date : rowDates)
        writeRowRecord(out, date, std::vector<std::uint32_t>(head.fields.size(), 0));
    return out.text();
}

DataFileHead headWith(std::size_t valueColumns, std::size_t statuses)
{
    // A daily head whose first and last dates are equal; the callers fill the field and status
    // lists.
    DataFileHead head{"X-A40 1", "5", {}, {}, kDailyArchive, {42705, 0}, {42705, 0}};
    for (std::size_t j = 0; j < valueColumns; ++j)
        head.fields.push_back(FieldRecord{"V" + std::to_string(j), 0});
    for (std::size_t s = 0; s < statuses; ++s)
        head.statusNames.push_back("s" + std::to_string(s));
    return head;
}

// Writes only the start of a head by hand, so the name length and the column count can take values
// no writer would produce. 64 zero bytes follow.
std::string withCounts(std::uint32_t nameCount, std::uint32_t valueColumns)
{
    ByteWriter out;
    out.u32(nameCount);
    out.bytes("X-A40 1");
    out.countedText("5");
    out.u32(valueColumns);
    out.zeros(64);
    return out.text();
}

TEST_F(DamagedDataFile, CountsAndValuesOutOfBounds)
{
    DataFileHead oddFormat = headWith(1, 0);
    oddFormat.fields[0].format = "0.0";
    DataFileHead unknownType = headWith(2, 0);
    unknownType.typeReport = 3;

    // The limits are 40 columns, counting the date, and 50 status names; one more of either is
    // damage and shows no rows. A bad row date keeps the rows before it, so a NaN in row 2 leaves
    // one row.
    const std::vector<Damage> cases = {
        {"40 columns", fileOf(headWith(39, 0), {42705}), nullptr, 40, 1},
        {"41 columns", fileOf(headWith(40, 0), {42705}), "40", 1, 0},
        {"column count near 2^32", withCounts(7, 0xFFFFFFFF), "столбцов", 1, 0},
        {"name running past the end", withCounts(0xFFFFFFF0, 1), "названии", 1, 0},
        {"50 status names", fileOf(headWith(1, 50), {42705}), nullptr, 2, 1},
        {"51 status names", fileOf(headWith(1, 51), {42705}), "50", 2, 0},
        {"unknown archive type", fileOf(unknownType, {42705}), "тип архива", 3, 0},
        {"row dated NaN", fileOf(headWith(1, 0), {42705, std::nan(""), 42707}), "строке 2", 2, 1},
        {"row dated after 9999", fileOf(headWith(1, 0), {42705, 3e6}), "строке 2", 2, 1},
        {"half a row", fileOf(headWith(1, 0), {42705, 42706}).substr(0, fileOf(headWith(1, 0), {42705, 42706}).size() - 2),
         "обрезана", 2, 1},
        {"another format", fileOf(oddFormat, {42705}), nullptr, 2, 1},  // shown all the same
    };
    for (const Damage& c : cases)
        expectOpensAs(c);
}

// Devices keep dates of 2000..2099; any other date in the head or a row is
// damage. The rows before a bad one are shown, a bad head shows none.
TEST_F(DamagedDataFile, DatesOutsideTheDeviceYears)
{
    const double first2000 = 36526;       // 01.01.2000
    const double last2099 = 73050 + 23 / 24.0;  // 31.12.2099 23:00
    // Each edge case changes only the one head date it needs and keeps the rest of the head valid.
    DataFileHead hourly = headWith(1, 0);
    hourly.typeReport = kHourlyArchive;
    DataFileHead head1999 = hourly;
    head1999.first.day = first2000 - 1;
    DataFileHead head2100 = hourly;
    head2100.last.day = 73051;

    // Even the largest double below the first day of 2100 is damage, and a bad head shows no rows
    // however well its rows are dated.
    const std::vector<Damage> cases = {
        {"all zeros", std::string(4096, '\0'), "в заголовке неверная дата", 1, 0},
        {"2000 and 2099 at the edges", fileOf(hourly, {first2000, last2099}), nullptr, 2, 2},
        {"row in 1999", fileOf(hourly, {42705, first2000 - 1 / 24.0, 42706}), "строке 2", 2, 1},
        {"row in 2100", fileOf(hourly, {42705, 73051}), "строке 2", 2, 1},
        {"row a hair before 2100 midnight", fileOf(hourly, {std::nextafter(73051.0, 0.0)}), "строке 1", 2, 0},
        {"head from 1999", fileOf(head1999, {42705}), "в заголовке неверная дата", 2, 0},
        {"head to 2100", fileOf(head2100, {42705}), "в заголовке неверная дата", 2, 0},
    };
    for (const Damage& c : cases)
        expectOpensAs(c);
    // Hourly captions put the hour before the date, so both edges appear at their exact hours.
    const OpenedDataFile edges = openBytes(cases[1].bytes);
    ASSERT_EQ(edges.table.rows.size(), 2u);
    EXPECT_EQ(edges.table.rows[0][0], "00:01.01.2000");
    EXPECT_EQ(edges.table.rows[1][0], "23:31.12.2099");
}

TEST_F(DamagedDataFile, StatusTextAfterTheLastLineEndIsNoName)
{
    // A head written by hand with no value columns and a status text whose last part lacks a line
    // end.
    ByteWriter out;
    out.countedText("X-A40 1");
    out.countedText("5");
    out.u32(0);
    out.countedText(utf8ToCp1251("Обрыв\r\nПерегрев\r\nхвост"));
    out.zeros(8);  // hourly
    for (int i = 0; i < 2; ++i) {
        out.f64(42705);
        out.zeros(8);
    }
    const OpenedDataFile opened = openBytes(out.text());
    // The trailing text is dropped without a problem, which leaves exactly two status names.
    EXPECT_FALSE(opened.problem);
    ASSERT_EQ(opened.description.CountStatus, 2);
    EXPECT_EQ(opened.description.StructStatus[1].utf8(), "Перегрев");
}

}  // namespace
}  // namespace orvanic
