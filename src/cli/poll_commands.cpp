#include <chrono>
#include <clocale>
#include <ctime>
#include <iostream>
#include <string>

#include "acquire/poll_exchange.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/row_output.h"
#include "session/connect_device.h"

namespace orvanic::cli {
namespace {

// The polls only print what they read: a stop is a failure.
constexpr StopExit kPollStop = StopExit::Failure;

}  // namespace

int runPoll(Connection& connection, const CliOptions& options, PollKind kind)
{
    int count = 1;
    if (!countOption(options.arguments, count))
        return exitStatus(StatusCode::BadInput, kPollStop);
    if (const int failed = connectOrReport(connection))
        return failed;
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
            connection.link.closePort();
            return reportedExit(Status::stopped(), kPollStop);
        }
        const PollResult result =
            pollDevice(connection.link, connection.device.layout, kind, decimalSeparator(), captionNow, texts);
        if (result.received != ReceiveResult::Received) {
            connection.link.closePort();
            return reportedExit(connection.missingAnswer(result.received), kPollStop);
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
    std::string told = firstMessage;
    if (messageRows > 1)
        told += " (строк с сообщениями: " + std::to_string(messageRows) + " из " + std::to_string(count) + ")";
    return reportedExit({StatusCode::Partial, told}, kPollStop);
}

}  // namespace orvanic::cli
