#include "collect/json_output.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "collect/json_row.h"
#include "files/file_error_text.h"
#include "files/named_file.h"

namespace orvanic::collect {
namespace {

// The size of a regular file, or nothing for a pipe or a terminal.
std::optional<off_t> regularFileSize(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return status.st_size;
}

// Cuts a last line without its line end (a run killed inside a write, a
// disk that filled) off, so the next line does not continue it.
int cutTornLine(int fd)
{
    const std::optional<off_t> size = regularFileSize(fd);
    if (!size || *size == 0)
        return 0;
    char c = 0;
    off_t end = *size;
    // Backwards a byte at a time: a torn line is short beside a disk read.
    for (; end > 0; --end) {
        if (::pread(fd, &c, 1, end - 1) != 1)
            return errno != 0 ? errno : EIO;
        if (c == '\n')
            break;
    }
    if (end == *size)
        return 0;
    return ::ftruncate(fd, end) == 0 ? 0 : errno;
}

}  // namespace

JsonOutput::JsonOutput(const std::filesystem::path& path, std::function<void()> readerGone)
    : m_name(path.string())
    , m_readerGone(std::move(readerGone))
{
    if (m_name == "-") {
        m_fd = STDOUT_FILENO;
        m_name = "стандартный вывод";
        return;
    }
    // Read too, to find a torn last line.
    const NamedFile file = openNamedFile(path, O_RDWR | O_APPEND | O_CREAT);
    int error = file.error;
    if (file.fd >= 0 && (error = cutTornLine(file.fd)) != 0)
        ::close(file.fd);
    if (error != 0) {
        m_failure = "Не удалось открыть файл JSON «" + m_name + "»: " + fileErrorText(error);
        return;
    }
    m_fd = file.fd;
    m_ownFile = true;
}

JsonOutput::~JsonOutput()
{
    if (m_ownFile && m_fd >= 0)
        ::close(m_fd);
}

void JsonOutput::fail(int error)
{
    if (!m_failure)
        m_failure = (m_ownFile ? "Не удалось записать в файл JSON «" + m_name + "»: "
                               : "Не удалось записать строки JSON в " + m_name + ": ")
                    + fileErrorText(error);
    if (error == EPIPE && !m_ownFile && m_readerGone)
        m_readerGone();
}

bool JsonOutput::writeWhole(const std::string& line)
{
    const std::optional<off_t> before = regularFileSize(m_fd);
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            // Part of a line would make the next run's first line unreadable.
            if (done > 0 && before)
                [[maybe_unused]] const int cut = ::ftruncate(m_fd, *before);
            fail(error);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool JsonOutput::write(const CollectedRow& row)
{
    const std::string line = jsonLine(row) + '\n';
    const std::lock_guard lock(m_mutex);
    if (m_failure || m_fd < 0)
        return false;
    // Written straight to the descriptor, line by line: a follower of the
    // file sees each row at once, and a full disk shows on the row it hits.
    return writeWhole(line);
}

bool JsonOutput::finish(std::chrono::milliseconds)
{
    const std::lock_guard lock(m_mutex);
    if (m_fd >= 0 && m_ownFile && ::close(m_fd) != 0)
        fail(errno);
    m_fd = -1;
    return !m_failure;
}

std::optional<std::string> JsonOutput::failure() const
{
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

}  // namespace orvanic::collect
