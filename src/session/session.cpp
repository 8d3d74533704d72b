/*
 * Ties the session's settings to its link. The constructor makes every exchange read its settings
 * through exchangeSettings, which copies them under settingsMutex, and applySettings writes them
 * under the same lock. The port functions pass straight through to the link.
 */
#include "session/session.h"

#include <charconv>

#include "link/user_message.h"

namespace orvanic {

Session::Session()
{
    // Each exchange takes the settings as it begins, under the link's lock.
    link.takeSettingsFrom([this] { return exchangeSettings(*this); });
}

std::int32_t velocityValue(const std::string& devVelocity)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(devVelocity.data(), devVelocity.data() + devVelocity.size(), value);
    // A trailing character, as in "9600 ", gives 0, as do a non-number and a value out of range.
    if (error != std::errc() || end != devVelocity.data() + devVelocity.size())
        return 0;
    return value;
}

void applySettings(Session& session, const Settings& settings, std::optional<std::int32_t> pollSeconds)
{
    const std::lock_guard lock(session.settingsMutex);
    // Without a new interval the current poll interval stays.
    if (pollSeconds)
        session.TimeRequest = *pollSeconds;
    session.devPort = settings.devPort;
    session.devVelocity = settings.devVelocity;
    // The number is derived under the same lock, so an exchange never sees a speed text and a
    // number that disagree.
    session.devVelocityInt = velocityValue(settings.devVelocity);
    session.devBits = settings.devBits;
    session.devProtocol = settings.devProtocol;
    session.devTypeEnergy = settings.devTypeEnergy;
    session.devLogFile = settings.devLogFile;
}

Settings currentSettings(const Session& session)
{
    // The address and the poll interval are not among the values the settings file keeps.
    return Settings{session.devPort, session.devVelocity, session.devBits,
                    session.devProtocol, session.devTypeEnergy, session.devLogFile};
}

bool OpenPort(Session& session)
{
    return session.link.openPort();
}

std::string portUnavailableText(const Session& session)
{
    return portUnavailableText(session.link);
}

std::string portUnavailableText(const Link& link)
{
    return withDetail(text::kPortUnavailable, link.failureDetail());
}

void ClosePort(Session& session)
{
    session.link.closePort();
}

ExchangeSettings exchangeSettings(const Session& session)
{
    const std::lock_guard lock(session.settingsMutex);
    ExchangeSettings s;
    s.port = session.devPort;
    s.speed = session.devVelocityInt;
    s.dataBits = session.devBits;
    s.protocol = session.devProtocol;
    // applySettings never writes devAddress, but it is read under the lock like the rest.
    s.address = session.devAddress;
    s.energyUnit = session.devTypeEnergy;
    s.logging = session.devLogFile;
    s.pollSeconds = session.TimeRequest;
    return s;
}

}  // namespace orvanic
