/*
 * Tests that turn a table snapshot into chart lines. rowDateTime reads a row's first-column
 * caption into a day number, and titleUnit and cellNumber parse column titles and cells.
 * chartSeries combines them with a FieldSelection into one series per selected numeric column.
 * Each series is split into runs, and a run ends where a row holds a message instead of values,
 * where a cell is no number, or where the next period is absent from the table.
 */
#include <gtest/gtest.h>

#include "files/chart_series.h"

namespace orvanic {
namespace {

constexpr double kDay0503 = 42799;  // 05.03.2017 counted from 30.12.1899
constexpr double kHour = 1.0 / 24;

// Captions come in three shapes: an hour before the date, a bare date, or a date followed by a
// full time. A day of 255 gives the first of the month, kDay0503 - 4. Trailing text, an impossible
// date, hour 24 or a one-digit minute give no value.
TEST(ChartSeries, RowDateTime)
{
    const struct {
        const char* caption;
        std::optional<double> expected;
    } cases[] = {
        {"07:05.03.2017", kDay0503 + 7 * kHour},
        {"05.03.2017", kDay0503},
        {"255.03.2017", kDay0503 - 4},
        {"05.03.2017 7:05:30", kDay0503 + (7 * 3600 + 5 * 60 + 30) / 86400.0},
        {"05.03.2017 17:05:30", kDay0503 + (17 * 3600 + 5 * 60 + 30) / 86400.0},
        {"Ошибка CRC", std::nullopt},
        {"07:05.03.2017 - данные отсутствуют", std::nullopt},
        {"07:05.03.2017 - Ошибка структуры данных", std::nullopt},
        {" - данные отсутствуют", std::nullopt},
        {"31.02.2017", std::nullopt},
        {"24:05.03.2017", std::nullopt},
        {"05.03.2017 24:00:00", std::nullopt},
        {"05.03.2017 7:5:30", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<double> got = rowDateTime(c.caption);
        // Presence is compared first, and values are compared only when both exist, so a missing
        // result is reported instead of dereferenced.
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.caption;
        if (got && c.expected) {
            EXPECT_NEAR(*got, *c.expected, 1e-9) << c.caption;
        }
    }
}

TEST(ChartSeries, UnitsAndNumbers)
{
    // A unit comes only from a bracketed suffix that is closed; a title without brackets or with
    // an unclosed one gives the empty string.
    const std::pair<const char*, const char*> units[] = {
        {"W1 [ГДж]", "ГДж"}, {"Q1 [м3/ч]", "м3/ч"}, {"T1 [°С]", "°С"}, {"tраб", ""}, {"P1 [атм", ""},
    };
    for (const auto& [title, unit] : units)
        EXPECT_EQ(titleUnit(title), unit) << title;

    // Comma and dot both serve as the decimal mark, and exponents are read. A time, a word, an
    // empty cell or both marks in one number give no value.
    const std::pair<const char*, std::optional<double>> numbers[] = {
        {"1305,07", 1305.07}, {"1305.07", 1305.07}, {"-2,5E3", -2500.0}, {"7", 7.0},
        {"12:30:00", std::nullopt}, {"Обрыв", std::nullopt}, {"", std::nullopt}, {"1,2.3", std::nullopt},
    };
    for (const auto& [text, number] : numbers)
        EXPECT_EQ(cellNumber(text), number) << text;
}

TEST(ChartSeries, LinesWithGapsForSelectedNumberColumns)
{
    const TableSnapshot table{
        {"Дата и время", "W1 [ГДж]", "V1 [м3]", "T1 [°С]", "tраб", "Статус"},
        {
            {"00:05.03.2017", "1,5", "10", "60,25", "01:00:00", ""},
            {"01:05.03.2017", "2,5", "11", "61", "5", "Обрыв"},
            {"02:05.03.2017 - данные отсутствуют"},
            {"Ошибка CRC"},
            {"03:05.03.2017", "3,5", "12", "---", "00:00:00", ""},
            {"04:05.03.2017", "4.5", "13", "63", "01:00:00", ""},
        },
    };
    FieldSelection fields = FillFieldList(table.columnTitles);
    // Deselects V1, so W1 and T1 are the only series expected. tраб and Статус give none either,
    // although one tраб cell holds 5.
    fields.FieldItem[2].Flag = false;

    auto at = [](int hour, double value) { return ChartPoint{kDay0503 + hour / 24.0, value}; };
    // W1 breaks after hour 1 because message rows stand where hour 2 belongs. T1 also loses hour 3
    // to the --- cell, which leaves a one-point run at hour 4.
    const std::vector<ChartSeries> expected = {
        {1, "W1 [ГДж]", "ГДж", {{at(0, 1.5), at(1, 2.5)}, {at(3, 3.5), at(4, 4.5)}}},
        {3, "T1 [°С]", "°С", {{at(0, 60.25), at(1, 61)}, {at(4, 63)}}},
    };
    EXPECT_EQ(chartSeries(table, fields), expected);
}

// A data file keeps no message rows: a period the table skips is a gap too.
TEST(ChartSeries, PeriodsMissingFromTheTableAreGaps)
{
    // Hourly rows break where an hour is skipped, even across days, and daily rows break where a
    // day is skipped. Monthly captions stay one run over months of 28 to 31 days.
    const struct {
        const char* what;
        std::vector<const char*> periods;
        std::vector<std::size_t> stretchSizes;
    } cases[] = {
        {"hour 10 missing", {"08:05.03.2017", "09:05.03.2017", "11:05.03.2017", "12:05.03.2017"}, {2, 2}},
        {"hours 22 to 23 only, two days", {"22:05.03.2017", "23:05.03.2017", "22:06.03.2017", "23:06.03.2017"}, {2, 2}},
        {"day missing", {"05.03.2017", "06.03.2017", "08.03.2017"}, {2, 1}},
        {"months of 28 to 31 days", {"255.01.2017", "255.02.2017", "255.03.2017", "255.04.2017"}, {4}},
        {"month missing", {"255.01.2017", "255.02.2017", "255.04.2017"}, {2, 1}},
        {"one row", {"05.03.2017"}, {1}},
    };
    for (const auto& c : cases) {
        TableSnapshot table{{"Дата и время", "V1 [м3]"}, {}};
        for (const char* period : c.periods)
            table.rows.push_back({period, "1"});
        // Every cell holds 1, so only the row dates can break a run.
        const std::vector<ChartSeries> lines = chartSeries(table, FillFieldList(table.columnTitles));
        ASSERT_EQ(lines.size(), 1u) << c.what;
        std::vector<std::size_t> sizes;
        for (const auto& run : lines[0].runs)
            sizes.push_back(run.size());
        EXPECT_EQ(sizes, c.stretchSizes) << c.what;
    }
}

TEST(ChartSeries, NothingToDraw)
{
    const TableSnapshot messagesOnly{{"Дата и время", "W1 [ГДж]"}, {{"Ошибка CRC"}, {" - данные отсутствуют"}}};
    // Rows that carry only messages give no series at all, not an empty one.
    EXPECT_TRUE(chartSeries(messagesOnly, FillFieldList(messagesOnly.columnTitles)).empty());

    const TableSnapshot values{{"Дата и время", "W1 [ГДж]"}, {{"05.03.2017", "1"}}};
    // An empty selection draws nothing even when values exist.
    EXPECT_TRUE(chartSeries(values, FieldSelection{}).empty()) << "no selection yet";
}

}  // namespace
}  // namespace orvanic
