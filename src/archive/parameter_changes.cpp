/*
 * Turns the editor's typed value texts into a checked list of parameter changes and builds the
 * operator's messages around a write. parameterChanges compares each row's text with the text
 * read, looks up the row's catalogue entry, parses the number and passes it through problemWith.
 * The first edit that fails ends the walk as a RefusedEdit, so a partial list is never returned.
 * changesConfirmationText then names the accepted changes through the same catalogue, so every
 * change.parameter must index that catalogue.
 */
#include "archive/parameter_changes.h"

#include <cmath>

#include "acquire/value_texts.h"
#include "files/data_file_cells.h"
#include "link/trimmed.h"

namespace orvanic {
namespace {

// Why the new text cannot be written to the parameter, or nothing.
std::optional<std::string> problemWith(const CatalogueParameter& parameter, const std::string& text,
                                       std::optional<double> number, std::string_view decimalSeparator)
{
    // The checks run in a fixed order, so any edit of a read-only row is refused as read-only,
    // even if its text is not a number. Each later check may rely on the ones before it, and so
    // may read *number.
    if (!parameter.writable)
        return "параметр только для чтения, его значение изменить нельзя";
    if (!number)
        return "значение \"" + text + "\" не является числом";
    // Only the integer forms must be whole. For example, "12,5" on an Int16 parameter parses to
    // 12.5, floor gives 12, and the edit is refused.
    if (parameter.form != ParameterForm::Float && *number != std::floor(*number))
        return "значение " + text + " должно быть целым числом";
    // Both limits are included. With lower 0 and upper 100, the value 100 passes and 100.1 is
    // refused.
    if (*number < parameter.lower || *number > parameter.upper)
        return "значение " + text + " вне допустимых пределов от " + decimalText(parameter.lower, decimalSeparator)
             + " до " + decimalText(parameter.upper, decimalSeparator);
    return std::nullopt;
}

}  // namespace

std::variant<std::vector<ParameterChange>, RefusedEdit> parameterChanges(const ParameterCatalogue& catalogue,
                                                                         const ParameterTable& read,
                                                                         const ParameterTexts& texts,
                                                                         std::string_view decimalSeparator)
{
    std::vector<ParameterChange> changes;
    for (std::size_t page = 0; page < kParameterPageCount; ++page) {
        // Rows beyond the shorter of the read rows and the typed rows are never looked at.
        const std::size_t rows = std::min(read[page].size(), texts[page].size());
        for (std::size_t row = 0; row < rows; ++row) {
            const ParameterRow& before = read[page][row];
            const std::string& text = texts[page][row];
            // The untrimmed text is compared, so " 5" against a read "5" counts as a change, while
            // its number is parsed from the trimmed text.
            if (text == before.value)
                continue;
            const auto refused = [&](std::string reason) {
                return RefusedEdit{page, row, "Страница \"" + std::string(kParameterPageCaptions[page]) + "\", параметр \""
                                                  + before.name + "\": " + std::move(reason) + "."};
            };
            // A bare register row has no catalogue entry. An index past the catalogue's end is
            // refused the same way, so the lookup below stays in range.
            if (!before.parameter || *before.parameter >= catalogue.parameters.size())
                return refused("без каталога параметров записывать в прибор нельзя");
            const CatalogueParameter& parameter = catalogue.parameters[*before.parameter];
            const std::optional<double> number = parseNumber(trimmed(text), decimalSeparator);
            if (const auto problem = problemWith(parameter, text, number, decimalSeparator))
                return refused(*problem);
            // number is present here, because problemWith returns nothing only after its
            // not-a-number check has passed.
            changes.push_back({*before.parameter, before.value, text, *number});
        }
    }
    return changes;
}

UserMessage refusedEditMessage(const RefusedEdit& refused)
{
    return UserMessage::warning(refused.reason + "\nПараметры не записаны: исправьте значение и запишите снова.",
                                caption::kAttention);
}

UserMessage nothingChangedMessage()
{
    return UserMessage::information(
        "Ни одно значение не изменено после чтения, записывать нечего. Измените значения и нажмите «Записать».",
        caption::kAttention);
}

std::string changesConfirmationText(const ParameterCatalogue& catalogue, const std::vector<ParameterChange>& changes)
{
    std::string text = "Записать в прибор изменённые параметры (" + std::to_string(changes.size()) + ")?\n";
    for (const ParameterChange& change : changes)
        text += "\n" + catalogue.parameters[change.parameter].name + ": " + change.oldText + " → " + change.newText;
    return text;
}

}  // namespace orvanic
