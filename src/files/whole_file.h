#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace orvanic {

// A whole file's bytes, or why they could not be read: an errno value,
// kNotRegularFile (see named_file.h), EISDIR for a folder, EFBIG for a file
// over the size allowed.
struct WholeFile {
    std::string bytes;
    int error = 0;
    unsigned permissions = 0;  // the file's mode bits (0644), for files that must be private
};

// Reads a file named by the user whole, never blocking on a FIFO or a
// device under the name, and never holding more than `maxBytes` in memory.
WholeFile readWholeFile(const std::filesystem::path& file, std::size_t maxBytes);

}  // namespace orvanic
