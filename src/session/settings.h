#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "link/link.h"

namespace orvanic {

// The six values kept in the settings file between runs.
struct Settings {
    std::string devPort = "COM1";
    std::string devVelocity = "9600";
    std::uint8_t devBits = 8;
    std::uint8_t devProtocol = 0;
    std::uint8_t devTypeEnergy = 0;
    bool devLogFile = false;

    bool operator==(const Settings&) const = default;
};

inline constexpr std::string_view kSettingsFileName = "QN.cfg";

// Speed text to number; a text that is no number gives 0, which the
// receive pause treats as "no pause".
std::int32_t velocityValue(const std::string& devVelocity);

// The line settings with the file's values in place of their own; the
// address and the poll interval stay.
ExchangeSettings withSettings(ExchangeSettings line, const Settings& settings);
// The file's values of the line settings; the speed as its text, which the
// settings keep as written even when it is no number.
Settings settingsOf(const ExchangeSettings& line, const std::string& speedText);

// The file's text: "[Application]" and six "Key=value;" lines, in any
// order. Anything unusable (no section line, a missing key, a number that
// is no number, Bits other than 7 or 8, Protocol or Energy other than 0 or
// 1) takes that value's default.
Settings parseSettings(std::string_view content);
// The seven lines, each ending in CR LF.
std::string formatSettings(const Settings& settings);

// A settings file larger than this is no settings file (the real one has
// seven short lines); reading stops there rather than filling memory.
inline constexpr std::size_t kSettingsFileMaxBytes = 64 * 1024;

struct SettingsFileRead {
    Settings settings;
    // Set when something stands under the file's name that is not read: a
    // FIFO, a device, a file over kSettingsFileMaxBytes. Defaults apply then.
    std::optional<std::string> refused;
};
// A missing or unreadable file gives the defaults, silently.
SettingsFileRead readSettingsFile(const std::filesystem::path& path = kSettingsFileName);
// Replaces the file atomically; false when it cannot be written.
bool writeSettingsFile(const Settings& settings, const std::filesystem::path& path = kSettingsFileName);

}  // namespace orvanic
