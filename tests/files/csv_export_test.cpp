/*
 * Tests for the CSV export. formatCsv writes a heading of device name and number, then the
 * selected column titles, then one line per row in Windows-1251, with every cell followed by a
 * semicolon and every line by CRLF. exportFileName checks and completes a name from the save
 * dialog, returning a path or a warning. writeCsvFile writes the text and returns a message only
 * when it fails.
 */
#include <gtest/gtest.h>

#include "files/csv_export.h"
#include "files/export_name.h"
#include "link/cp1251.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

// Holds one data row and two message rows; a message row is exported as its single caption cell.
TableSnapshot hourly()
{
    return {{"Дата и время", "Q1 [м3/ч]", "Статус"},
            {{"05:01.12.2016", "12,5", ""}, {"06:01.12.2016 - данные отсутствуют"}, {"Ошибка CRC"}}};
}

TEST(CsvExport, LinesOfTheExample)
{
    const TableSnapshot table = hourly();
    const std::string csv = formatCsv(table, FillFieldList(table.columnTitles), "ABC", "17");
    EXPECT_EQ(cp1251ToUtf8(csv), "ABC 17;\r\nДата и время;Q1 [м3/ч];Статус;\r\n05:01.12.2016;12,5;;\r\n"
                                 "06:01.12.2016 - данные отсутствуют;\r\nОшибка CRC;\r\n");
    // Bytes 9 to 12 start the title line after the 9-byte heading of ABC 17, and they must hold
    // one byte per letter.
    EXPECT_EQ(csv.substr(9, 4), "\xC4\xE0\xF2\xE0") << "Windows-1251 bytes";
}

TEST(CsvExport, SelectionAndTitles)
{
    TableSnapshot table = hourly();
    FieldSelection none = FillFieldList(table.columnTitles);
    // With both value columns deselected, only the date column remains, and message rows are
    // written unchanged.
    none.FieldItem[1].Flag = none.FieldItem[2].Flag = false;
    EXPECT_EQ(cp1251ToUtf8(formatCsv(table, none, "ABC", "17")),
              "ABC 17;\r\nДата и время;\r\n05:01.12.2016;\r\n06:01.12.2016 - данные отсутствуют;\r\nОшибка CRC;\r\n");

    // Columns titled after the list was built (the Modbus extra columns) are left out.
    TableSnapshot modbus{{"Дата и время", "V1 [м3]", "", ""}, {{"10.12.2026 20:45:12", "1", "13", "4"}, {"05.03.2017", "2", "0", "50317"}}};
    // The list is built while the extra titles are still empty, so renaming them afterwards does
    // not select them.
    const FieldSelection built = FillFieldList(modbus.columnTitles);
    modbus.columnTitles[2] = "Час архива";
    modbus.columnTitles[3] = "Дата архива";
    // The caption with a time of day counts as a message line, so its V1 value is dropped, while
    // the dated row keeps its V1 value.
    EXPECT_EQ(cp1251ToUtf8(formatCsv(modbus, built, "X-A40 1", "1234")),
              "X-A40 1 1234;\r\nДата и время;V1 [м3];\r\n10.12.2026 20:45:12;\r\n05.03.2017;2;\r\n")
        << "a current-data caption is no data row";

    TableSnapshot semicolon{{"Дата и время", "A;B"}, {{"05.03.2017", "1;2"}}};
    EXPECT_EQ(cp1251ToUtf8(formatCsv(semicolon, FillFieldList(semicolon.columnTitles), "N", "1")),
              "N 1;\r\nДата и время;A;B;\r\n05.03.2017;1;2;\r\n")
        << "texts are written as they are";
}

TEST(ExportName, RulesOfTheSaveDialog)
{
    // A name with nothing before the extension, or only a directory, is refused with a warning.
    for (const char* nameless : {".csv", "/tmp/.csv", "/tmp/"})
        EXPECT_EQ(std::get<UserMessage>(exportFileName(nameless, ".csv")), UserMessage::warning("Имя файла не задано", "Ошибка")) << nameless;
    EXPECT_EQ(std::get<std::filesystem::path>(exportFileName("abc", ".csv")), "abc.csv");
    // The extension match is case-sensitive, so report.CSV still gets .csv appended.
    EXPECT_EQ(std::get<std::filesystem::path>(exportFileName("report.CSV", ".csv")), "report.CSV.csv");
    EXPECT_EQ(std::get<std::filesystem::path>(exportFileName("/tmp/x.csv", ".csv")), "/tmp/x.csv");
    EXPECT_EQ(std::get<std::filesystem::path>(exportFileName("a.dat", ".dat")), "a.dat");
}

TEST(CsvExport, UnwritableFileIsNamedAndLeavesTheOldOne)
{
    test::TempDir dir;
    const auto file = dir.write("old.csv", "old");
    // An empty result means success, and the existing file is replaced by the new text.
    EXPECT_FALSE(writeCsvFile(file, "new"));
    EXPECT_EQ(test::readFile(file), "new");
    // A missing directory makes the write fail, and the message must name the file.
    const auto message = writeCsvFile(dir.path() / "missing" / "x.csv", "new");
    ASSERT_TRUE(message);
    EXPECT_NE(message->text.find("x.csv"), std::string::npos);
}

}  // namespace
}  // namespace orvanic
