#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "gui/session.h"

namespace orvanic::test {

// The window's session set up as a test needs it: one value changed, the
// rest as the session held it.
inline void usePort(Session& session, const std::string& port)
{
    ExchangeSettings line = session.line();
    line.port = port;
    session.setLine(line);
}

inline void useAddress(Session& session, std::uint8_t address)
{
    ExchangeSettings line = session.line();
    line.address = address;
    session.setLine(line);
}

inline void useProtocol(Session& session, std::uint8_t protocol)
{
    ExchangeSettings line = session.line();
    line.protocol = protocol;
    session.setLine(line);
}

// The description replaced by a copy that `change` has changed.
template <class Change>
void changeDevice(Session& session, Change change)
{
    DeviceDescription device = session.device();
    change(device);
    session.setDevice(std::move(device));
}

}  // namespace orvanic::test
