#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvanic::collect {

// Parses each line with Python's json module, strictly (UTF-8, no raw
// control characters), and compares the result with the Python literal
// beside it: the same keys in the same order, strings as strings and
// numbers as numbers of the same value. Returns what differed, one line
// each, or nothing.
std::string pythonJsonMismatches(const std::vector<std::pair<std::string, std::string>>& linesAndExpected);

}  // namespace orvanic::collect
