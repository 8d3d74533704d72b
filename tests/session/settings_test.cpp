/*
 * Tests how settings are written and read: an [Application] header and six Key=value; lines joined
 * by CRLF. formatSettings and parseSettings are checked as inverses, and parseSettings is checked
 * against unusable values that fall back to defaults one key at a time. readSettingsFile and
 * writeSettingsFile are then checked on disk. The reader must refuse FIFOs, devices and oversize
 * files with a one-line reason naming the path, and must not hang on them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "session/settings.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

TEST(Settings, DefaultsAreWrittenAsSevenLines)
{
    EXPECT_EQ(formatSettings(Settings{}),
              "[Application]\r\nCommunication=COM1;\r\nBitrate=9600;\r\nBits=8;\r\nProtocol=0;\r\nEnergy=0;\r\nLog=0;\r\n");
}

TEST(Settings, ReadsKeysInAnyOrder)
{
    const Settings s = parseSettings("[Application]\r\nLog=1;\r\nEnergy=1;\r\nProtocol=1;\r\nBits=7;\r\n"
                                     "Bitrate=115200;\r\nCommunication=/dev/pts/3;\r\nBits=8;\r\n");
    // Bits is given twice, and the expected 7 comes from the earlier line.
    EXPECT_EQ(s, (Settings{"/dev/pts/3", "115200", 7, 1, 1, true})) << "a seventh line is not read";
    EXPECT_EQ(parseSettings(formatSettings(s)), s);
}

TEST(Settings, UnusableValuesTakeDefaults)
{
    struct Case {
        std::string content;
        Settings expected;
    };
    // Traced: a lowercase header, text where a number belongs, and Bits 9 or 6, Protocol 2, -1 or
    // 256, Energy 2 or 255 each give that key's default. A case keeps its valid values, as Bits=7
    // and Energy=1 beside Protocol=256 show. LF-only lines and a missing trailing semicolon are
    // still read.
    const Case cases[] = {
        {"", Settings{}},
        {"[application]\r\nBits=7;\r\n", Settings{}},
        {"[Application]\r\nBits=x;\r\nProtocol=;\r\nEnergy=1a;\r\nLog=yes;\r\n", Settings{}},
        {"[Application]\r\nBits=9;\r\nProtocol=2;\r\nEnergy=2;\r\n", Settings{}},
        {"[Application]\r\nBits=6;\r\nProtocol=-1;\r\nEnergy=255;\r\n", Settings{}},
        {"[Application]\r\nBits=7;\r\nProtocol=256;\r\nEnergy=1;\r\n", Settings{"COM1", "9600", 7, 0, 1, false}},
        {"[Application]\nLog=1;\nBits=7\n", Settings{"COM1", "9600", 7, 0, 0, true}},
        {"[Application]\r\nLog=0;\r\n", Settings{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSettings(c.content), c.expected) << c.content;
}

TEST(Settings, FileRoundTripAndUnwritableFolder)
{
    test::TempDir dir;
    const auto path = dir.path() / "QN.cfg";
    EXPECT_EQ(readSettingsFile(path).settings, Settings{});
    EXPECT_FALSE(readSettingsFile(path).refused) << "no file is no fault";
    const Settings s{"COM3", "1200", 7, 1, 0, true};
    ASSERT_TRUE(writeSettingsFile(s, path));
    EXPECT_EQ(readSettingsFile(path).settings, s);
    // The parent folder is not created, so writing into a folder that does not exist fails.
    EXPECT_FALSE(writeSettingsFile(s, dir.path() / "missing" / "QN.cfg"));
}

// Only a regular file of sensible size is read: a FIFO would hang the read
// and a device or a huge file would fill memory.
TEST(Settings, OnlyRegularFilesOfSensibleSizeAreRead)
{
    test::TempDir dir;
    const Settings written{"COM3", "1200", 7, 1, 0, true};
    const std::string text = formatSettings(written);
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        bool read;
    };
    // The size cases pad the same text with spaces, once to exactly kSettingsFileMaxBytes and once
    // to 65 * 1024 bytes. The limit itself is therefore still read. The symlink case shows the
    // link is followed and the target's type decides.
    const Case cases[] = {
        {"regular file", [&](const auto& p) { dir.write(p.filename().string(), text); }, true},
        {"64 KB exactly", [&](const auto& p) { dir.write(p.filename().string(), text + std::string(kSettingsFileMaxBytes - text.size(), ' ')); }, true},
        {"65 KB", [&](const auto& p) { dir.write(p.filename().string(), text + std::string(65 * 1024 - text.size(), ' ')); }, false},
        {"FIFO", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        {"link to /dev/zero", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); }, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh name per case keeps the files of earlier cases out of the way.
        const auto path = dir.path() / ("QN" + std::to_string(++n) + ".cfg");
        c.make(path);
        // The read runs on its own thread so that a blocking open or read ends the test after five
        // seconds instead of hanging it.
        auto reading = std::async(std::launch::async, [&] { return readSettingsFile(path); });
        if (reading.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
            // Give the stuck reader a writer, and so an end, before failing.
            ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
            FAIL() << "reading did not return";
        }
        const SettingsFileRead got = reading.get();
        EXPECT_EQ(got.settings, c.read ? written : Settings{});
        EXPECT_EQ(got.refused.has_value(), !c.read);
        if (got.refused) {
            // A refusal must name the path it refused.
            EXPECT_NE(got.refused->find(path.string()), std::string::npos) << *got.refused;
            EXPECT_EQ(got.refused->find('\n'), std::string::npos) << "one line";
        }
    }
}

}  // namespace
}  // namespace orvanic
