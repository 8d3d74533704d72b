#include "files/export_name.h"

namespace orvanic {

std::variant<std::filesystem::path, UserMessage> exportFileName(const std::string& chosen, std::string_view extension)
{
    // The dialog gives a whole path: a folder with ".csv" alone in it would
    // make a hidden file, so the refusal looks at the file's own name.
    const std::string name = std::filesystem::path(chosen).filename().string();
    if (name.empty() || name == extension)
        return UserMessage::warning("Имя файла не задано", caption::kFileError);
    if (chosen.ends_with(extension))
        return std::filesystem::path(chosen);
    return std::filesystem::path(chosen + std::string(extension));
}

}  // namespace orvanic
