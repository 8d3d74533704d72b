#include "files/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/named_file.h"

namespace orvanic {

WholeFile readWholeFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    const NamedFile opened = openNamedFile(file, O_RDONLY);
    if (opened.fd < 0)
        return {{}, opened.error};
    WholeFile whole;
    struct stat status {};
    if (::fstat(opened.fd, &status) == 0) {
        whole.permissions = status.st_mode & 07777;
        if (static_cast<std::size_t>(status.st_size) > maxBytes)
            whole.error = EFBIG;
    }
    // The size told is only a hint (the file may grow while read): one byte
    // past the limit is what tells a file that is too long.
    std::size_t got = 0;
    while (whole.error == 0) {
        if (whole.bytes.size() == got)
            whole.bytes.resize(std::min(maxBytes + 1, std::max<std::size_t>(got * 2, 64 * 1024)));
        const ssize_t n = ::read(opened.fd, whole.bytes.data() + got, whole.bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            whole.error = errno;
        else if (n == 0)
            break;
        else if ((got += static_cast<std::size_t>(n)) > maxBytes)
            whole.error = EFBIG;
    }
    ::close(opened.fd);
    if (whole.error != 0)
        return {{}, whole.error, whole.permissions};
    whole.bytes.resize(got);
    return whole;
}

}  // namespace orvanic
