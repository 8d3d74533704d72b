/*
 * Temporary-folder helpers for tests: mkdtemp makes a unique folder that is removed recursively on
 * destruction, InFolder switches the working folder and restores it, and readFile returns a whole
 * file.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvanic::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanic-test-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX in place, so the string's own buffer becomes the path;
    // on failure the test run aborts.
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view content) const
{
    const auto file = m_path / name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

InFolder::InFolder(const std::filesystem::path& folder)
    : m_before(std::filesystem::current_path())
{
    std::filesystem::current_path(folder);
}

InFolder::~InFolder()
{
    std::error_code ignored;
    // Restoring ignores errors so the destructor never throws.
    std::filesystem::current_path(m_before, ignored);
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace orvanic::test
