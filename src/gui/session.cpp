/*
 * Implements Session and the helpers that move settings and device descriptions into and out of
 * it. m_lineMutex guards the line settings because the link copies them as each exchange begins.
 * The device is replaced by a new shared pointer each time and is never edited.
 */
#include "gui/session.h"

#include "session/connect_device.h"

namespace orvanic {

Session::Session()
    : m_device(std::make_shared<const DeviceDescription>())
{
    // Each exchange takes the settings as it begins, under the link's lock.
    link.takeSettingsFrom([this] {
        const std::lock_guard lock(m_lineMutex);
        return m_line;
    });
}

void Session::setLine(const ExchangeSettings& line)
{
    const std::lock_guard lock(m_lineMutex);
    m_line = line;
}

void Session::setLine(const ExchangeSettings& line, const std::string& speedText)
{
    setLine(line);
    // m_speedText is set outside the lock, since exchanges read only m_line.
    m_speedText = speedText;
}

void Session::setDevice(DeviceDescription device)
{
    m_device = std::make_shared<const DeviceDescription>(std::move(device));
}

void applySettings(Session& session, const Settings& settings, std::optional<std::int32_t> pollSeconds)
{
    ExchangeSettings line = withSettings(session.line(), settings);
    if (pollSeconds)
        line.pollSeconds = *pollSeconds;
    session.setLine(line, settings.devVelocity);
}

Settings currentSettings(const Session& session)
{
    return settingsOf(session.line(), session.speedText());
}

void beginConnecting(Session& session)
{
    // The description is copied, changed and set anew, so a worker holding the old pointer keeps
    // the old description.
    DeviceDescription device = session.device();
    device.indexes = SpecialFieldIndexes{};
    session.setDevice(std::move(device));
    session.window.serviceAccess = false;
}

void takeDevice(Session& session, DeviceDescription device)
{
    session.setDevice(std::move(device));
    session.window.fieldSelection = FillFieldList(columnCaptions(session));
}

void forgetModel(Session& session)
{
    DeviceDescription device = session.device();
    device.model = DeviceModel::none;
    session.setDevice(std::move(device));
}

std::vector<std::string> columnCaptions(const Session& session)
{
    return columnCaptions(session.device().layout, protocolOf(session.line().protocol));
}

}  // namespace orvanic
