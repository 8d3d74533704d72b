#include "session/data_folder.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace orvanic {
namespace {

std::filesystem::path userDataFolder()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "visual-orvanic";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/tmp") / ".local/share/visual-orvanic";
}

}  // namespace

std::filesystem::path dataFolder(const std::filesystem::path& programFolder)
{
    if (!programFolder.empty() && ::access(programFolder.c_str(), W_OK) == 0)
        return programFolder;
    std::filesystem::path user = userDataFolder();
    std::error_code ignored;
    std::filesystem::create_directories(user, ignored);
    return user;
}

std::filesystem::path runningProgramFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace orvanic
