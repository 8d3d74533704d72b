/*
 * Connects to one device without a window. identifyDevice opens the link's line, asks the device
 * to describe itself, and turns each kind of answer into a ConnectOutcome with a status and an
 * operator's message. A description is kept only when describeDevice finds it within the program's
 * limits; descriptionOf then copies it into the layout the rest of the session uses. Every failure
 * after the port opened goes through closeAndFail, so the line is closed before the outcome
 * returns, and only success leaves it open. columnCaptions and the text helpers build what the
 * window shows from the kept layout.
 */
#include "session/connect_device.h"

#include "link/cp1251.h"
#include "link/identification.h"
#include "link/identity_exchange.h"
#include "link/port_name.h"

namespace orvanic {
namespace {

// The result-table columns a Modbus device gets on top of its own fields.
constexpr std::size_t kModbusExtraColumns = 2;

// The connection is cancelled: the device cannot be shown as it describes itself.
UserMessage cancelled(std::string text)
{
    return UserMessage::error(std::move(text), caption::kAttention);
}

// Why the device is not connected; nothing of it is kept.
Identified notConnected(StatusCode code, UserMessage why)
{
    return {ConnectOutcome{Status::failure(code, why.text), std::move(why)}, std::nullopt};
}

// The same once the port is open: it is closed again.
Identified closeAndFail(Link& link, StatusCode code, UserMessage why)
{
    link.closePort();
    return notConnected(code, std::move(why));
}

std::size_t columnCount(Protocol protocol, std::size_t fieldCount)
{
    // Example: 38 fields over Modbus make 40 columns; over the own protocol they make 38.
    return fieldCount + (protocol == Protocol::Modbus ? kModbusExtraColumns : 0);
}

// Nothing of a description the program cannot hold whole is kept: showing
// a device with fields or states silently missing would mislead.
std::optional<UserMessage> checkLimits(Protocol protocol, const SelfDescription& d)
{
    // Two limits are checked: kMaxFields bounds the layout's arrays, and the column count, which
    // for Modbus is two more than the fields, bounds the table.
    if (d.fieldNames.size() > kMaxFields || columnCount(protocol, d.fieldNames.size()) > kMaxColumns)
        return cancelled("Прибор описывает больше полей, чем может показать программа (не более "
                         + std::to_string(kMaxColumns) + " столбцов). Подключение отменено.");
    if (d.statusNames.size() > kMaxStatuses)
        return cancelled("Прибор описывает больше " + std::to_string(kMaxStatuses)
                         + " состояний, чем может показать программа. Подключение отменено.");
    return std::nullopt;
}

DeviceDescription descriptionOf(const SelfDescription& d)
{
    DeviceDescription device;
    DeviceLayout& s = device.layout;
    s.DeviceNumber = u32ToUtf8(d.number);
    s.DeviceName = u32ToUtf8(d.name);
    // The counts and the indexes into NameFields and StructStatus rely on checkLimits having run
    // first, as describeDevice makes sure.
    s.CountFields = static_cast<std::uint8_t>(d.fieldNames.size());
    for (std::size_t i = 0; i < d.fieldNames.size(); ++i)
        s.NameFields[i] = ShortText::fromUnicode(d.fieldNames[i]);
    s.CountStatus = static_cast<std::uint8_t>(d.statusNames.size());
    for (std::size_t i = 0; i < d.statusNames.size(); ++i)
        s.StructStatus[i] = ShortText::fromUnicode(d.statusNames[i]);
    device.indexes = d.indexes;
    // The model is chosen from the UTF-8 name just stored, not from the description's own text.
    device.model = modelFromName(s.DeviceName);
    return device;
}

}  // namespace

Identified identifyDevice(Link& link, const ExchangeSettings& line)
{
    // Protocol value 0 on a port that cannot carry the own protocol is refused before the port is
    // opened, so nothing needs closing.
    if (line.protocol == 0 && !carriesOwnProtocol(line.port))
        return notConnected(StatusCode::BadInput, UserMessage::warning(std::string(text::kModbusOnlyLine), caption::kAttention));
    if (!link.openPort())
        return notConnected(StatusCode::PortUnavailable, portUnavailableMessage(portUnavailableText(link)));

    // A connection begins the log anew.
    Identity identity;
    Protocol protocol = Protocol::Own;
    {
        // The exchange lives only in this block, so it has ended before any closePort below.
        // Protocol and address are taken from the exchange's own settings, not from `line`.
        auto exchange = link.begin(Link::Logging::Fresh);
        protocol = protocolOf(exchange.settings().protocol);
        identity = askIdentity(exchange, protocol, exchange.settings().address, ReceiveLimits{});
    }
    switch (identity.answer) {
    case IdentityAnswer::Described:
        break;
    // A stop closes the port but carries no message, so the operator sees no box.
    case IdentityAnswer::Interrupted:
        link.closePort();
        return {ConnectOutcome{Status::stopped(), std::nullopt}, std::nullopt};
    case IdentityAnswer::NoAnswer:
        // The message is built from the link's failure detail, read before closeAndFail closes the
        // port.
        return closeAndFail(link, StatusCode::NoAnswer, noAnswerMessage(link.failureDetail()));
    case IdentityAnswer::Refused:
        return closeAndFail(link, StatusCode::Refused, cancelled(withDetail(text::kNoSelfDescription, identity.detail)));
    case IdentityAnswer::OtherSender:
        return closeAndFail(link, StatusCode::BadAnswer, cancelled(withDetail(text::kNoSelfDescription, identity.detail)));
    case IdentityAnswer::Garbled:
        return closeAndFail(link, StatusCode::Garbled, crcErrorMessage());
    }
    const SelfDescription& description = identity.description;
    // An answer that came but has an empty name or number is treated like a device with no
    // description.
    if (description.number.empty() || description.name.empty())
        return closeAndFail(link, StatusCode::BadAnswer, cancelled(std::string(text::kNoSelfDescription)));
    DeviceDescription device;
    // describeDevice fills `device` only when the description fits; otherwise its message becomes
    // the failure and the port is closed.
    if (auto tooLarge = describeDevice(description, protocol, device))
        return closeAndFail(link, StatusCode::BadAnswer, std::move(*tooLarge));
    // The default outcome is returned and the port stays open for the exchanges that follow.
    return {ConnectOutcome{}, std::move(device)};
}

std::optional<UserMessage> describeDevice(const SelfDescription& description, Protocol protocol, DeviceDescription& device)
{
    if (auto tooLarge = checkLimits(protocol, description))
        return tooLarge;
    device = descriptionOf(description);
    return std::nullopt;
}

std::vector<std::string> columnCaptions(const DeviceLayout& device, Protocol protocol)
{
    std::vector<std::string> captions;
    for (std::size_t i = 0; i < device.CountFields; ++i)
        captions.push_back(device.NameFields[i].utf8());
    // resize appends empty captions for the Modbus extras. Example: 5 fields over Modbus give 7
    // captions, and the last two are empty.
    captions.resize(columnCount(protocol, captions.size()));
    return captions;
}

std::string connectionTarget(const ExchangeSettings& line)
{
    // Any protocol value that protocolOf does not map to Modbus is shown as Orvanic.
    return "порт " + line.port + ", адрес " + std::to_string(line.address) + ", протокол "
           + (protocolOf(line.protocol) == Protocol::Modbus ? "Modbus" : "Orvanic");
}

std::string portUnavailableText(const Link& link)
{
    return withDetail(text::kPortUnavailable, link.failureDetail());
}

std::string connectedHeaderText(const DeviceLayout& description)
{
    return "Подключено устройство " + description.DeviceName + " №" + description.DeviceNumber;
}

}  // namespace orvanic
