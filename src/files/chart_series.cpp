/*
 * Turns a table snapshot into chart lines. Each row's first cell is read as a moment in days, with
 * the time of day as a fraction, and each selected column's cells are read as numbers. Consecutive
 * numeric cells form unbroken runs. A run is split at a text cell, at a message row, or at a gap
 * longer than 1.5 times the smallest step between rows. A column whose texts are at least as many
 * as its numbers gets no line.
 */
#include "files/chart_series.h"

#include "files/data_file_cells.h"
#include "files/data_file_dates.h"
#include "files/sheet_layout.h"

namespace orvanic {
namespace {

constexpr double kSecondsPerDay = 86'400;

// "7:05:30" or "07:05:30", as the regional long time writes it: one or two
// hour digits, then minutes and seconds of two digits each.
std::optional<double> secondsOfDay(std::string_view text)
{
    const std::size_t colon = text.find(':');
    // The colon must be at index 1 or 2, with exactly ":mm:ss" after it. "7:05:30" has its colon
    // at 1 and a size of 7 = 1 + 6, so it passes. "123:00:00" fails the index test.
    if (colon == std::string_view::npos || colon > 2 || text.size() != colon + 6)
        return std::nullopt;
    const std::optional<double> seconds = durationSeconds(std::string(text));
    // A time of 24:00:00 or later is not a time of day.
    if (!seconds || *seconds >= kSecondsPerDay)
        return std::nullopt;
    return seconds;
}

std::optional<double> currentDataTime(std::string_view caption)
{
    const std::size_t space = caption.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const auto date = rowDateFromCaption(caption.substr(0, space), kDailyArchive);
    const auto seconds = secondsOfDay(caption.substr(space + 1));
    if (!date || !seconds)
        return std::nullopt;
    // The seconds are added as a fraction of a day: "05.03.2017 12:00:00" gives that date's day
    // plus 43200 / 86400 = 0.5.
    return date->dateTime() + *seconds / kSecondsPerDay;
}

// The table's period: the smallest step between rows that follow each other.
std::optional<double> usualStep(const std::vector<std::optional<double>>& rowTimes)
{
    std::optional<double> step;
    std::optional<double> previous;
    for (const std::optional<double>& time : rowTimes) {
        if (!time)
            continue;
        // Only rising pairs count, so repeated or backward times are ignored. Untimed rows are
        // skipped without resetting `previous`, so times 1, 2 and 4 give a step of 1.
        if (previous && *time > *previous && (!step || *time - *previous < *step))
            step = *time - *previous;
        previous = time;
    }
    return step;
}

}  // namespace

std::optional<double> rowDateTime(std::string_view caption)
{
    // The hourly, daily and monthly shapes are tried in that order, and the first that parses
    // wins. After them, the caption is tried as a current-data date and time.
    for (std::uint8_t type : {kHourlyArchive, kDailyArchive, kMonthlyArchive}) {
        if (const auto date = rowDateFromCaption(caption, type))
            return date->dateTime();
    }
    return currentDataTime(caption);
}

std::string titleUnit(std::string_view title)
{
    const std::size_t open = title.rfind('[');
    // No trimming is done here, so a title ending in a space gives "".
    if (open == std::string_view::npos || !title.ends_with(']'))
        return {};
    return std::string(title.substr(open + 1, title.size() - open - 2));
}

std::optional<double> cellNumber(std::string_view text)
{
    // The comma is tried as the decimal separator first, then the dot.
    if (const auto value = parseNumber(text, ","))
        return value;
    return parseNumber(text, ".");
}

std::vector<ChartSeries> chartSeries(const TableSnapshot& table, const FieldSelection& fields)
{
    std::vector<std::optional<double>> rowTimes;
    for (const std::vector<std::string>& row : table.rows)
        rowTimes.push_back(row.empty() ? std::nullopt : rowDateTime(row.front()));

    // A step well over the usual one skips periods the table has no row for
    // (a data file keeps no message rows); months of 28 to 31 days stay joined.
    const std::optional<double> step = usualStep(rowTimes);
    // With a daily step of 1, a missing day makes a gap of 2 > 1.5 and splits the run. With a
    // monthly step of at least 28 days, a 31-day month stays under 42 and stays joined. With no
    // step, the limit is 0, and only a later time ends a stretch.
    const double longestJoined = step ? *step * 1.5 : 0;

    std::vector<ChartSeries> lines;
    for (std::size_t column = 1; column < table.columnTitles.size(); ++column) {
        if (!isColumnSelected(fields, table.columnTitles, column))
            continue;
        ChartSeries line{column, table.columnTitles[column], titleUnit(table.columnTitles[column]), {}};
        std::size_t numbers = 0;
        std::size_t texts = 0;
        bool stretchOpen = false;
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            const std::vector<std::string>& row = table.rows[r];
            const std::string_view cell = column < row.size() ? std::string_view(row[column]) : std::string_view();
            // A message row has no time, so it never yields a value, even if its cell looks
            // numeric.
            const std::optional<double> value = rowTimes[r] ? cellNumber(cell) : std::nullopt;
            if (!value) {
                // Untimed rows end a stretch but are not counted as texts. Empty cells are counted
                // as neither.
                if (rowTimes[r] && !cell.empty())
                    ++texts;
                stretchOpen = false;
                continue;
            }
            ++numbers;
            // The gap is measured from the last point of the open run.
            if (stretchOpen && *rowTimes[r] - line.runs.back().back().dateTime > longestJoined)
                stretchOpen = false;
            if (!stretchOpen)
                line.runs.emplace_back();
            stretchOpen = true;
            line.runs.back().push_back({*rowTimes[r], *value});
        }
        // A tie drops the column, so a column with no filled cells gets no line.
        if (numbers > texts)
            lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace orvanic
