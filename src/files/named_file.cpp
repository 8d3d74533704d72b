/*
 * Opens a path the user named without blocking and refuses anything but a regular file.
 * openNamedFile opens with O_NONBLOCK, checks the type with fstat on that same descriptor, then
 * clears O_NONBLOCK again. namedFileUsable makes the same type check by path, treating a missing
 * name as usable.
 */
#include "files/named_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvanic {
namespace {

int kindError(const struct stat& status)
{
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    return S_ISREG(status.st_mode) ? 0 : kNotRegularFile;
}

}  // namespace

NamedFile openNamedFile(const std::filesystem::path& file, int flags, mode_t mode)
{
    const int fd = ::open(file.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        // A FIFO opened for writing with no reader, or a device with none behind it.
        return {-1, errno == ENXIO ? kNotRegularFile : errno};
    }
    struct stat status {};
    const int error = ::fstat(fd, &status) != 0 ? errno : kindError(status);
    // When clearing O_NONBLOCK fails, error is still 0, so errno from fcntl becomes the reason.
    if (error != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int why = error != 0 ? error : errno;
        ::close(fd);
        return {-1, why};
    }
    return {fd, 0};
}

int namedFileUsable(const std::filesystem::path& file)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return errno == ENOENT ? 0 : errno;
    return kindError(status);
}

}  // namespace orvanic
