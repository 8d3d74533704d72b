#pragma once

#include "bytes.h"
#include "device.h"
#include "device_clock.h"
#include "faults.h"
#include "parameter_space.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvanic::sim {

// One of several devices on the line: its address and, if given, its number.
struct BusEntry {
    std::uint8_t address = 0;
    std::optional<std::string> number;  // decimal digits
};

struct Scenario {
    std::optional<std::uint8_t> address;
    std::vector<BusEntry> bus;         // empty: one device, as `address` says
    std::optional<Bytes> description;  // already in device bytes
    std::optional<ClockFields> clock;
    std::vector<FaultRule> faults;
    std::vector<ParameterWriteRule> parameterRules;  // for every device
    std::optional<ArchivePeriod> selectedPeriod;     // for every device
};

class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a scenario file; throws ScenarioError naming the file and line.
Scenario loadScenario(const std::string& path);

// The devices on the line: one, or one for each bus entry, each with the
// scenario's description (or `defaultDescription`) under its own number.
// Throws ScenarioError when an entry without a number of its own follows a
// description whose number is not a number.
std::vector<DeviceSetup> deviceSetups(const Scenario& scenario, const Bytes& defaultDescription);

}  // namespace orvanic::sim
