#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvanic {

inline constexpr std::size_t kMaxFieldsListEntries = 40;

// One result-table column and whether the exports write it.
struct FieldSelectionItem {
    std::string NameField;  // the column's caption when the list was built (UTF-8)
    bool Flag = false;
    bool operator==(const FieldSelectionItem&) const = default;
};

// The field selection: entry i describes table column i.
struct FieldSelection {
    std::array<FieldSelectionItem, kMaxFieldsListEntries> FieldItem{};
    std::uint8_t Count = 0;
    std::uint8_t FixCount = 0;
    bool operator==(const FieldSelection&) const = default;
};

// Every column selected. Columns past the 40th cannot be described and are
// left out (connecting refuses such devices beforehand).
FieldSelection FillFieldList(const std::vector<std::string>& columnCaptions);

// Whether the column takes part in exports and charts: its entry is checked
// and still carries the title the column has now (columns captioned after
// the list was built, like the Modbus extras, never do).
bool isColumnSelected(const FieldSelection& list, const std::vector<std::string>& columnTitles, std::size_t column);

}  // namespace orvanic
