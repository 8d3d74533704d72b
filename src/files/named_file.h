#pragma once

#include <filesystem>
#include <sys/types.h>

namespace orvanic {

// The errno-style value for a name that is there but is no regular file
// (a FIFO, a device, a socket); fileErrorText says it in words.
inline constexpr int kNotRegularFile = -1;

// A descriptor of a file opened by a name the user gave, or why not: an
// errno value, kNotRegularFile, EISDIR for a folder.
struct NamedFile {
    int fd = -1;
    int error = 0;
};

// Opens a file by name for the program's own use (`flags` as for open(2),
// O_CLOEXEC added) without ever blocking on it: a FIFO or a device under the
// name would otherwise hold the open, or the reads, for good. Anything but a
// regular file is refused. The descriptor is left blocking again once the
// file is known to be regular; the caller closes it.
NamedFile openNamedFile(const std::filesystem::path& file, int flags, mode_t mode = 0644);

// Zero when the name is free or a regular file a program may open; else
// why not, as openNamedFile tells it. For files another library opens itself.
int namedFileUsable(const std::filesystem::path& file);

}  // namespace orvanic
