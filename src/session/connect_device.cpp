#include "session/connect_device.h"

#include "link/cp1251.h"
#include "link/identification.h"
#include "link/identity_exchange.h"
#include "link/port_name.h"

namespace orvanic {
namespace {

constexpr std::size_t kModbusExtraColumns = 2;

// The connection is cancelled: the device cannot be shown as it describes itself.
UserMessage cancelled(std::string text)
{
    return UserMessage::error(std::move(text), caption::kAttention);
}

ConnectOutcome fail(Session& session, std::optional<UserMessage> why)
{
    ClosePort(session);
    return ConnectOutcome{false, std::move(why)};
}

std::size_t columnCount(Protocol protocol, std::size_t fieldCount)
{
    return fieldCount + (protocol == Protocol::Modbus ? kModbusExtraColumns : 0);
}

std::vector<std::string> captionsOf(const TOrvanicStruct& s, Protocol protocol)
{
    std::vector<std::string> captions;
    for (std::size_t i = 0; i < s.CountFields; ++i)
        captions.push_back(s.NameFields[i].utf8());
    captions.resize(columnCount(protocol, captions.size()));
    return captions;
}

// Nothing of a description the program cannot hold whole is kept: showing
// a device with fields or states silently missing would mislead.
std::optional<UserMessage> checkLimits(Protocol protocol, const SelfDescription& d)
{
    if (d.fieldNames.size() > kMaxFields || columnCount(protocol, d.fieldNames.size()) > kMaxColumns)
        return cancelled("Прибор описывает больше полей, чем может показать программа (не более "
                         + std::to_string(kMaxColumns) + " столбцов). Подключение отменено.");
    if (d.statusNames.size() > kMaxStatuses)
        return cancelled("Прибор описывает больше " + std::to_string(kMaxStatuses)
                         + " состояний, чем может показать программа. Подключение отменено.");
    return std::nullopt;
}

void takeDescription(Session& session, const SelfDescription& d)
{
    TOrvanicStruct& s = session.DevStruct;
    s.DeviceNumber = u32ToUtf8(d.number);
    s.DeviceName = u32ToUtf8(d.name);
    s.CountFields = static_cast<std::uint8_t>(d.fieldNames.size());
    for (std::size_t i = 0; i < d.fieldNames.size(); ++i)
        s.NameFields[i] = ShortText::fromUnicode(d.fieldNames[i]);
    // A device without a status list has no states to name; names left
    // from another device would be wrong.
    s.CountStatus = static_cast<std::uint8_t>(d.statusNames.size());
    for (std::size_t i = 0; i < d.statusNames.size(); ++i)
        s.StructStatus[i] = ShortText::fromUnicode(d.statusNames[i]);
    session.indexes = d.indexes;
    session.devType = modelFromName(s.DeviceName);
}

}  // namespace

ConnectOutcome identifyDevice(Session& session)
{
    session.indexes = SpecialFieldIndexes{};
    session.serviceAccess = false;
    const ExchangeSettings line = exchangeSettings(session);
    if (line.protocol == 0 && !carriesOwnProtocol(line.port))
        return ConnectOutcome{false, UserMessage::warning(std::string(text::kModbusOnlyLine), caption::kAttention)};
    if (!OpenPort(session))
        return ConnectOutcome{false, portUnavailableMessage(portUnavailableText(session)), true};

    // A connection begins the log anew.
    Identity identity;
    Protocol protocol = Protocol::Own;
    {
        auto exchange = session.link.begin(Link::Logging::Fresh);
        protocol = protocolOf(exchange.settings().protocol);
        identity = askIdentity(exchange, protocol, exchange.settings().address, ReceiveLimits{});
    }
    switch (identity.answer) {
    case IdentityAnswer::Described:
        break;
    case IdentityAnswer::Interrupted:
        return fail(session, std::nullopt);
    case IdentityAnswer::NoAnswer: {
        ConnectOutcome outcome = fail(session, noAnswerMessage(session.link.failureDetail()));
        outcome.lineFailed = true;
        return outcome;
    }
    case IdentityAnswer::Refused:
    case IdentityAnswer::OtherSender:
        return fail(session, cancelled(withDetail(text::kNoSelfDescription, identity.detail)));
    case IdentityAnswer::Garbled:
        return fail(session, crcErrorMessage());
    }
    const SelfDescription& description = identity.description;
    if (description.number.empty() || description.name.empty())
        return fail(session, cancelled(std::string(text::kNoSelfDescription)));
    if (auto tooLarge = takeSelfDescription(session, description, protocol))
        return fail(session, std::move(tooLarge));
    return ConnectOutcome{true, std::nullopt};
}

std::optional<UserMessage> takeSelfDescription(Session& session, const SelfDescription& description, Protocol protocol)
{
    if (auto tooLarge = checkLimits(protocol, description))
        return tooLarge;
    takeDescription(session, description);
    session.FieldsList = FillFieldList(captionsOf(session.DevStruct, protocol));
    return std::nullopt;
}

TakenDescription takenDescription(const Session& session)
{
    return {session.DevStruct, session.indexes, session.devType, session.FieldsList};
}

void restoreDescription(Session& session, const TakenDescription& taken)
{
    session.DevStruct = taken.DevStruct;
    session.indexes = taken.indexes;
    session.devType = taken.devType;
    session.FieldsList = taken.FieldsList;
}

std::vector<std::string> columnCaptions(const Session& session)
{
    return captionsOf(session.DevStruct, protocolOf(session.devProtocol));
}

std::string connectionTarget(const Session& session)
{
    const ExchangeSettings line = exchangeSettings(session);
    return "порт " + line.port + ", адрес " + std::to_string(line.address) + ", протокол "
           + (protocolOf(line.protocol) == Protocol::Modbus ? "Modbus" : "Orvanic");
}

std::string connectedHeaderText(const TOrvanicStruct& description)
{
    return "Подключено устройство " + description.DeviceName + " №" + description.DeviceNumber;
}

}  // namespace orvanic
