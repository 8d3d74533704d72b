/*
 * Converts between a value column's cell text and the 32-bit word the file stores for it, as a
 * CellRule directs. On the way in, text becomes a number (parseNumber, or the time and status
 * decoders), then single-precision bits or a truncated integer. On the way out, the word becomes a
 * single or an integer, formatted by column kind. The word keeps the first file byte in its low
 * bits, so wordAsSingle hands DecodeFloat its bytes from highest to lowest.
 */
#include "files/data_file_cells.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "acquire/energy_unit.h"
#include "acquire/value_texts.h"
#include "link/value_codec.h"

namespace orvanic {
namespace {

float wordAsSingle(std::uint32_t word)
{
    return DecodeFloat(static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                       static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word));
}

std::uint32_t singleWord(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// The integer part, kept to its low 32 bits as a 32-bit integer store does.
std::uint32_t integerWord(float value)
{
    // An integer part of 9e18 or more in size stores 0 instead of overflowing the int64
    // conversion; other values keep their low 32 bits, so -1.5 becomes 0xFFFFFFFF.
    const double whole = std::trunc(static_cast<double>(value));
    if (!(std::fabs(whole) < 9.0e18))
        return 0;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(whole));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Copies a run of digits; returns how many.
std::size_t takeDigits(std::string_view text, std::size_t& pos, std::string& out)
{
    const std::size_t start = pos;
    while (pos < text.size() && isDigit(text[pos]))
        out.push_back(text[pos++]);
    return pos - start;
}

}  // namespace

bool storesIntegers(DeviceModel model)
{
    return model == DeviceModel::mcuC101 || model == DeviceModel::mcuC102 || model == DeviceModel::mcuC103;
}

std::optional<double> parseNumber(std::string_view text, std::string_view decimalSeparator)
{
    const std::optional<double> value = parseDecimal(text, decimalSeparator);
    // A value beyond the largest single's size is refused, so the later float conversion never
    // overflows.
    if (!value || !(std::fabs(*value) <= std::numeric_limits<float>::max()))
        return std::nullopt;
    return value;
}

std::optional<double> parseDecimal(std::string_view text, std::string_view decimalSeparator)
{
    std::string plain;  // the same number with '.' for the separator
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        if (text[pos] == '-')
            plain.push_back('-');
        ++pos;
    }
    std::size_t digits = takeDigits(text, pos, plain);
    // Digits on both sides of the separator count together, so with separator "," both "5," and
    // ",5" pass, as "5." and ".5".
    if (!decimalSeparator.empty() && text.substr(pos).starts_with(decimalSeparator)) {
        plain.push_back('.');
        pos += decimalSeparator.size();
        digits += takeDigits(text, pos, plain);
    }
    if (digits == 0)
        return std::nullopt;
    if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
        plain.push_back('e');
        ++pos;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
            plain.push_back(text[pos++]);
        if (takeDigits(text, pos, plain) == 0)
            return std::nullopt;
    }
    // Any text left over, such as a unit or a second separator, makes the cell not a number.
    if (pos != text.size())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size())
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> cellWord(std::string_view text, const CellRule& rule)
{
    switch (rule.kind) {
    case ColumnKind::TimeCounter:
    case ColumnKind::Status: {
        const float value = rule.kind == ColumnKind::TimeCounter ? TimeDecodeS(text) : DecodeStatusS(text, rule.statusNames);
        // This branch always yields a word; the decoded value is stored as an integer or as single
        // bits, as the device model demands.
        return rule.integerCounters ? integerWord(value) : singleWord(value);
    }
    case ColumnKind::Energy:
    case ColumnKind::Plain: break;
    }
    const auto number = parseNumber(text, rule.decimalSeparator);
    if (!number)
        return std::nullopt;
    // Cells shown in Гкал are converted to GJ before storing; a value the conversion refuses fails
    // like a non-number.
    if (rule.kind == ColumnKind::Energy && rule.gigacalories) {
        const auto stored = gigajoules(*number);
        return stored ? std::optional(singleWord(*stored)) : std::nullopt;
    }
    return singleWord(static_cast<float>(*number));
}

std::string cellText(std::uint32_t word, const CellRule& rule)
{
    if (rule.kind == ColumnKind::Energy || rule.kind == ColumnKind::Plain) {
        float value = wordAsSingle(word);
        if (rule.kind == ColumnKind::Energy && rule.gigacalories)
            value = gigacalories(value);
        return numberText(value, rule.decimalSeparator);
    }
    // Integer-stored counters are read as signed 32-bit, so 0xFFFFFFFF shows as -1.
    const float value = rule.integerCounters ? static_cast<float>(std::bit_cast<std::int32_t>(word)) : wordAsSingle(word);
    // A value that isCounterValue rejects is shown as a plain number instead of a time or status
    // text.
    if (!isCounterValue(value))
        return numberText(value, rule.decimalSeparator);
    if (rule.kind == ColumnKind::TimeCounter)
        return TimeDecode(value);
    // A zero status is shown as an empty cell.
    return value == 0.0f ? std::string() : StatusDecode(value, rule.statusNames);
}

}  // namespace orvanic
