#pragma once

#include <string_view>

namespace orvanic {

// The text without the blanks around it: spaces, tabs and the CR a line of a
// file written on Windows keeps.
inline std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace orvanic
