#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/table_snapshot.h"
#include "session/fields_list.h"

namespace orvanic {

struct ChartPoint {
    double dateTime = 0;  // days since 30.12.1899 00:00, the time of day as fraction
    double value = 0;
    bool operator==(const ChartPoint&) const = default;
};

// One line of the chart: a table column against the rows' periods.
struct ChartSeries {
    std::size_t column = 0;  // in the table
    std::string caption;     // the column's title, e.g. "W1 [ГДж]"
    std::string unit;        // "ГДж"; empty when the title names none
    // Unbroken stretches of the line, in row order. A message row, a cell
    // that holds no number or periods missing from the table end a stretch:
    // a gap, never a zero.
    std::vector<std::vector<ChartPoint>> runs;
    bool operator==(const ChartSeries&) const = default;
};

// The moment a row's first-column text names: an archive period (hourly
// "07:05.03.2017", daily "05.03.2017", monthly "255.03.2017") or the time of
// a current-data row ("05.03.2017 7:05:30"). nullopt for a message row.
std::optional<double> rowDateTime(std::string_view caption);

// The unit in brackets at the end of a column title: "м3/ч" of "Q1 [м3/ч]".
std::string titleUnit(std::string_view title);

// A cell's number, written with either "," or "." as the decimal separator.
std::optional<double> cellNumber(std::string_view text);

// A line for every selected column (column 0, the period, never) in which
// numbers outnumber the other filled cells of the data rows. Time counters
// ("12:30:00") and status words are texts, so their columns are left out.
std::vector<ChartSeries> chartSeries(const TableSnapshot& table, const FieldSelection& fields);

}  // namespace orvanic
