#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "link/user_message.h"

namespace orvanic {

// Writes `content` to a temporary file beside `path`, flushes it and renames
// it over `path`. On any failure the old file is untouched, no temporary is
// left behind, and the result is false.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view content);

// The same for content made piece by piece, so that it is never held whole:
// `produce` hands the pieces in order to the writer it is given (which
// says whether the piece was written) and returns whether all went well.
// When it returns false or throws, the old file is kept and no temporary
// is left.
using PieceWriter = std::function<bool(std::string_view piece)>;
bool streamFileAtomically(const std::filesystem::path& path, const std::function<bool(const PieceWriter&)>& produce);

// The same for writers that make a file by name: `write` fills the
// temporary file it is given and says whether that went well.
bool writeFileAtomically(const std::filesystem::path& path, const std::function<bool(const std::filesystem::path&)>& write);

// What the operator reads when a file could not be written; `shownName` is
// the file's name as the message shows it.
std::string fileNotWrittenText(std::string_view shownName);
UserMessage fileNotWritten(const std::filesystem::path& file);

}  // namespace orvanic
