/*
 * Classifies decoded table rows: whether a caption marks a row with values, and which picture a
 * row's cells choose.
 */
#include "acquire/table_row.h"

#include "link/cp1251.h"

namespace orvanic {

bool isDataRowCaption(const std::string& caption, std::size_t limit)
{
    return utf8ToU32(caption).size() < limit && caption != text::kCrcError;
}

RowIcon dataRowIcon(const RowTexts& texts, const SpecialFieldIndexes& indexes)
{
    // Field indexes count from 1; a zero, negative or past-the-end index reads as an empty text.
    auto text = [&](std::int32_t index) -> const std::string& {
        static const std::string kNone;
        return index >= 1 && static_cast<std::size_t>(index) <= texts.size() ? texts[static_cast<std::size_t>(index - 1)] : kNone;
    };
    if (text(indexes.WorkTimeIndex) == "00:00:00")
        return RowIcon::Stopped;
    if (text(indexes.StatusIndex).empty())
        return RowIcon::Ok;
    return RowIcon::Plain;
}

}  // namespace orvanic
