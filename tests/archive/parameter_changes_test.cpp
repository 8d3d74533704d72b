// Which edits of the editor's grids become writes, and which are refused
// before anything is sent.

#include <gtest/gtest.h>

#include <variant>

#include "archive/parameter_changes.h"

namespace orvanic {
namespace {

using enum ParameterForm;

// Checks parameterChanges, which compares the editor's texts with the table a read produced. It
// returns either the changes to write or one RefusedEdit giving the page, row and reason of the
// first bad edit. It also checks changesConfirmationText, which lists those changes for the user.
// catalogue() holds a writable int16 limited to 1..247, a read-only int32 and a writable float on
// page 2 limited to 0.001..1000. readTable() gives their rows in that order, so the grids line up
// with the catalogue.
ParameterCatalogue catalogue()
{
    return {"T",
            {{0, "Адрес", 10, Int16, "", 1, 247, true, 4},
             {0, "Номер", 11, Int32, "", -2147483648.0, 2147483647.0, false, 5},
             {2, "Вес", 20, Float, "л", 0.001, 1000, true, 6}}};
}

// The table a read gave, and a bare register row that no catalogue names.
ParameterTable readTable()
{
    // The last field of each row is the position of its parameter in catalogue(); the label "Вес
    // [л]" carries the unit, which the catalogue's name does not.
    ParameterTable table;
    table[0] = {{"Адрес", "17", true, 0}, {"Номер", "1234", false, 1}};
    table[2] = {{"Вес [л]", "10", true, 2}};
    return table;
}

// Copies each row's value text page by page, so unedited texts equal the read ones and only the
// cases' edits differ.
ParameterTexts textsOf(const ParameterTable& table)
{
    ParameterTexts texts;
    for (std::size_t page = 0; page < table.size(); ++page)
        for (const ParameterRow& row : table[page])
            texts[page].push_back(row.value);
    return texts;
}

TEST(ParameterChanges, ChangedTextsAreCheckedAndTheFirstBadOneRefused)
{
    struct Edit {
        std::size_t page;
        std::size_t row;
        const char* text;
    };
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        std::vector<ParameterChange> changes;  // when accepted
        std::optional<RefusedEdit> refused;    // page, row, part of the reason
    };
    // A change holds the page, the old text, the new text exactly as typed (spaces kept) and the
    // parsed value. With "," as the separator, "1.5" is not a number. Checks run in page order, so
    // the bad page 0 edit is refused even though the page 2 edit comes first in the list.
    const Case cases[] = {
        {"nothing changed", {}, {}, {}},
        {"a whole number and a decimal with the regional comma",
         {{0, 0, "5"}, {2, 0, "12,75"}},
         {{0, "17", "5", 5}, {2, "10", "12,75", 12.75}},
         {}},
        {"spaces around the number", {{0, 0, " 200 "}}, {{0, "17", " 200 ", 200}}, {}},
        {"the limits themselves", {{0, 0, "247"}, {2, 0, "0,001"}}, {{0, "17", "247", 247}, {2, "10", "0,001", 0.001}}, {}},
        {"no number", {{2, 0, "abc"}}, {}, RefusedEdit{2, 0, "значение \"abc\" не является числом"}},
        {"a point where the comma is the separator", {{2, 0, "1.5"}}, {}, RefusedEdit{2, 0, "не является числом"}},
        {"empty", {{0, 0, ""}}, {}, RefusedEdit{0, 0, "не является числом"}},
        {"under the lower limit", {{0, 0, "0"}}, {}, RefusedEdit{0, 0, "вне допустимых пределов от 1 до 247"}},
        {"over the upper limit", {{2, 0, "1000,5"}}, {}, RefusedEdit{2, 0, "от 0,001 до 1000"}},
        {"a fraction for a whole parameter", {{0, 0, "2,5"}}, {}, RefusedEdit{0, 0, "должно быть целым числом"}},
        {"a read-only parameter", {{0, 1, "99"}}, {}, RefusedEdit{0, 1, "только для чтения"}},
        {"the first bad one in page order, though a later page is bad too",
         {{2, 0, "x"}, {0, 0, "500"}},
         {},
         RefusedEdit{0, 0, "Страница \"Основные\", параметр \"Адрес\": значение 500"}},
    };
    for (const Case& c : cases) {
        ParameterTexts texts = textsOf(readTable());
        for (const Edit& e : c.edits)
            texts[e.page][e.row] = e.text;
        // A fresh table is built for each case, so edits from one case never reach the next.
        const auto result = parameterChanges(catalogue(), readTable(), texts, ",");
        if (c.refused) {
            const auto* refused = std::get_if<RefusedEdit>(&result);
            ASSERT_TRUE(refused) << c.what;
            EXPECT_EQ(refused->page, c.refused->page) << c.what;
            EXPECT_EQ(refused->row, c.refused->row) << c.what;
            EXPECT_NE(refused->reason.find(c.refused->reason), std::string::npos) << c.what << ": " << refused->reason;
        } else {
            const auto* changes = std::get_if<std::vector<ParameterChange>>(&result);
            ASSERT_TRUE(changes) << c.what << ": " << std::get<RefusedEdit>(result).reason;
            EXPECT_EQ(*changes, c.changes) << c.what;
        }
    }
}

TEST(ParameterChanges, RegistersReadWithoutACatalogueCannotBeWritten)
{
    ParameterTable bare;
    bare[0] = {{"Регистр 0", "0", false, std::nullopt}};
    ParameterTexts texts = textsOf(bare);
    texts[0][0] = "7";
    // A row whose catalogue index is nullopt is refused even for a plain number, and the reason
    // mentions the missing catalogue.
    const auto result = parameterChanges(ParameterCatalogue{}, bare, texts, ",");
    ASSERT_TRUE(std::holds_alternative<RefusedEdit>(result));
    EXPECT_NE(std::get<RefusedEdit>(result).reason.find("без каталога"), std::string::npos);
}

TEST(ParameterChanges, TheConfirmationListsEachChange)
{
    const std::vector<ParameterChange> changes = {{0, "17", "5", 5}, {2, "10", "12,75", 12.75}};
    // The count comes first in parentheses, then one line per change: the catalogue name without
    // unit, the old text, an arrow and the new text as typed.
    EXPECT_EQ(changesConfirmationText(catalogue(), changes),
              "Записать в прибор изменённые параметры (2)?\n\nАдрес: 17 → 5\nВес: 10 → 12,75");
}

}  // namespace
}  // namespace orvanic
