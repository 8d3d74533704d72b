/*
 * Checks a name before a command writes to it. A refused name prints its message; otherwise the
 * path must not be a folder and its parent folder must exist.
 */
#include "cli/output_file.h"

#include <iostream>
#include <system_error>

namespace orvanic::cli {

bool outputFileUsable(const std::variant<std::filesystem::path, UserMessage>& name)
{
    if (const auto* refused = std::get_if<UserMessage>(&name)) {
        std::cerr << refused->text << '\n';
        return false;
    }
    const std::filesystem::path& file = std::get<std::filesystem::path>(name);
    std::error_code error;
    // A failing check counts as not a folder, so a file not made yet passes here.
    if (std::filesystem::is_directory(file, error)) {
        std::cerr << "«" << file.string() << "» — это папка; укажите имя файла.\n";
        return false;
    }
    const std::filesystem::path folder = file.parent_path();
    // A bare file name has an empty parent and passes.
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        std::cerr << "Папки «" << folder.string() << "» нет; укажите существующую папку.\n";
        return false;
    }
    return true;
}

}  // namespace orvanic::cli
