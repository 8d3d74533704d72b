/*
 * Identifies the device and, for the identify command, prints what was found as tab-separated rows
 * on stdout. connectOrReport is the step the device commands call first. On success it fills the
 * connection's device and its field selection. On failure it prints the reason and returns a
 * nonzero status, with a stop counted as a failure.
 */
#include <iostream>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "session/connect_device.h"

namespace orvanic::cli {
namespace {

// The caption comes first, then each cell after a tab; an empty list prints the caption alone.
void printRow(const std::string& caption, const std::vector<std::string>& cells)
{
    std::cout << caption;
    for (const std::string& cell : cells)
        std::cout << '\t' << cell;
    std::cout << '\n';
}

}  // namespace

int connectOrReport(Connection& connection)
{
    Identified found = identifyDevice(connection.link, connection.line);
    if (found.device) {
        connection.device = std::move(*found.device);
        // The fields are filled only after the device is stored, as the captions come from its
        // layout.
        connection.fields = FillFieldList(connection.columnCaptions());
        return 0;
    }
    // In every command a stop of the identification is told as a failure.
    const Status& status = found.outcome.status;
    return reportedExit({status.code, oneLine(status.text)}, StopExit::Failure);
}

int runIdentify(Connection& connection, const CliOptions&)
{
    if (const int failed = connectOrReport(connection))
        return failed;
    const DeviceLayout& d = connection.device.layout;
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < d.CountFields; ++i)
        fields.push_back(d.NameFields[i].utf8());
    std::vector<std::string> statuses;
    for (std::size_t i = 0; i < d.CountStatus; ++i)
        statuses.push_back(d.StructStatus[i].utf8());
    const std::string_view model = modelDesignation(connection.device.model);

    printRow("Номер", {d.DeviceNumber});
    printRow("Прибор", {d.DeviceName});
    printRow("Модель", {model.empty() ? std::string("не определена") : std::string(model)});
    printRow("Поля", fields);
    printRow("Состояния", statuses);
    connection.link.closePort();
    return 0;
}

}  // namespace orvanic::cli
