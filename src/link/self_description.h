#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/short_text.h"

namespace orvanic {

inline constexpr std::size_t kMaxFields = 50;
inline constexpr std::size_t kMaxStatuses = 50;

// The titles the program gives the first column and the status field.
inline constexpr std::string_view kDateColumnTitle = "Дата и время";
inline constexpr std::string_view kStatusColumnTitle = "Статус";

// The device's fields that count time (shown as HH:MM:SS): the work time,
// the mode times (which weight flows, pressures and temperatures in the
// spreadsheet's totals) and the others.
inline constexpr std::string_view kWorkTimeField = "tраб";
inline constexpr std::string_view kModeTimeField = "tреж";
inline constexpr std::string_view kFirstModeTimeField = "tреж1";
inline constexpr std::array<std::string_view, 6> kTimeCounterFields = {
    kWorkTimeField, kModeTimeField, "tдог", "t1реж", kFirstModeTimeField, "tреж2"};

// The recognised device model, by the designation in the device's name.
enum class DeviceModel : std::uint8_t {
    mcuA40, mcuA601, mcuA602, mcuB8, mcuB9, mcuA70, mcuA90, mcuC101, mcuC102, mcuC103, none
};

// "A60.1" and the like; empty for `none`.
std::string_view modelDesignation(DeviceModel model);
// The designation written in a device name: the run after the first '-' or
// space, up to the next space; empty when the name has none.
std::string_view designationInName(std::string_view deviceName);
// The model of that designation, which must match a known one exactly.
DeviceModel modelFromName(std::string_view deviceName);

// The device's description of itself, as the program keeps it.
struct DeviceLayout {
    std::string DeviceName;    // UTF-8; the device's bytes taken one character each (codes 0..255)
    std::string DeviceNumber;  // likewise
    std::array<ShortText, kMaxFields> NameFields{};
    std::array<std::uint8_t, kMaxFields> NameFormat{};
    std::uint8_t CountFields = 0;
    std::array<ShortText, kMaxStatuses> StructStatus{};
    std::uint8_t CountStatus = 0;
    std::uint8_t TypeReport = 0;
};

// 1-based field numbers of "tраб", "tреж" and the status field; 2 when the
// device has no such field.
struct SpecialFieldIndexes {
    std::int32_t WorkTimeIndex = 2;
    std::int32_t ModeTimeIndex = 2;
    std::int32_t StatusIndex = 2;
};

// What the identification answer's text says, before it is checked against
// the program's limits. Field names carry their unit suffix; names are
// decoded from the device code page, number and name are not.
struct SelfDescription {
    std::u32string number;
    std::u32string name;
    std::vector<std::u32string> fieldNames;  // "Дата и время" first
    bool hasStatusList = false;
    std::vector<std::u32string> statusNames;
    SpecialFieldIndexes indexes;
};

// Parses the description text, one character per byte of the answer.
// devTypeEnergy selects the energy unit: 0 ГДж, 1 Гкал.
SelfDescription parseSelfDescription(std::string_view text, std::uint8_t devTypeEnergy);

// The unit a field's type code adds to its name; empty for none.
std::u32string_view unitSuffix(char32_t typeCode, std::uint8_t devTypeEnergy);

}  // namespace orvanic
