/*
 * Keeps, per device, which table columns are ticked. fieldSetFileName builds the file name from
 * the program folder and the device name. Saving turns the column names and their ticks into
 * Windows-1251 text and writes it atomically. Loading checks the file, reads it whole and applies
 * its lines to a vector of check boxes, which applySelection then copies into a FieldSelection.
 * Column 0, the date, is forced on when the file is written and when the ticks reach the
 * selection.
 */
#include "files/field_set_file.h"

#include <fstream>
#include <sstream>

#include "link/atomic_file.h"
#include "link/cp1251.h"
#include "link/self_description.h"

namespace orvanic {
namespace {

UserMessage notRead(const std::filesystem::path& file)
{
    return UserMessage::error("Не удалось прочитать файл " + file.string() + ".", caption::kFileError);
}

}  // namespace

std::filesystem::path fieldSetFileName(const std::string& programFolder, const std::string& deviceName)
{
    std::string name = deviceName;
    // Spaces and slashes become "_": "AB 12/3" gives AB_12_3.cfg in the program folder.
    for (char& c : name) {
        if (c == ' ' || c == '/')
            c = '_';
    }
    return std::filesystem::path(programFolder) / (name + ".cfg");
}

std::string formatFieldSet(const std::vector<std::string>& names, const std::vector<bool>& checks)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // When checks is shorter than names, the extra columns are written as off.
        const bool on = i == 0 || (i < checks.size() && checks[i]);
        text += names[i] + "#" + (on ? "1" : "0") + "\r\n";
    }
    return utf8ToCp1251(text);
}

std::optional<UserMessage> saveFieldSetFile(const std::filesystem::path& file, const std::vector<std::string>& names,
                                            const std::vector<bool>& checks)
{
    if (writeFileAtomically(file, formatFieldSet(names, checks)))
        return std::nullopt;
    return fileNotWritten(file);
}

std::optional<UserMessage> applyFieldSet(const std::string& content, const std::vector<std::string>& names,
                                         std::vector<bool>& checks)
{
    // Ticks already present are kept and new slots start cleared; a line changes only the column
    // it names.
    checks.resize(names.size(), false);
    std::istringstream in(cp1251ToUtf8(content));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t n = line.size();
        // Every line must end in "#0" or "#1", and that includes an empty line. Otherwise reading
        // stops, and the lines before this one stay applied.
        if (n < 2 || line[n - 2] != '#' || (line[n - 1] != '0' && line[n - 1] != '1'))
            return UserMessage::error("Повреждена структура файла.", caption::kAttention);
        const std::string name = line.substr(0, n - 2);
        // The date line ticks column 0 whatever its flag says.
        if (name == kDateColumnTitle) {
            if (!checks.empty())
                checks[0] = true;
            continue;
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                checks[i] = line[n - 1] == '1';
                break;
            }
        }
    }
    return std::nullopt;
}

std::optional<UserMessage> loadFieldSetFile(const std::filesystem::path& file, const std::vector<std::string>& names,
                                            std::vector<bool>& checks)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return UserMessage::warning("Нет похожей конфигурации.", caption::kAttention);
    // A file that is there but cannot be read (no permission, a folder of
    // that name) is told as such, not taken for an empty field set.
    if (!std::filesystem::is_regular_file(status))
        return notRead(file);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    // An empty file extracts nothing, which fails the ostream without making in bad. It therefore
    // reads as empty content and leaves the checks as resized; only a bad input stream counts as a
    // read failure.
    if (!in || (!(content << in.rdbuf()) && in.bad()))
        return notRead(file);
    return applyFieldSet(content.str(), names, checks);
}

void applySelection(FieldSelection& list, const std::vector<bool>& checks)
{
    // FixCount is recounted from zero over the first Count items.
    list.FixCount = 0;
    for (std::size_t i = 0; i < list.Count; ++i) {
        list.FieldItem[i].Flag = i == 0 || (i < checks.size() && checks[i]);
        if (list.FieldItem[i].Flag)
            ++list.FixCount;
    }
}

}  // namespace orvanic
