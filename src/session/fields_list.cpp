/*
 * Builds the field selection from the table's column captions, and tells whether a column is
 * exported by matching entry and column on both index and caption.
 */
#include "session/fields_list.h"

#include <algorithm>

namespace orvanic {

FieldSelection FillFieldList(const std::vector<std::string>& columnCaptions)
{
    FieldSelection list;
    const std::size_t count = std::min(columnCaptions.size(), kMaxFieldsListEntries);
    for (std::size_t i = 0; i < count; ++i)
        list.FieldItem[i] = FieldSelectionItem{columnCaptions[i], true};
    // Count and FixCount both start as the number of entries kept, at most 40.
    list.Count = list.FixCount = static_cast<std::uint8_t>(count);
    return list;
}

bool isColumnSelected(const FieldSelection& list, const std::vector<std::string>& columnTitles, std::size_t column)
{
    if (column >= kMaxFieldsListEntries || column >= columnTitles.size())
        return false;
    const FieldSelectionItem& entry = list.FieldItem[column];
    // A column whose caption changed since the list was built counts as unselected. An example is
    // a Modbus extra whose empty caption was filled in later.
    return entry.Flag && entry.NameField == columnTitles[column];
}

}  // namespace orvanic
