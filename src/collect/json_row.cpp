/*
 * Builds one row's JSON object by appending to a single string. appendString escapes and quotes
 * each text, appendValue chooses between a number, a name for a non-finite number, or the cell's
 * text, and jsonLine lays out the fixed keys around them in a set order.
 */
#include "collect/json_row.h"

#include <charconv>
#include <cmath>
#include <map>

#include "link/cp1251.h"

namespace orvanic::collect {
namespace {

void appendString(std::string& out, std::string_view text)
{
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            const std::size_t length = utf8SequenceLength(text, i);
            // A length of zero means the bytes here are no valid sequence: only this one byte is
            // replaced by U+FFFD, and the scan goes on at the next byte, so one bad byte costs one
            // replacement character.
            if (length == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
                continue;
            }
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        ++i;
    }
    out += '"';
}

void appendValue(std::string& out, const CellValue& cell)
{
    if (cell.number && std::isfinite(*cell.number)) {
        char buffer[32];
        // to_chars with no precision gives the shortest text that reads back to the same double,
        // so 12.5 is written as 12.5; 32 bytes hold any such text.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *cell.number);
        out.append(buffer, result.ptr);
        return;
    }
    // A non-finite number whose cell has text falls through to that text instead.
    if (cell.number && cell.text.empty()) {
        // Not a JSON number; say what it is rather than leave it blank.
        appendString(out, std::isnan(*cell.number) ? "nan" : (*cell.number < 0 ? "-inf" : "inf"));
        return;
    }
    appendString(out, cell.text);
}

}  // namespace

std::string jsonLine(const CollectedRow& row)
{
    std::string out = "{\"meter\":";
    appendString(out, row.meter);
    out += ",\"kind\":";
    appendString(out, kindName(row.kind));
    out += ",\"period\":";
    appendString(out, row.period);
    out += ",\"device\":";
    appendString(out, row.deviceNumber);
    out += ",\"values\":{";
    std::map<std::string, int> seen;
    bool first = true;
    if (!row.message) {
        for (const CellValue& cell : row.values) {
            if (!first)
                out += ',';
            first = false;
            // seen counts each caption, so the captions W1, W1, Q give the keys "W1", "W1 (2)" and
            // "Q".
            const int times = ++seen[cell.column];
            appendString(out, times == 1 ? cell.column : cell.column + " (" + std::to_string(times) + ")");
            out += ':';
            appendValue(out, cell);
        }
    }
    out += '}';
    if (row.message) {
        out += ",\"message\":";
        appendString(out, *row.message);
        // "provisional" is written only together with a message; a data row's flag does not show.
        if (row.provisional)
            out += ",\"provisional\":true";
    }
    if (row.warning) {
        out += ",\"warning\":";
        appendString(out, *row.warning);
    }
    out += '}';
    return out;
}

}  // namespace orvanic::collect
