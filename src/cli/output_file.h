#pragma once

#include <filesystem>
#include <variant>

#include "link/user_message.h"

namespace orvanic::cli {

// A file a command is to write, checked before anything is read, so a long
// read never ends in a file that cannot be written: the name the save rule
// gives, in a folder that exists, and not a folder itself. False after a
// message on stderr.
bool outputFileUsable(const std::variant<std::filesystem::path, UserMessage>& name);

}  // namespace orvanic::cli
