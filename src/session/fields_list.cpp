#include "session/fields_list.h"

#include <algorithm>

namespace orvanic {

AFieldsList FillFieldList(const std::vector<std::string>& columnCaptions)
{
    AFieldsList list;
    const std::size_t count = std::min(columnCaptions.size(), kMaxFieldsListEntries);
    for (std::size_t i = 0; i < count; ++i)
        list.FieldItem[i] = RFieldsList{columnCaptions[i], true};
    list.Count = list.FixCount = static_cast<std::uint8_t>(count);
    return list;
}

bool isColumnSelected(const AFieldsList& list, const std::vector<std::string>& columnTitles, std::size_t column)
{
    if (column >= kMaxFieldsListEntries || column >= columnTitles.size())
        return false;
    const RFieldsList& entry = list.FieldItem[column];
    return entry.Flag && entry.NameField == columnTitles[column];
}

}  // namespace orvanic
