#pragma once

#include <filesystem>
#include <string>

namespace orvanic {

// A whole file's bytes, or why they could not be read: an errno value, a
// folder giving EISDIR.
struct WholeFile {
    std::string bytes;
    int error = 0;
};
WholeFile readWholeFile(const std::filesystem::path& file);

}  // namespace orvanic
