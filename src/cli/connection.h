#pragma once

#include <string>
#include <vector>

#include "link/link.h"
#include "link/status.h"
#include "session/device_description.h"
#include "session/fields_list.h"

namespace orvanic::cli {

// One command's line and device: the link, the settings its exchanges take
// (fixed for the run), what identification found and the field selection
// an export uses, every column selected.
struct Connection {
    explicit Connection(const ExchangeSettings& settings);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The result table's captions for this device and protocol.
    std::vector<std::string> columnCaptions() const;
    // An answer that did not come, on one line: none came within the limit
    // (the line's own reason under it), or a stop cut the wait short. `code`
    // tells a line that went away from a silent one.
    Status missingAnswer(ReceiveResult received, StatusCode code = StatusCode::NoAnswer) const;

    const ExchangeSettings line;
    Link link;
    DeviceDescription device;
    FieldSelection fields;
    // The service password was given for this run: parameters may be written.
    bool serviceAccess = false;
};

}  // namespace orvanic::cli
