#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "acquire/device_clock.h"
#include "collect/collected_row.h"

namespace orvanic::collect {

// One meter of the meters file: a section and its keys, in the forms the
// session holds them, so a collection can hand them to a session as they are.
struct MeterConfig {
    std::string name;              // the section's name: letters, digits, '-', '_', '.'
    std::string port;              // as written; any form parsePortName accepts
    std::uint8_t address = 0;      // 0..255
    std::uint8_t protocol = 0;     // as devProtocol: 0 own, 1 Modbus RTU
    std::string speed = "9600";    // as devVelocity, bit/s
    std::int32_t speedInt = 9600;  // as devVelocityInt
    std::uint8_t energy = 0;       // as devTypeEnergy: 0 ГДж, 1 Гкал
    std::vector<ReadKind> kinds;   // in the order written, each once
    CalendarDate since;            // the first day to read when nothing is stored yet
    int clockTolerance = 300;      // seconds the device clock may differ from the PC's without a warning
    int line = 0;                  // the line of the section's [name]
};

// The meters of a file, or what is wrong with it: every problem found, one
// line each, naming the file, the line and the key, in the order of the
// file. The meters are left empty when there is a problem, so nothing is
// read from a file only partly understood.
struct MetersFile {
    std::vector<MeterConfig> meters;
    std::vector<std::string> problems;

    bool ok() const { return problems.empty(); }
};

// The text of a meters file (UTF-8, a BOM allowed, CRLF or LF line ends);
// `fileName` is how the messages name it.
MetersFile parseMetersFile(std::string_view text, std::string_view fileName);

// Far more than ten thousand meters need; a bigger file is refused unread.
inline constexpr std::size_t kMetersFileMaxBytes = 16 * 1024 * 1024;

// Reads and parses the file; one that cannot be read is one problem.
MetersFile readMetersFile(const std::filesystem::path& path);

// The meters `--only NAME,...` names, in the file's order; an unknown or
// empty name is a problem and leaves the meters empty.
MetersFile selectMeters(const std::vector<MeterConfig>& meters, std::string_view onlyList);

}  // namespace orvanic::collect
