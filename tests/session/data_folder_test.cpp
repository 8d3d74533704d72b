// The program's own files go to its folder only when that is a folder of
// its own: never beside the system's, even for root who may write there.

#include <gtest/gtest.h>

#include <cstdlib>

#include "session/data_folder.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

TEST(DataFolder, TheProgramsFolderUnlessItIsTheSystems)
{
    const test::TempDir dir;
    const std::filesystem::path user = dir.path() / "xdg";
    ::setenv("XDG_DATA_HOME", user.c_str(), 1);
    std::filesystem::create_directory(dir.path() / "unpacked");
    // A link to a system folder is that folder.
    std::filesystem::create_directory_symlink("/usr/bin", dir.path() / "bin-link");
    struct Case {
        std::filesystem::path program;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {dir.path() / "unpacked", dir.path() / "unpacked"},
        {"/usr/bin", user / "visual-orvanic"},
        {"/usr/local/bin", user / "visual-orvanic"},
        {"/bin", user / "visual-orvanic"},
        {"/opt", user / "visual-orvanic"},
        {"/", user / "visual-orvanic"},
        {dir.path() / "bin-link", user / "visual-orvanic"},
        {dir.path() / "missing", user / "visual-orvanic"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dataFolder(c.program), c.expected) << c.program;
    EXPECT_TRUE(std::filesystem::is_directory(user / "visual-orvanic"));
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace orvanic
