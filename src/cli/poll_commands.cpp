#include <chrono>
#include <clocale>
#include <ctime>
#include <iostream>

#include "acquire/poll_exchange.h"
#include "app/connect_device.h"
#include "cli/commands.h"
#include "cli/row_output.h"

namespace orvanic::cli {

int runPoll(Session& session, const CliOptions& options, PollKind kind)
{
    int count = 1;
    if (!countOption(options.arguments, count))
        return 2;
    if (!connectOrReport(session))
        return 1;
    const Protocol protocol = protocolOf(session.devProtocol);
    const std::uint8_t countFields = session.DevStruct.CountFields;

    std::vector<std::string> captions = columnCaptions(session);
    if (protocol == Protocol::Modbus) {
        captions[captions.size() - 2] = "Текущий час запроса";
        captions[captions.size() - 1] = "Счетчик опросов датчика";
    }
    printCells(captions);

    RowTexts texts{};
    const RecordContext context{session.DevStruct, session.devTypeEnergy, decimalSeparator()};
    bool allRowsHadData = true;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !session.link.port.pause(std::chrono::seconds(session.TimeRequest))) {
            std::cerr << "Прервано.\n";
            ClosePort(session);
            return 1;
        }
        OpenLogFile(session);
        session.link.send(pollRequest(protocol, kind, session.devAddress, countFields));
        const ReceiveResult received =
            session.link.ReceiveFrame(ReceiveLimits{}, session.devVelocityInt, pollAnswer(protocol, countFields));
        CloseLogFile(session);
        if (received != ReceiveResult::Received) {
            std::cerr << (received == ReceiveResult::NoAnswer ? "Устройство не отвечает." : "Прервано.") << '\n';
            ClosePort(session);
            return 1;
        }
        const RowKind row = decodePollAnswer(protocol, session.link.answer(), context, captionNow(), texts);
        printRow(texts, captions.size(), kPollCaptionLimit);
        // A message row is printed like any row, and a script learns of it
        // from the exit status.
        if (row == RowKind::CrcError || row == RowKind::NoData || row == RowKind::StructureError) {
            std::cerr << texts[0] << '\n';
            allRowsHadData = false;
        }
    }
    ClosePort(session);
    return allRowsHadData ? 0 : 1;
}

}  // namespace orvanic::cli
