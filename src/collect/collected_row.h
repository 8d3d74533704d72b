#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanic::collect {

// What a collection reads from a meter. The names are the meters file's
// words, the store's kinds and the last part of the MQTT topics.
enum class ReadKind { Current, Clock, Hourly, Daily, Monthly };

// "current", "clock", "hourly", "daily", "monthly".
std::string_view kindName(ReadKind kind);
std::optional<ReadKind> kindFromName(std::string_view name);

// One column's value in one period: the text as the device's row shows it,
// and the number it reads as where it is one.
struct CellValue {
    std::string column;  // the column's caption, e.g. "W1 [ГДж]"
    std::optional<double> number;
    std::string text;
};

// The number a cell's text (with "." as the decimal point) stands for, or
// nothing for text that is no number. The device holds single-precision
// values and its rows show them with fifteen digits ("4212.009765625"): such
// a text gives the shortest decimal that reads back as the same single
// (4212.01), which is what the device was set to or measured. Any other
// number text is taken as written.
std::optional<double> cellNumber(std::string_view text);

// One period of one kind read from one meter: its values, or the message row
// that stands for it ("Ошибка CRC", "… - данные отсутствуют").
struct CollectedRow {
    std::string meter;  // the meters file's section name
    std::string deviceNumber;
    ReadKind kind = ReadKind::Daily;
    // The period's start as ISO 8601 local time with its offset,
    // "2026-11-01T00:00:00+03:00"; for current data and the clock, the time
    // it was read.
    std::string period;
    std::vector<CellValue> values;  // empty for a message row
    std::optional<std::string> message;
    // A message row of a period so young that the device may still fill it
    // in: later runs ask for it again.
    bool provisional = false;
    // What the operator should know of this row, e.g. a clock out of step.
    std::optional<std::string> warning;
};

}  // namespace orvanic::collect
