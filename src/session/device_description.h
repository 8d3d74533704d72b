#pragma once

#include "link/self_description.h"

namespace orvanic {

// What identification found out about the device: its description of
// itself, where its special fields are and its model. Made whole by one
// identification and replaced whole by the next.
struct DeviceDescription {
    DeviceLayout layout;
    SpecialFieldIndexes indexes;
    DeviceModel model = DeviceModel::mcuA40;
};

}  // namespace orvanic
