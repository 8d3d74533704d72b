#include <gtest/gtest.h>

#include <iconv.h>

#include "link/cp1251.h"

namespace orvanic {
namespace {

// glibc's converter is the independent reference for the table.
std::string iconvToUtf8(std::uint8_t byte)
{
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    char in = static_cast<char>(byte);
    char out[8] = {};
    char* inPtr = &in;
    char* outPtr = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    return r == static_cast<std::size_t>(-1) ? std::string() : std::string(out, outPtr);
}

TEST(Cp1251, EveryByteMatchesGlibcAndRoundTrips)
{
    for (unsigned b = 1; b < 256; ++b) {
        const std::string reference = iconvToUtf8(static_cast<std::uint8_t>(b));
        const std::string ours = cp1251ToUtf8(std::string(1, static_cast<char>(b)));
        if (reference.empty()) {
            EXPECT_EQ(b, 0x98u) << "only 0x98 has no character";
            continue;
        }
        EXPECT_EQ(ours, reference) << std::hex << b;
        EXPECT_EQ(utf8ToCp1251(ours), std::string(1, static_cast<char>(b))) << std::hex << b;
    }
}

TEST(Cp1251, UnrepresentableBecomesQuestionMark)
{
    EXPECT_EQ(utf8ToCp1251("Ж€°я€漢é"), "\xC6\x88\xB0\xFF\x88??");
    EXPECT_EQ(utf8ToCp1251("Log=1;"), "Log=1;");
}

TEST(Utf8, ValidityCheck)
{
    struct Case {
        std::string_view text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"Log=1;", true},
        {"Привет, €, 漢", true},
        {"\xF4\x8F\xBF\xBF", true},         // U+10FFFF, the last code point
        {"\xE0\xA0\x80", true},             // U+0800, U+10000: the shortest of their lengths
        {"\xF0\x90\x80\x80", true},
        {"\xED\x9F\xBF\xEE\x80\x80", true},  // U+D7FF and U+E000, either side of the surrogates
        {"\xCF\xF0\xE8\xE2\xE5\xF2", false},  // Windows-1251 text
        {"\x80", false},                     // a stray continuation byte
        {"\xD0", false},                     // cut short
        {"\xD0" "A", false},                 // a continuation byte missing
        {"\xC0\x80", false},                 // overlong forms
        {"\xE0\x80\x80", false},
        {"\xF0\x80\x80\x80", false},
        {"\xED\xA0\x80", false},             // a surrogate
        {"\xF4\x90\x80\x80", false},         // past U+10FFFF
    };
    for (const Case& c : cases)
        EXPECT_EQ(validUtf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
}

}  // namespace
}  // namespace orvanic
