#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/link.h"
#include "session/device_description.h"
#include "session/fields_list.h"
#include "session/settings.h"

namespace orvanic {

// What the main window shows and what the operator may do in it.
struct WindowState {
    // Which result-table columns the exports and the chart take.
    FieldSelection fieldSelection;
    // The archive kind the table shows, written into saved data files.
    std::uint8_t reportType = 0;
    // Where catalogues, field sets and the record of changes are kept.
    std::string dataFolder;
    // The password dialog accepted the service password and the parameter
    // window has not been opened for it yet.
    bool passwordAccepted = false;
    // The service password was accepted in this connection: parameters may
    // be written. A new connection asks again.
    bool serviceAccess = false;
    // The connection dialog's choice of interface: 0 RS-232C, 1 RS-485.
    std::uint8_t lineChoice = 0;
    // A poll or the archive read goes on while its flag is set: its worker
    // reads it between exchanges and the window clears it to end it.
    std::atomic<bool> currentPolling{false};
    std::atomic<bool> screenPolling{false};
    std::atomic<bool> archiveReading{false};
};

// The main window's connection: the line settings, the description of the
// device it shows, its own state and the link that carries the exchanges.
// Everything here but the poll and archive flags is changed on the window's
// thread only. A worker gets the link and its own copies of the values it
// needs as it is made; of the rest only the line settings cross to it, taken
// by each exchange as it begins.
class Session {
public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The line settings, as the next exchange to begin will take them.
    const ExchangeSettings& line() const { return m_line; }
    // The speed as the settings file and the dialogs give it: kept as
    // written, line().speed being its number.
    const std::string& speedText() const { return m_speedText; }
    void setLine(const ExchangeSettings& line);
    void setLine(const ExchangeSettings& line, const std::string& speedText);

    // The device the window shows: the one connected, or the one a data
    // file opened was read from. Replaced whole, never changed in place, so
    // a worker's copy of the pointer stays as it was when the worker began.
    const DeviceDescription& device() const { return *m_device; }
    std::shared_ptr<const DeviceDescription> sharedDevice() const { return m_device; }
    void setDevice(DeviceDescription device);

    WindowState window;
    Link link;

private:
    // Guards m_line against an exchange copying it while the window's
    // thread replaces it; held no longer than a copy, so the window never
    // waits on an exchange.
    mutable std::mutex m_lineMutex;
    ExchangeSettings m_line;
    std::string m_speedText = "9600";
    std::shared_ptr<const DeviceDescription> m_device;
};

// The values the settings file keeps, into and out of the session, and the
// poll interval when given. The next exchange to begin takes the new values.
void applySettings(Session& session, const Settings& settings, std::optional<std::int32_t> pollSeconds = std::nullopt);
Settings currentSettings(const Session& session);

// The session about to connect: no service access, and no special fields
// known until the device has described itself.
void beginConnecting(Session& session);
// A description identification found, taken as the device shown, with every
// column selected. The report type stays the window's.
void takeDevice(Session& session, DeviceDescription device);
// The model forgotten once the connection has ended; the description stays
// for what the table still shows.
void forgetModel(Session& session);

// One caption per result-table column of the device shown, on the protocol
// of the line settings.
std::vector<std::string> columnCaptions(const Session& session);

}  // namespace orvanic
