#include "cli/connection.h"

#include "session/connect_device.h"

namespace orvanic::cli {

Connection::Connection(const ExchangeSettings& settings)
    : line(settings)
{
    link.takeSettingsFrom([this] { return line; });
}

std::vector<std::string> Connection::columnCaptions() const
{
    return orvanic::columnCaptions(device.DevStruct, protocolOf(line.protocol));
}

}  // namespace orvanic::cli
