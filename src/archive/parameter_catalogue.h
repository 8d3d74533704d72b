#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "archive/parameter_read.h"

namespace orvanic {

// How a parameter's value sits in its registers.
enum class ParameterForm {
    Float,  // single precision, two registers, the low 16-bit half first (as the archive reads it)
    Int16,  // one register, signed
    Int32,  // two registers, signed, the low 16-bit half first like a float
};

// "float", "int16", "int32" as a catalogue writes them.
std::string_view formName(ParameterForm form);
std::size_t registerCount(ParameterForm form);

// One line of a catalogue: a parameter of the device model.
struct CatalogueParameter {
    std::size_t page = 0;  // index into kParameterPageCaptions
    std::string name;      // UTF-8, unique within the catalogue
    std::uint16_t firstRegister = 0;
    ParameterForm form = ParameterForm::Float;
    std::string unit;      // UTF-8, may be empty
    double lower = 0;      // the limits a written value must keep, both included
    double upper = 0;
    bool writable = false;
    std::size_t line = 0;  // 1-based line of the file, for messages
    bool operator==(const CatalogueParameter&) const = default;
};

// A model's parameters in the file's order.
struct ParameterCatalogue {
    std::string model;  // the model designation the file says it describes
    std::vector<CatalogueParameter> parameters;
    bool operator==(const ParameterCatalogue&) const = default;
};

// A catalogue that cannot be used: the first problem, naming the file and
// the line, as the operator reads it.
struct CatalogueError {
    std::string text;
    bool operator==(const CatalogueError&) const = default;
};

// The file's bytes as a catalogue; `fileName` only names the file in the
// message.
std::variant<ParameterCatalogue, CatalogueError> parseCatalogue(std::string_view bytes, std::string_view fileName);
// The same from a file; a missing or unreadable file is an error too, and
// so is one over kCatalogueMaxBytes (all 65536 registers take far less).
inline constexpr std::size_t kCatalogueMaxBytes = 16 * 1024 * 1024;
std::variant<ParameterCatalogue, CatalogueError> loadCatalogue(const std::filesystem::path& file);

// The value in a parameter's registers (2 bytes a register, high byte
// first, as a read answer carries them); `bytes` holds registerCount(form)
// registers.
double decodeParameterValue(ParameterForm form, std::span<const std::uint8_t> bytes);
// Back into register bytes; the value is within the form's range (and whole
// for the integer forms).
std::vector<std::uint8_t> encodeParameterValue(ParameterForm form, double value);
// The value as the grid shows it: the live data's number text for a float,
// the whole number for the integer forms.
std::string parameterValueText(ParameterForm form, double value, std::string_view decimalSeparator);

}  // namespace orvanic
