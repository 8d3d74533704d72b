/*
 * Converts between Windows-1251 bytes, Unicode code points and UTF-8. Single bytes map to code
 * points by range: ASCII stays unchanged, 0xC0..0xFF form one linear run, and 0x80..0xBF go
 * through a 64-entry table, which the reverse direction searches. UTF-8 decoding is lenient and
 * turns each bad byte into U+FFFD, while utf8SequenceLength() and validUtf8() apply the strict
 * rules. Text goes from UTF-8 to Windows-1251 through code points, so any character the code page
 * lacks becomes '?'.
 */
#include "link/cp1251.h"

#include <array>

namespace orvanic {
namespace {

// 0x80..0xBF; 0xC0..0xFF are А..я in order. 0x98 has no character.
constexpr std::array<char32_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

}  // namespace

char32_t cp1251ToUnicode(std::uint8_t byte)
{
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return 0x0410 + (byte - 0xC0);
    return kHighHalf[byte - 0x80];
}

std::uint8_t unicodeToCp1251(char32_t ch)
{
    if (ch < 0x80)
        return static_cast<std::uint8_t>(ch);
    if (ch >= 0x0410 && ch <= 0x044F)
        return static_cast<std::uint8_t>(0xC0 + (ch - 0x0410));
    for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
        // The table's U+FFFD entry marks a byte with no character; skipping it makes U+FFFD from
        // bad input come out as '?' instead of that byte.
        if (kHighHalf[i] == ch && ch != 0xFFFD)
            return static_cast<std::uint8_t>(0x80 + i);
    }
    return '?';
}

std::string cp1251ToUtf8(std::string_view bytes)
{
    std::string out;
    // Only a guess: Cyrillic letters take two UTF-8 bytes each.
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
        appendUtf8(out, cp1251ToUnicode(static_cast<std::uint8_t>(c)));
    return out;
}

std::string utf8ToCp1251(std::string_view utf8)
{
    std::string out;
    for (char32_t ch : utf8ToU32(utf8))
        out.push_back(static_cast<char>(unicodeToCp1251(ch)));
    return out;
}

void appendUtf8(std::string& out, char32_t ch)
{
    if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        // Example: U+0416 gives 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 = 0x96.
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
}

std::string u32ToUtf8(std::u32string_view text)
{
    std::string out;
    for (char32_t ch : text)
        appendUtf8(out, ch);
    return out;
}

std::u32string utf8ToU32(std::string_view utf8)
{
    std::u32string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        int extra = 0;
        char32_t ch = 0;
        if (lead < 0x80) {
            ch = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            ch = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            ch = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            ch = lead & 0x07;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The last continuation byte would lie past the end, so the lead alone is replaced and the
        // loop goes on after it.
        if (i + extra >= utf8.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<std::uint8_t>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            ch = (ch << 6) | (next & 0x3F);
        }
        // Only the lead byte is consumed, so the byte that broke the sequence is read again as a
        // lead: the bytes 0xD0 0x41 give U+FFFD, then 'A'.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(ch);
        i += extra + 1;
    }
    return out;
}

std::size_t utf8SequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // text[i] is read unchecked, so i must be below text.size().
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above only code points
    // past U+10FFFF, so they fall to the final else.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // no overlong forms
        if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;  // nothing past U+10FFFF
    } else
        return 0;
    if (i + length > text.size())
        return 0;
    // Example: 0xE0 0x80 0x80 is refused here, as 0x80 is below the 0xA0 that an 0xE0 lead needs.
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}

bool validUtf8(std::string_view text)
{
    // An empty text counts as well-formed, as the loop never runs.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

}  // namespace orvanic
