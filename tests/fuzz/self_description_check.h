#pragma once

// What every parsed self-description promises, and taking it as the
// device's description as connecting does.

#include "fuzz_check.h"
#include "link/self_description.h"
#include "session/connect_device.h"
#include "session/fields_list.h"

namespace orvanic::fuzz {

inline void checkSpecialIndex(std::int32_t index, const SelfDescription& d)
{
    // 2 stands for "no such field" as well as for field 2.
    FUZZ_CHECK(index == 2 || (index >= 1 && static_cast<std::size_t>(index) <= d.fieldNames.size()));
}

inline void checkDescription(const SelfDescription& d)
{
    FUZZ_CHECK(!d.fieldNames.empty() && d.fieldNames[0] == U"Дата и время");
    checkSpecialIndex(d.indexes.WorkTimeIndex, d);
    checkSpecialIndex(d.indexes.ModeTimeIndex, d);
    checkSpecialIndex(d.indexes.StatusIndex, d);
    if (d.hasStatusList)
        FUZZ_CHECK(d.indexes.StatusIndex == static_cast<std::int32_t>(d.fieldNames.size()));
    else
        FUZZ_CHECK(d.statusNames.empty());
}

// The description made of it, with the field selection a window makes of
// its columns.
inline void takeAsDevice(const SelfDescription& d, std::uint8_t devProtocol)
{
    DeviceDescription device;
    if (describeDevice(d, protocolOf(devProtocol), device))
        return;
    const DeviceLayout& s = device.layout;
    FUZZ_CHECK(s.CountFields == d.fieldNames.size() && s.CountStatus == d.statusNames.size());
    const std::vector<std::string> captions = columnCaptions(s, protocolOf(devProtocol));
    FUZZ_CHECK(captions.size() <= kMaxColumns && FillFieldList(captions).Count == captions.size());
    (void)connectedHeaderText(s);
}

}  // namespace orvanic::fuzz
