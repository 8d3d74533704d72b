/*
 * Chooses the folder for the program's own files. The program's folder is used when it is writable
 * and is not a system folder; otherwise the user's data folder is used and created on the way.
 * runningProgramFolder supplies the first candidate from the /proc/self/exe link.
 */
#include "session/data_folder.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace orvanic {
namespace {

// Folders the system's packages own. Root may write there, but the
// program's own files (its record of parameter changes among them) never
// belong beside the system's.
bool isSystemFolder(const std::filesystem::path& folder)
{
    std::error_code ignored;
    // Symlinks are resolved, so a link that leads into /usr counts as /usr; a path that does not
    // exist yet is still compared by its existing part.
    const std::string path = std::filesystem::weakly_canonical(folder, ignored).lexically_normal().string();
    static constexpr std::string_view kSystem[] = {"/usr", "/bin",  "/sbin", "/lib", "/lib32", "/lib64", "/libx32",
                                                   "/etc", "/boot", "/opt",  "/var", "/dev",   "/proc", "/sys",
                                                   "/run", "/srv"};
    if (path == "/")
        return true;
    for (const std::string_view system : kSystem) {
        // The '/' test keeps "/optical" from matching "/opt", while "/usr/local/bin" matches
        // "/usr". The index is valid because starts_with held and the strings are unequal.
        if (path == system || (path.starts_with(system) && path[system.size()] == '/'))
            return true;
    }
    return false;
}

std::filesystem::path userDataFolder()
{
    // Only an absolute XDG_DATA_HOME is taken; an empty or relative value falls back to HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "visual-orvanic";
    const char* home = std::getenv("HOME");
    // Without HOME the folder goes under /tmp.
    return std::filesystem::path(home ? home : "/tmp") / ".local/share/visual-orvanic";
}

}  // namespace

std::filesystem::path dataFolder(const std::filesystem::path& programFolder)
{
    if (!programFolder.empty() && !isSystemFolder(programFolder) && ::access(programFolder.c_str(), W_OK) == 0)
        return programFolder;
    std::filesystem::path user = userDataFolder();
    std::error_code ignored;
    // A failure to create the folder is ignored and the path is returned all the same, so the
    // later writes into it fail instead.
    std::filesystem::create_directories(user, ignored);
    return user;
}

std::filesystem::path runningProgramFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // An empty path when the link cannot be read; dataFolder then goes straight to the user's
    // folder.
    return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace orvanic
