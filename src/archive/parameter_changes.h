#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "archive/parameter_catalogue.h"
#include "archive/parameter_table.h"
#include "link/user_message.h"

namespace orvanic {

// One parameter the operator changed since the read.
struct ParameterChange {
    std::size_t parameter = 0;  // its catalogue entry
    std::string oldText;        // as read
    std::string newText;        // as typed
    double value = 0;           // the new text's number
    bool operator==(const ParameterChange&) const = default;
};

// An edit that cannot be written: where it is and why, for the operator.
struct RefusedEdit {
    std::size_t page = 0;
    std::size_t row = 0;  // 0-based among the page's parameter rows
    std::string reason;
    bool operator==(const RefusedEdit&) const = default;
};

// The value texts of each page's rows, in the table's order.
using ParameterTexts = std::array<std::vector<std::string>, kParameterPageCount>;

// The parameters whose text differs from the read, in page and row order,
// each checked: writable, a number written with the regional separator,
// whole for an integer form, within the catalogue's limits. The first edit
// that fails a check is returned instead, and nothing is to be sent. A
// table read without a catalogue has nothing writable.
std::variant<std::vector<ParameterChange>, RefusedEdit> parameterChanges(const ParameterCatalogue& catalogue,
                                                                         const ParameterTable& read,
                                                                         const ParameterTexts& texts,
                                                                         std::string_view decimalSeparator);

UserMessage refusedEditMessage(const RefusedEdit& refused);
// Said when no text differs from the read.
UserMessage nothingChangedMessage();

// The confirmation the operator answers before a write: each change as
// "name: old → new".
std::string changesConfirmationText(const ParameterCatalogue& catalogue, const std::vector<ParameterChange>& changes);

}  // namespace orvanic
