#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "link/link.h"
#include "link/self_description.h"
#include "session/fields_list.h"
#include "session/settings.h"

namespace orvanic {

// The one device connection: its settings and flags, the device's
// self-description and the link that carries the exchanges. The main window
// owns one; workers get a reference. Flags read by workers are atomic.
struct Session {
    static constexpr std::uint32_t kInvalidHandle = 0xFFFFFFFF;

    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The open port, or all bits set when none is open.
    std::uint32_t devHandle() const
    {
        return link.isOpen() ? static_cast<std::uint32_t>(link.handle()) : kInvalidHandle;
    }

    // Guards the settings an exchange uses (devPort to devLogFile,
    // devProtocol, devTypeEnergy, devAddress, TimeRequest) against the
    // window's thread changing them while a worker's exchange takes them:
    // the window's thread writes them under it, exchangeSettings() reads
    // them under it. It is never held for longer than a copy, so the
    // window's thread never waits on an exchange.
    mutable std::mutex settingsMutex;

    std::string devPort = "COM1";
    std::string devVelocity = "9600";
    std::int32_t devVelocityInt = 9600;
    std::uint8_t devBits = 8;
    bool devLogFile = false;
    TOrvanDevice devType = TOrvanDevice::mcuA40;
    std::uint8_t devProtocol = 0;
    std::uint8_t devTypeEnergy = 0;
    std::atomic<bool> devCurrentData{false};
    std::atomic<bool> devScreenData{false};
    std::atomic<bool> devData{false};
    std::uint8_t devLink = 0;
    std::uint8_t devAddress = 0;
    std::string pfPath;
    std::int32_t TimeRequest = 1;
    std::uint8_t Pass = 0;
    // The service password was accepted in this connection: parameters may
    // be written. A new connection asks again.
    std::atomic<bool> serviceAccess{false};

    TOrvanicStruct DevStruct;
    SpecialFieldIndexes indexes;
    AFieldsList FieldsList;
    Link link;
};

// Speed text to number; a text that is no number gives 0, which the
// receive pause treats as "no pause".
std::int32_t velocityValue(const std::string& devVelocity);

// The values the settings file keeps, into and out of the session, and the
// poll interval when given. Safe on the window's thread while an exchange
// runs: the next exchange to begin takes the new values.
void applySettings(Session& session, const Settings& settings, std::optional<std::int32_t> pollSeconds = std::nullopt);
Settings currentSettings(const Session& session);

bool OpenPort(Session& session);
// Why OpenPort failed, for the operator: the usual text, with the line's
// detail under it (the dialout hint for a port the system refused the user,
// the address and the reason for a network line).
std::string portUnavailableText(const Session& session);
std::string portUnavailableText(const Link& link);
void ClosePort(Session& session);

// What the link's exchanges use of the session's settings, read under
// settingsMutex. Workers take their settings from their exchange, never from
// the session's fields.
ExchangeSettings exchangeSettings(const Session& session);

}  // namespace orvanic
