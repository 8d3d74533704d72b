#include <chrono>
#include <clocale>
#include <ctime>
#include <iostream>
#include <string>

#include "acquire/poll_exchange.h"
#include "cli/commands.h"
#include "cli/row_output.h"
#include "session/connect_device.h"

namespace orvanic::cli {

int runPoll(Connection& connection, const CliOptions& options, PollKind kind)
{
    int count = 1;
    if (!countOption(options.arguments, count))
        return 2;
    if (!connectOrReport(connection))
        return 1;
    std::vector<std::string> captions = connection.columnCaptions();
    if (protocolOf(connection.line.protocol) == Protocol::Modbus) {
        captions[captions.size() - 2] = kPollHourColumn;
        captions[captions.size() - 1] = kPollCountColumn;
    }
    printCells(captions);

    RowTexts texts{};
    std::string firstMessage;  // the caption of the first message row
    int messageRows = 0;
    RowKind shown = RowKind::Data;  // the kind of the row in `texts`
    std::chrono::seconds interval{connection.line.pollSeconds};
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !connection.link.transport().pause(interval)) {
            std::cerr << kInterruptedText << '\n';
            connection.link.closePort();
            return 1;
        }
        const PollResult result =
            pollDevice(connection.link, connection.device.DevStruct, kind, decimalSeparator(), captionNow, texts);
        if (result.received != ReceiveResult::Received) {
            std::cerr << (result.received == ReceiveResult::NoAnswer ? oneLine(withDetail(text::kNoAnswer, connection.link.failureDetail())) : std::string(kInterruptedText)) << '\n';
            connection.link.closePort();
            return 1;
        }
        interval = result.interval;
        shown = rowOnShow(result.row, shown);
        printRow(texts, captions.size(), shown == RowKind::Data);
        if (result.row == RowKind::CrcError || result.row == RowKind::NoData || result.row == RowKind::StructureError) {
            if (messageRows++ == 0)
                firstMessage = texts[0];
        }
    }
    connection.link.closePort();
    // A message row is printed like any row; a script learns of it from the
    // exit status and one line on stderr.
    if (messageRows == 0)
        return 0;
    std::cerr << firstMessage;
    if (messageRows > 1)
        std::cerr << " (строк с сообщениями: " << messageRows << " из " << count << ")";
    std::cerr << '\n';
    return 1;
}

}  // namespace orvanic::cli
