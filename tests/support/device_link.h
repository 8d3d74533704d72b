#pragma once

#include <utility>

#include "link/link.h"
#include "session/connect_device.h"
#include "session/device_description.h"

namespace orvanic::test {

// A link and the settings its exchanges take, as a command-line run holds
// them: a test changes `line` between exchanges, and connect() keeps what
// identification found in `device` (a failed attempt leaves it as it was).
struct DeviceLink {
    DeviceLink() { link.takeSettingsFrom([this] { return line; }); }
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    ConnectOutcome connect()
    {
        Identified found = identifyDevice(link, line);
        if (found.device)
            device = std::move(*found.device);
        return found.outcome;
    }

    ExchangeSettings line;
    Link link;
    DeviceDescription device;
};

}  // namespace orvanic::test
