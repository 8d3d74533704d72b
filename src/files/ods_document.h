#pragma once

#include <filesystem>
#include <optional>

#include "files/sheet_layout.h"
#include "link/user_message.h"

namespace orvanic {

// An OpenDocument spreadsheet of one sheet "Лист1" holding every cell as
// text. On failure no file is left behind and the message names it.
std::optional<UserMessage> writeOdsDocument(const std::filesystem::path& file, const SheetLayout& layout);

}  // namespace orvanic
