/*
 * Calls write() until every byte is taken and retries after EINTR. A failed or zero-byte write
 * returns false and leaves the rest unwritten.
 */
#include "link/write_all.h"

#include <cerrno>
#include <unistd.h>

namespace orvanic {

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t r = ::write(fd, bytes.data(), bytes.size());
        if (r < 0 && errno == EINTR)
            continue;  // a signal the program handles itself
        if (r <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(r));
    }
    return true;
}

}  // namespace orvanic
