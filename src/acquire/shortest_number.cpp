#include "acquire/shortest_number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "acquire/value_texts.h"
#include "files/data_file_cells.h"

namespace orvanic {
namespace {

// A single's shortest round-trip digits laid out like the table's texts.
std::string shortestLayout(float value, std::string_view separator)
{
    char buffer[48];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc())
        return {};
    // "-d.ddde±xx": the digits without their point, and the exponent.
    const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    const bool negative = scientific.front() == '-';
    const std::size_t ePos = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
        if (c != '.')
            digits.push_back(c);
    const int exponent = std::atoi(std::string(scientific.substr(ePos + 1)).c_str());

    std::string text = negative ? "-" : "";
    if (exponent < -4 || exponent >= 15) {
        text += digits.front();
        if (digits.size() > 1)
            text += std::string(separator) + digits.substr(1);
        return text + "E" + std::to_string(exponent);
    }
    if (exponent < 0)
        return text + "0" + std::string(separator) + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    const auto wholeDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= wholeDigits)
        return text + digits + std::string(wholeDigits - digits.size(), '0');
    return text + digits.substr(0, wholeDigits) + std::string(separator) + digits.substr(wholeDigits);
}

}  // namespace

std::optional<std::string> shortestSingleText(double value, std::string_view decimalSeparator)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // The largest single's 15-digit text rounds a little beyond it; a
    // value beyond the range is no single, and converting it is undefined.
    constexpr float kLargest = std::numeric_limits<float>::max();
    float single = value > 0 ? kLargest : -kLargest;
    if (std::fabs(value) <= static_cast<double>(kLargest))
        single = static_cast<float>(value);
    const bool exact = static_cast<double>(single) == value;
    if (!exact && numberText(single, ".") != decimalText(value, "."))
        return std::nullopt;
    return shortestLayout(single, decimalSeparator);
}

std::string shortestNumberText(std::string_view text, std::string_view decimalSeparator)
{
    // A sign of "+" is never written by the table: such a text is someone's own.
    if (text.empty() || text.front() == '+')
        return std::string(text);
    const std::optional<double> value = parseDecimal(text, decimalSeparator);
    if (!value)
        return std::string(text);
    return shortestSingleText(*value, decimalSeparator).value_or(std::string(text));
}

}  // namespace orvanic
