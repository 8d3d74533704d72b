#pragma once

#include <string>
#include <vector>

#include "acquire/record_decoder.h"

namespace orvanic::cli {

// One line of tab-separated cells on stdout.
void printCells(const std::vector<std::string>& cells);
// A table row: its caption, then its values when it is a data row (as the
// decoder said, whatever the caption's length).
std::vector<std::string> rowCells(const RowTexts& texts, std::size_t columns, bool dataRow);
void printRow(const RowTexts& texts, std::size_t columns, bool dataRow);

// DD.MM.YYYY HH:MM:SS of the local clock.
std::string captionNow();
// The decimal separator of LC_ALL / LC_NUMERIC; "." in the C locale.
std::string decimalSeparator();

// "--count N" among a command's arguments; false (after a message) when
// it is malformed. Leaves `count` alone when absent.
bool countOption(const std::vector<std::string>& arguments, int& count);

}  // namespace orvanic::cli
