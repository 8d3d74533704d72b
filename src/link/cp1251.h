#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvanic {

// Windows-1251, the single-byte code page of the program's files and logs.
char32_t cp1251ToUnicode(std::uint8_t byte);
// A character Windows-1251 cannot hold becomes '?'.
std::uint8_t unicodeToCp1251(char32_t ch);

std::string cp1251ToUtf8(std::string_view bytes);
std::string utf8ToCp1251(std::string_view utf8);

// UTF-8 <-> code points. Malformed UTF-8 input gives U+FFFD for each bad byte.
std::u32string utf8ToU32(std::string_view utf8);
std::string u32ToUtf8(std::u32string_view text);
void appendUtf8(std::string& out, char32_t ch);
// Well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing past U+10FFFF.
bool validUtf8(std::string_view text);
// The length of the well-formed sequence at text[i] (i within the text), 0
// if there is none there.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

}  // namespace orvanic
