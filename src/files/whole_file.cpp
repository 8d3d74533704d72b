#include "files/whole_file.h"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace orvanic {

WholeFile readWholeFile(const std::filesystem::path& file)
{
    // A folder opens as a stream that fails only when read.
    std::error_code code;
    if (std::filesystem::is_directory(file, code))
        return {{}, EISDIR};
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {{}, errno != 0 ? errno : EIO};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return {{}, EIO};
    return {bytes.str(), 0};
}

}  // namespace orvanic
