/*
 * Formats poll output as tab-separated lines on stdout, each flushed so rows show as they are
 * polled, and supplies the row caption's local time, the locale's decimal separator and the
 * parsing of "--count N".
 */
#include "cli/row_output.h"

#include <charconv>
#include <clocale>
#include <ctime>
#include <iostream>

#include "cli/cli_options.h"

namespace orvanic::cli {

void printCells(const std::vector<std::string>& cells)
{
    for (std::size_t i = 0; i < cells.size(); ++i)
        std::cout << (i ? "\t" : "") << cells[i];
    std::cout << '\n' << std::flush;
}

std::vector<std::string> rowCells(const RowTexts& texts, std::size_t columns, bool dataRow)
{
    std::vector<std::string> cells = {texts[0]};
    if (dataRow) {
        // Values fill cells 1 to columns-1, bounded by what texts holds; a message row keeps only
        // its caption in cell 0.
        for (std::size_t c = 1; c < columns && c < texts.size(); ++c)
            cells.push_back(texts[c]);
    }
    return cells;
}

void printRow(const RowTexts& texts, std::size_t columns, bool dataRow)
{
    printCells(rowCells(texts, columns, dataRow));
}

std::string captionNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
    return text;
}

std::string decimalSeparator()
{
    const std::lconv* conventions = std::localeconv();
    // Falls back to "." when localeconv gives no decimal point or an empty one.
    return conventions && conventions->decimal_point && *conventions->decimal_point ? conventions->decimal_point : ".";
}

bool countOption(const std::vector<std::string>& arguments, int& count)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Every argument must be "--count" followed by a value, so an unknown word or a trailing
        // "--count" fails; a repeated option keeps its last value.
        if (arguments[i] != "--count" || i + 1 >= arguments.size()) {
            std::cerr << kBadOptionText << arguments[i] << ".\n";
            return false;
        }
        const std::string& value = arguments[++i];
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
        // The whole text must parse: "3x", "0" and out-of-range numbers are rejected.
        if (error != std::errc() || end != value.data() + value.size() || count < 1) {
            std::cerr << "Неверное число опросов: " << value << ".\n";
            return false;
        }
    }
    return true;
}

}  // namespace orvanic::cli
