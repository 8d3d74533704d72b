/*
 * Ties the link to the command's fixed settings and turns an answer that did not come into a
 * status: a stop when the wait was interrupted, otherwise a one-line failure.
 */
#include "cli/connection.h"

#include "cli/cli_options.h"
#include "link/user_message.h"
#include "session/connect_device.h"

namespace orvanic::cli {

Connection::Connection(const ExchangeSettings& settings)
    : line(settings)
{
    // Each time the link asks for its settings it gets the `line` fixed at construction.
    link.takeSettingsFrom([this] { return line; });
}

std::vector<std::string> Connection::columnCaptions() const
{
    return orvanic::columnCaptions(device.layout, protocolOf(line.protocol));
}

Status Connection::missingAnswer(ReceiveResult received, StatusCode code) const
{
    if (received == ReceiveResult::Interrupted)
        return Status::stopped();
    return Status::failure(code, oneLine(withDetail(text::kNoAnswer, link.failureDetail())));
}

}  // namespace orvanic::cli
