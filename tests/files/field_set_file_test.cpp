/*
 * Checks the file that records which table columns are ticked. The tests cover its name, built
 * from a folder plus the device name with spaces as underscores, and its CP1251 lines of
 * "name#flag" ended by CRLF. They also cover how loading such lines updates a vector of checks in
 * place, and the messages shown for a damaged, missing or unreadable file. Saving and loading go
 * through a temporary directory, and applySelection copies checks into a FieldSelection.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "files/field_set_file.h"
#include "link/cp1251.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

// The title "W1 [ГДж]" appears twice so the tests can show that a line naming it always affects
// the first column with that title.
const std::vector<std::string> kNames = {"Дата и время", "W1 [ГДж]", "Статус", "W1 [ГДж]"};

TEST(FieldSetFile, NameAndLines)
{
    EXPECT_EQ(fieldSetFileName("/opt/vo/", "ABC 12"), "/opt/vo/ABC_12.cfg");
    // Formatting returns CP1251 bytes, so the result is converted back to compare with readable
    // text.
    EXPECT_EQ(cp1251ToUtf8(formatFieldSet({"Дата и время", "W1 [ГДж]", "Статус"}, {false, false, true})),
              "Дата и время#1\r\nW1 [ГДж]#0\r\nСтатус#1\r\n")
        << "column 0 is always written selected";
    // Here the raw CP1251 bytes are compared directly to confirm the encoding itself.
    EXPECT_EQ(formatFieldSet({"Статус"}, {true}), "\xD1\xF2\xE0\xF2\xF3\xF1#1\r\n");
}

TEST(FieldSetFile, LinesTickAndClear)
{
    struct Case {
        const char* name;
        std::string content;
        std::vector<bool> checks;
        bool damaged;
    };
    const Case cases[] = {
        {"ticks and clears", "Дата и время#0\r\nW1 [ГДж]#0\r\nСтатус#1\r\n", {true, false, true, true}, false},
        {"the first of two alike", "W1 [ГДж]#0\r\n", {false, false, false, true}, false},
        {"unknown names change nothing", "Vгвс#1\r\nгде-то#0\r\n", {false, true, false, true}, false},
        {"a # in the name", "a#b#1\r\n", {false, true, false, true}, false},
        {"stops at a damaged line", "W1 [ГДж]#0\r\nСтатус#x\r\nW1 [ГДж]#1\r\n", {false, false, false, true}, true},
        {"an empty line is damaged", "\r\n", {false, true, false, true}, true},
    };
    for (const Case& c : cases) {
        std::vector<bool> checks = {false, true, false, true};
        const auto problem = applyFieldSet(utf8ToCp1251(c.content), kNames, checks);
        EXPECT_EQ(checks, c.checks) << c.name;
        EXPECT_EQ(problem.has_value(), c.damaged) << c.name;
        if (problem) {
            EXPECT_EQ(*problem, UserMessage::error("Повреждена структура файла.", "Внимание"));
        }
    }
}

TEST(FieldSetFile, SaveLoadAndMissingFile)
{
    test::TempDir dir;
    const auto file = fieldSetFileName(dir.path().string() + "/", "X-A40 1");
    std::vector<bool> checks = {true, false, true, true};
    // A missing file gives a warning, not an error, and leaves the checks as they were.
    EXPECT_EQ(loadFieldSetFile(file, kNames, checks), UserMessage::warning("Нет похожей конфигурации.", "Внимание"));
    // The saved flags for column 0 are ignored and it is written as ticked, which is why index 0
    // stays true after loading.
    EXPECT_FALSE(saveFieldSetFile(file, kNames, {false, false, true, false}));
    EXPECT_FALSE(loadFieldSetFile(file, kNames, checks));
    EXPECT_EQ(checks, (std::vector<bool>{true, false, true, true})) << "both lines of the twin name go to the first column";
}

// A file that is there but cannot be read is told, naming it, and changes nothing.
void expectToldUnread(const std::filesystem::path& file)
{
    std::vector<bool> checks = {true, false, true, true};
    EXPECT_EQ(loadFieldSetFile(file, kNames, checks), UserMessage::error("Не удалось прочитать файл " + file.string() + ".", "Ошибка"));
    EXPECT_EQ(checks, (std::vector<bool>{true, false, true, true}));
}

TEST(FieldSetFile, FolderOfThatNameIsTold)
{
    test::TempDir dir;
    const auto file = fieldSetFileName(dir.path().string() + "/", "X-A40 1");
    // A folder stands where the file should be, so the name exists but cannot be read as a file.
    std::filesystem::create_directory(file);
    expectToldUnread(file);
}

TEST(FieldSetFile, FileWithoutReadPermissionIsTold)
{
    // Root reads a file regardless of its permissions, so the unreadable case cannot be produced
    // there.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    test::TempDir dir;
    const auto file = fieldSetFileName(dir.path().string() + "/", "X-A40 1");
    ASSERT_FALSE(saveFieldSetFile(file, kNames, {true, true, true, true}));
    std::filesystem::permissions(file, std::filesystem::perms::none);
    expectToldUnread(file);
}

TEST(FieldSelection, ApplyKeepsTheFirstColumn)
{
    FieldSelection list = FillFieldList({"Дата и время", "V1 [м3]", "Статус"});
    // Even with every flag false, column 0 stays ticked, and FixCount counts the ticked columns,
    // here 1.
    applySelection(list, {false, false, false});
    EXPECT_TRUE(list.FieldItem[0].Flag);
    EXPECT_FALSE(list.FieldItem[1].Flag);
    EXPECT_EQ(list.FixCount, 1);
    applySelection(list, {true, true, true});
    EXPECT_EQ(list.FixCount, 3);
}

}  // namespace
}  // namespace orvanic
