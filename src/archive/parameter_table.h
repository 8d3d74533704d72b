#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/parameter_catalogue.h"
#include "archive/parameter_read.h"
#include "link/link.h"
#include "link/self_description.h"

namespace orvanic {

// One row of an editor page: what column 0 and column 1 show.
struct ParameterRow {
    std::string name;   // with its unit, "Договорной расход [м3/ч]"
    std::string value;  // the value text as read
    bool writable = false;
    std::optional<std::size_t> parameter;  // its catalogue entry; none for a bare register
    bool operator==(const ParameterRow&) const = default;
};
using ParameterTable = std::array<std::vector<ParameterRow>, kParameterPageCount>;

// The requests that read every parameter of the catalogue.
std::vector<RegisterRange> catalogueReads(const ParameterCatalogue& catalogue);

// The register bytes (high byte first) of `count` registers from `first`;
// registers not read give zeros.
std::vector<std::uint8_t> registerBytes(const RegisterWords& words, std::uint16_t first, std::size_t count);

// A parameter's value text from the registers read.
std::string parameterText(const CatalogueParameter& parameter, const RegisterWords& words,
                          std::string_view decimalSeparator);

// The pages as the catalogue lays them out, values from the registers read.
ParameterTable catalogueTable(const ParameterCatalogue& catalogue, const RegisterWords& words,
                              std::string_view decimalSeparator);
// Without a catalogue: every register read as a "Регистр N" row on the
// first page, its 16-bit value as a whole number, none writable.
ParameterTable bareRegisterTable(const RegisterWords& words);

struct ParameterReadResult {
    StatusCode outcome = StatusCode::NoAnswer;
    std::uint8_t exceptionCode = 0;
    ParameterTable table;  // Ok only
};

// The editor's read: the catalogue's registers, or without one the
// registers the device's own read asks for.
ParameterReadResult readParameters(Link& link, const DeviceLayout& device, const ParameterCatalogue* catalogue,
                                   std::string_view decimalSeparator);

}  // namespace orvanic
