/*
 * Parses the identification text into a SelfDescription and maps between device models and their
 * designations. The text is widened one byte to one character. It is then cut at '|' into the
 * number, the name, the field names and, after an entry starting with 'S', the status names. Bytes
 * from 0x80 up in field and status names go through deviceCharToUnicode.
 */
#include "link/self_description.h"

#include "link/cp1251.h"
#include "link/device_text.h"

namespace orvanic {
namespace {

// Kept in the order of DeviceModel, whose value is the index here; `none` falls past the end.
constexpr std::array<std::string_view, 10> kDesignations = {
    "A40", "A60.1", "A60.2", "B8", "B9", "A70", "A90", "C10.1", "C10.2", "C10.3"};

constexpr char32_t kSeparator = U'|';

std::u32string bytesAsCharacters(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (char c : text)
        out.push_back(static_cast<std::uint8_t>(c));
    return out;
}

char32_t decoded(char32_t c)
{
    return c >= 0x80 ? deviceCharToUnicode(c) : c;
}

}  // namespace

std::string_view modelDesignation(DeviceModel model)
{
    const auto i = static_cast<std::size_t>(model);
    return i < kDesignations.size() ? kDesignations[i] : std::string_view();
}

std::string_view designationInName(std::string_view deviceName)
{
    // Example: "X-A60.1 v2" gives "A60.1"; the run is cut only at a space, so "X-A60.1-2" gives
    // "A60.1-2".
    const std::size_t start = deviceName.find_first_of("- ");
    if (start == std::string_view::npos)
        return {};
    const std::string_view designation = deviceName.substr(start + 1);
    return designation.substr(0, designation.find(' '));
}

DeviceModel modelFromName(std::string_view deviceName)
{
    const std::string_view designation = designationInName(deviceName);
    if (designation.empty())
        return DeviceModel::none;
    for (std::size_t i = 0; i < kDesignations.size(); ++i) {
        if (kDesignations[i] == designation)
            return static_cast<DeviceModel>(i);
    }
    return DeviceModel::none;
}

std::u32string_view unitSuffix(char32_t typeCode, std::uint8_t devTypeEnergy)
{
    switch (typeCode) {
    case U'H':
    case U'W': return devTypeEnergy == 1 ? U" [Гкал]" : U" [ГДж]";
    case U'V': return U" [м3]";
    case U'P': return U" [атм]";
    case U'T': return U" [°С]";
    case U'M': return U" [т]";
    case U'Q': return U" [м3/ч]";
    default: return {};
    }
}

SelfDescription parseSelfDescription(std::string_view text, std::uint8_t devTypeEnergy)
{
    const std::u32string d = bytesAsCharacters(text);
    SelfDescription out;
    out.fieldNames.push_back(utf8ToU32(kDateColumnTitle));

    // Number and name run to the end of the text when a separator is missing.
    const std::size_t first = d.find(kSeparator);
    out.number = d.substr(0, first);
    if (first == std::u32string::npos)
        return out;
    const std::size_t second = d.find(kSeparator, first + 1);
    out.name = d.substr(first + 1, second == std::u32string::npos ? std::u32string::npos : second - first - 1);
    if (second == std::u32string::npos)
        return out;

    // The field list: its last character is never looked at, so an entry
    // running to the very end of the text is not added.
    std::u32string entry;
    // Example: "7|X|V1|P1|S|a|b" gives number "7" and name "X". Its fields are "Дата и время", "V1
    // [м3]", "P1 [атм]" and "Статус", with StatusIndex 4, and its statuses are "a" and "b".
    std::size_t pos = second + 1;
    for (; pos + 1 < d.size(); ++pos) {
        const char32_t c = d[pos];
        if (c != kSeparator) {
            entry.push_back(decoded(c));
            continue;
        }
        // Empty entries, as from "||", are skipped and take no field number.
        if (entry.empty())
            continue;
        // Any entry whose first character is 'S' ends the field list, whatever follows the S.
        if (entry.front() == U'S') {
            out.fieldNames.push_back(utf8ToU32(kStatusColumnTitle));
            out.indexes.StatusIndex = static_cast<std::int32_t>(out.fieldNames.size());
            out.hasStatusList = true;
            // break skips the loop's own increment, so pos is stepped past the separator here.
            ++pos;
            break;
        }
        entry += unitSuffix(entry.front(), devTypeEnergy);
        out.fieldNames.push_back(entry);
        // Numbers are 1-based and count the date column, so the first device field is 2. Names are
        // compared with their suffix added, which works because a leading 't' gets none.
        const auto number = static_cast<std::int32_t>(out.fieldNames.size());
        if (entry == utf8ToU32(kWorkTimeField))
            out.indexes.WorkTimeIndex = number;
        else if (entry == utf8ToU32(kModeTimeField))
            out.indexes.ModeTimeIndex = number;
        entry.clear();
    }
    if (!out.hasStatusList)
        return out;

    entry.clear();
    // Unlike fields, statuses are read to the last character, and an empty entry between two
    // separators is kept.
    for (; pos < d.size(); ++pos) {
        const char32_t c = d[pos];
        if (c == kSeparator) {
            out.statusNames.push_back(entry);
            entry.clear();
        } else {
            entry.push_back(decoded(c));
        }
    }
    if (!entry.empty())
        out.statusNames.push_back(entry);
    return out;
}

}  // namespace orvanic
