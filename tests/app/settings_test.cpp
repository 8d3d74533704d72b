/*
 * Checks how Settings become an "[Application]" section of CRLF-ended "Key=value;" lines. It also
 * checks how that text is read back, with each unusable value falling back to its default on its
 * own, and that the file helpers keep the same round trip on disk.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/settings.h"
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
    // Keys come in any order and Bits appears twice; the second Bits is the seventh key line, so
    // the first value, 7, is the one kept.
    const Settings s = parseSettings("[Application]\r\nLog=1;\r\nEnergy=1;\r\nProtocol=1;\r\nBits=7;\r\n"
                                     "Bitrate=115200;\r\nCommunication=/dev/pts/3;\r\nBits=8;\r\n");
    EXPECT_EQ(s, (Settings{"/dev/pts/3", "115200", 7, 1, 1, true})) << "a seventh line is not read";
    EXPECT_EQ(parseSettings(formatSettings(s)), s);
}

TEST(Settings, UnusableValuesTakeDefaults)
{
    struct Case {
        std::string content;
        Settings expected;
    };
    // A lowercase section name gives all defaults; Bits=7, Protocol=256 and Energy=1 show that
    // each key falls back alone, and LF-only lines or a value without ";" are still read.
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
    // A file that does not exist yet reads as the defaults; writing into a folder that is not
    // there returns false.
    EXPECT_EQ(readSettingsFile(path), Settings{});
    const Settings s{"COM3", "1200", 7, 1, 0, true};
    ASSERT_TRUE(writeSettingsFile(s, path));
    EXPECT_EQ(readSettingsFile(path), s);
    EXPECT_FALSE(writeSettingsFile(s, dir.path() / "missing" / "QN.cfg"));
}

}  // namespace
}  // namespace orvanic
