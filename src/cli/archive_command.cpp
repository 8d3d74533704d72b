/*
 * Runs the archive command: the archive type, dates, hours and output names are checked before any
 * connection, then the archive walk is read one period per exchange, with each row printed and
 * kept in a table. A stop or a lost port closes the port and ends without files, as does a range
 * in which no period gave data. Otherwise the table goes to the data file and then to CSV, each
 * only when asked for, and the first write that fails sets the exit status.
 */
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <unistd.h>

#include "acquire/device_clock.h"
#include "archive/archive_exchange.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/output_file.h"
#include "cli/row_output.h"
#include "files/csv_export.h"
#include "files/data_file.h"
#include "files/export_name.h"
#include "session/connect_device.h"

namespace orvanic::cli {
namespace {

// An archive read leaves files: a stop is told as one.
constexpr StopExit kArchiveStop = StopExit::Interrupted;

// What the command line asked for; without --hours every hour from 0 to 23 is read.
struct ArchiveRequest {
    ArchiveType type = ArchiveType::Hourly;
    CalendarDate from;
    CalendarDate to;
    int firstHour = 0;
    int lastHour = 23;
    std::string dataFile;  // -o: the rows as a data file
    std::string csvFile;   // --csv: the rows as CSV
};

// Day and month may have one or two digits; the trailing %c makes sscanf return 4 when anything
// follows the year, so such text fails. The refusal is printed here.
bool parseDate(const std::string& text, CalendarDate& date)
{
    char end = 0;
    if (std::sscanf(text.c_str(), "%2d.%2d.%4d%c", &date.day, &date.month, &date.year, &end) == 3 && isDeviceDate(date))
        return true;
    std::cerr << badDateText(text) << '\n';
    return false;
}

// Needs "H1-H2" with both in 0..23 and nothing after; H1 above H2 is not refused here. It prints
// nothing: readOptionPairs reports the refused pair.
bool parseHours(const std::string& text, int& first, int& last)
{
    char end = 0;
    return std::sscanf(text.c_str(), "%d-%d%c", &first, &last, &end) == 2 && first >= 0 && first <= 23 && last >= 0 && last <= 23;
}

bool parseArchiveArguments(const std::vector<std::string>& args, ArchiveRequest& request)
{
    if (args.empty()) {
        std::cerr << "Укажите вид архива: hourly, daily или monthly.\n";
        return false;
    }
    if (args[0] == "daily")
        request.type = ArchiveType::Daily;
    else if (args[0] == "monthly")
        request.type = ArchiveType::Monthly;
    else if (args[0] != "hourly") {
        std::cerr << "Неизвестный вид архива: " << args[0] << ".\n";
        return false;
    }
    // Values are checked once all are read, so each refusal is one line of its own.
    std::optional<std::string> from, to, dataFile, csvFile;
    // The lambda only keeps text, except --hours, which is parsed at once; an unknown option
    // returns false for readOptionPairs to report, and a repeated option keeps its last value.
    const bool read = readOptionPairs(args, 1, [&](const std::string& option, const std::string& value) {
        if (option == "-o")
            dataFile = value;
        else if (option == "--csv")
            csvFile = value;
        else if (option == "--from")
            from = value;
        else if (option == "--to")
            to = value;
        else
            return option == "--hours" && parseHours(value, request.firstHour, request.lastHour);
        return true;
    });
    if (!read)
        return false;
    if (!from || !to) {
        std::cerr << "Укажите даты: --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ.\n";
        return false;
    }
    if (!parseDate(*from, request.from) || !parseDate(*to, request.to))
        return false;
    // The name is stored in the request and checked in one step; an unusable name ends the command
    // before any connection is made.
    if (dataFile && !outputFileUsable(dataFileName(request.dataFile = *dataFile)))
        return false;
    if (csvFile && !outputFileUsable(exportFileName(request.csvFile = *csvFile, ".csv")))
        return false;
    return true;
}

Status fileFailure(const UserMessage& message)
{
    return Status::failure(StatusCode::File, message.text);
}

// The same bytes the window writes for the same table.
Status writeDataFile(const std::string& chosen, const TableSnapshot& table, const Connection& connection)
{
    const auto name = dataFileName(chosen);
    if (const auto* refused = std::get_if<UserMessage>(&name))
        return fileFailure(*refused);
    const SaveContext context{connection.device.layout, static_cast<std::uint8_t>(table.columnTitles.size()),
                              connection.line.energyUnit, decimalSeparator()};
    if (const auto failed = saveDataFile(std::get<std::filesystem::path>(name), table, context))
        return fileFailure(*failed);
    return Status::success();
}

}  // namespace

// A table without rows writes no file and counts as success.
Status writeCsv(const std::string& chosen, const TableSnapshot& table, const Connection& connection)
{
    if (table.rows.empty())
        return Status::success();
    const auto name = exportFileName(chosen, ".csv");
    if (const auto* refused = std::get_if<UserMessage>(&name))
        return fileFailure(*refused);
    const DeviceLayout& device = connection.device.layout;
    const std::string csv = formatCsv(table, connection.fields, device.DeviceName, device.DeviceNumber);
    if (const auto failed = writeCsvFile(std::get<std::filesystem::path>(name), csv))
        return fileFailure(*failed);
    return Status::success();
}

int runArchive(Connection& connection, const CliOptions& options)
{
    ArchiveRequest request;
    if (!parseArchiveArguments(options.arguments, request))
        return exitStatus(StatusCode::BadInput, kArchiveStop);
    if (const int failed = connectOrReport(connection))
        return failed;

    // Under Modbus the last two columns carry each record's hour and date, so their captions are
    // replaced; this needs at least two captions.
    std::vector<std::string> captions = connection.columnCaptions();
    if (protocolOf(connection.line.protocol) == Protocol::Modbus) {
        captions[captions.size() - 2] = kArchiveHourColumn;
        captions[captions.size() - 1] = kArchiveDateColumn;
    }
    printCells(captions);

    // The layout is passed to every readArchivePeriod call, so the type stored here goes with each
    // period read.
    connection.device.layout.TypeReport = static_cast<std::uint8_t>(request.type);
    ArchiveWalk walk = startArchiveWalk(request.type, request.from, request.to, request.firstHour, request.lastHour);
    // Progress goes to stderr only on a terminal, so a redirected log gets no carriage-return
    // lines; before any message the progress line is ended with a newline.
    const bool showProgress = ::isatty(STDERR_FILENO);
    RowTexts texts{};
    TableSnapshot table{captions, {}};
    bool anyData = false;
    // One period per pass: afterArchiveExchange is told by asksAgain(outcome) whether to ask for
    // this period again or move the walk on, and the loop ends when it reports Finished.
    for (;;) {
        const ArchivePeriodResult result =
            readArchivePeriod(connection.link, connection.device.layout, walk, decimalSeparator(), texts);
        if (result.interrupted) {
            std::cerr << (showProgress ? "\n" : "");
            connection.link.closePort();
            return reportedExit(Status::stopped(), kArchiveStop);
        }
        const bool dataRow = result.outcome == ArchiveOutcome::Data;
        printRow(texts, captions.size(), dataRow);
        // Message rows are kept too, so the files hold a row for every period asked for, not only
        // those with data.
        table.rows.push_back(rowCells(texts, captions.size(), dataRow));
        anyData = anyData || result.outcome == ArchiveOutcome::Data;
        if (result.portLost) {
            // No later period can be read; files of a part of the range would
            // pass for the whole of it.
            std::cerr << (showProgress ? "\n" : "");
            connection.link.closePort();
            return reportedExit(connection.missingAnswer(ReceiveResult::NoAnswer, StatusCode::LineLost), kArchiveStop);
        }
        const WalkStep step = afterArchiveExchange(walk, asksAgain(result.outcome));
        if (showProgress)
            std::cerr << "\r" << progressPercent(walk) << " %" << std::flush;
        if (step == WalkStep::Finished)
            break;
    }
    if (showProgress)
        std::cerr << '\n';
    connection.link.closePort();
    if (!anyData) {
        // Files of message rows alone would pass for a reading.
        return reportedExit({StatusCode::NoData, std::string("Прибор не передал данных ни за один период.")
                                                     + (request.dataFile.empty() && request.csvFile.empty() ? "" : " Файлы не записаны.")},
                            kArchiveStop);
    }
    // The data file comes first; if it fails, the CSV is not written and the data file's failure
    // is the exit status.
    if (!request.dataFile.empty()) {
        if (const Status written = writeDataFile(request.dataFile, table, connection); !written.ok())
            return reportedExit(written, kArchiveStop);
    }
    // The CSV's status is the final one; the table is not empty here, since at least one period
    // gave data.
    if (!request.csvFile.empty())
        return reportedExit(writeCsv(request.csvFile, table, connection), kArchiveStop);
    return 0;
}

}  // namespace orvanic::cli
