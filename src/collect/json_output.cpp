#include "collect/json_output.h"

#include <cerrno>

#include "collect/json_row.h"
#include "files/file_error_text.h"

namespace orvanic::collect {
JsonOutput::JsonOutput(const std::filesystem::path& path)
    : m_name(path.string())
{
    if (m_name == "-") {
        m_file = stdout;
        m_name = "стандартный вывод";
        return;
    }
    m_file = std::fopen(m_name.c_str(), "ae");
    if (m_file == nullptr) {
        m_failure = "Не удалось открыть файл JSON «" + m_name + "»: " + fileErrorText(errno);
        return;
    }
    m_ownFile = true;
}

JsonOutput::~JsonOutput()
{
    if (m_ownFile && m_file != nullptr)
        std::fclose(m_file);
}

void JsonOutput::fail(int error)
{
    if (!m_failure)
        m_failure = (m_ownFile ? "Не удалось записать в файл JSON «" + m_name + "»: "
                               : "Не удалось записать строки JSON в " + m_name + ": ")
                    + fileErrorText(error);
}

bool JsonOutput::write(const CollectedRow& row)
{
    const std::string line = jsonLine(row) + '\n';
    const std::lock_guard lock(m_mutex);
    if (m_failure || m_file == nullptr)
        return false;
    errno = 0;
    // Flushed line by line: a follower of the file sees each row at once,
    // and a full disk shows on the row it hits.
    if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size() || std::fflush(m_file) != 0) {
        fail(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

bool JsonOutput::finish(std::chrono::milliseconds)
{
    const std::lock_guard lock(m_mutex);
    if (m_file != nullptr && m_ownFile) {
        errno = 0;
        if (std::fclose(m_file) != 0)
            fail(errno != 0 ? errno : EIO);
    }
    m_file = nullptr;
    return !m_failure;
}

std::optional<std::string> JsonOutput::failure() const
{
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

}  // namespace orvanic::collect
