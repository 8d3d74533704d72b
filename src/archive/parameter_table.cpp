/*
 * Turns the registers read into the editor's table. readParameters reads either the ranges
 * catalogueReads builds from every catalogue entry or, without a catalogue, the device's own
 * parameter range. It builds rows only when the read succeeded. Catalogue rows keep their entry
 * index, which parameterChanges and the write later use to find the parameter again.
 */
#include "archive/parameter_table.h"

namespace orvanic {

std::vector<RegisterRange> catalogueReads(const ParameterCatalogue& catalogue)
{
    std::vector<RegisterRange> spans;
    for (const CatalogueParameter& p : catalogue.parameters)
        spans.push_back({p.firstRegister, static_cast<std::uint16_t>(registerCount(p.form))});
    return groupRegisters(std::move(spans), kMaxReadRegisters);
}

std::vector<std::uint8_t> registerBytes(const RegisterWords& words, std::uint16_t first, std::size_t count)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < count; ++i) {
        const auto found = words.find(static_cast<std::uint16_t>(first + i));
        // A register that was not read becomes a zero word, so a value is always decoded from the
        // full byte count.
        const std::uint16_t word = found == words.end() ? 0 : found->second;
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    return bytes;
}

std::string parameterText(const CatalogueParameter& parameter, const RegisterWords& words,
                          std::string_view decimalSeparator)
{
    const std::vector<std::uint8_t> bytes = registerBytes(words, parameter.firstRegister, registerCount(parameter.form));
    return parameterValueText(parameter.form, decodeParameterValue(parameter.form, bytes), decimalSeparator);
}

ParameterTable catalogueTable(const ParameterCatalogue& catalogue, const RegisterWords& words,
                              std::string_view decimalSeparator)
{
    ParameterTable table;
    for (std::size_t i = 0; i < catalogue.parameters.size(); ++i) {
        const CatalogueParameter& p = catalogue.parameters[i];
        // For example, a name "Расход" with the unit "м3/ч" shows as "Расход [м3/ч]", and an empty
        // unit adds nothing.
        std::string name = p.unit.empty() ? p.name : p.name + " [" + p.unit + "]";
        // p.page indexes a fixed array of kParameterPageCount pages, so it must be below that
        // count.
        table[p.page].push_back({std::move(name), parameterText(p, words, decimalSeparator), p.writable, i});
    }
    return table;
}

ParameterTable bareRegisterTable(const RegisterWords& words)
{
    ParameterTable table;
    // The map runs in ascending register number, so rows appear in register order.
    for (const auto& [number, word] : words)
        table[0].push_back({"Регистр " + std::to_string(number), std::to_string(word), false, std::nullopt});
    return table;
}

ParameterReadResult readParameters(Link& link, const DeviceLayout& device, const ParameterCatalogue* catalogue,
                                   std::string_view decimalSeparator)
{
    const std::vector<RegisterRange> ranges =
        catalogue ? catalogueReads(*catalogue) : std::vector{bareParameterRange(device.CountFields)};
    const RegisterRead read = readRegisters(link, ranges);
    ParameterReadResult result{read.outcome, read.exceptionCode, {}};
    if (read.outcome == StatusCode::Ok)
        result.table = catalogue ? catalogueTable(*catalogue, read.words, decimalSeparator) : bareRegisterTable(read.words);
    return result;
}

}  // namespace orvanic
