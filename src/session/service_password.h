#pragma once

#include <string_view>

#include "link/self_description.h"

namespace orvanic {

// The service password that opens the parameter editor: the B8 has one of
// its own, every other model (or none) the common one. The entry must match
// exactly: case, length, no trimming.
std::string_view servicePassword(DeviceModel model);
bool isServicePassword(DeviceModel model, std::string_view entry);

}  // namespace orvanic
