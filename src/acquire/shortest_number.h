#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvanic {

// The shortest decimal that reads back as the same single: "2212,06" for
// the single whose whole expansion is 2212.06005859375. Fixed notation from
// 0.0001 up to 10^15 and the "E" form outside, as the table's own texts.
// nullopt when the value is no single: neither exactly one nor the
// 15-digit text of one, which is how the table writes singles.
std::optional<std::string> shortestSingleText(double value, std::string_view decimalSeparator);

// A table cell as the screen shows it: a number text that stands for a
// single in its shortest form; any other text (a date, a time counter, a
// status, a text with a unit, an exact decimal no single holds) as it is.
std::string shortestNumberText(std::string_view text, std::string_view decimalSeparator);

}  // namespace orvanic
