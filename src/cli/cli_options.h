#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/settings.h"

namespace orvanic::cli {

// How a malformed option is refused; the option (and its value) follow.
inline constexpr std::string_view kBadOptionText = "Неверный параметр: ";
inline constexpr std::string_view kMissingValueText = "Не указано значение параметра ";

// A message as stderr gets it: one line for a script's log, the second line
// of a message (a network line's address and reason, a hint) after a space.
std::string oneLine(std::string text);

// The refusal of a date the device cannot hold, with the device's rule.
std::string badDateText(const std::string& text);

struct CliOptions {
    Settings settings;           // QN.cfg of the current directory, then the options
    std::uint8_t address = 0;
    std::string command;
    std::vector<std::string> arguments;  // what follows the command
};

// Parses the global options and the command. On a usage error returns
// nothing and sets `error` to a one-line message.
std::optional<CliOptions> parseCliOptions(const std::vector<std::string>& args, const Settings& fromFile,
                                          std::string& error);

std::string usageText();

// A whole decimal number in [low, high].
bool parseNumber(const std::string& text, int low, int high, int& out);

// Reads a command's "OPTION VALUE" pairs from args[first] on; `take` returns
// false for an option it does not know or a value it refuses. False after a
// message on stderr.
bool readOptionPairs(const std::vector<std::string>& args, std::size_t first,
                     const std::function<bool(const std::string& option, const std::string& value)>& take);

}  // namespace orvanic::cli
