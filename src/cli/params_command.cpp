/*
 * Reads the device's parameters and, for a write, puts the command line's NAME=VALUE pairs into
 * what was read, checks them against the catalogue, writes the changes and records them. runParams
 * parses the request, refuses a write to address 0, identifies the device, checks the service
 * password, finds the catalogue and reads the parameters; only then does writeValues run. After
 * identification, each path closes the port before it returns. A read without a catalogue still
 * prints, under the names the rows carry.
 */
#include <iostream>
#include <map>
#include <optional>

#include "archive/catalogue_location.h"
#include "archive/parameter_changes.h"
#include "archive/parameter_log.h"
#include "archive/parameter_table.h"
#include "archive/parameter_write.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/row_output.h"
#include "session/data_folder.h"
#include "session/service_password.h"

namespace orvanic::cli {
namespace {

// A parameter write changes the device: a stop is told as one, the read's too.
constexpr StopExit kParamsStop = StopExit::Interrupted;

// What params asked for: `catalogue` only from --catalogue, `password` only for a write, and
// `dataFolder` always filled once parsing succeeds.
struct ParamsRequest {
    bool write = false;
    std::optional<std::filesystem::path> catalogue;
    std::filesystem::path dataFolder;
    std::optional<std::string> password;
    std::vector<std::pair<std::string, std::string>> values;  // NAME=VALUE, in order
};

// Takes `read` or `write`, then options; for a write, every other argument must be NAME=VALUE with
// a nonempty name. Example: `write --password P a=` gives one pair with an empty value. Empty
// after a message on any error.
std::optional<ParamsRequest> parseRequest(const std::vector<std::string>& args)
{
    if (args.empty() || (args[0] != "read" && args[0] != "write")) {
        std::cerr << "Укажите params read или params write.\n";
        return std::nullopt;
    }
    ParamsRequest request;
    request.write = args[0] == "write";
    std::optional<std::filesystem::path> dataFolderOption;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // --password is an option only for a write; in a read it falls to the check below and is
        // refused.
        if (a == "--catalogue" || a == "--data-folder" || (request.write && a == "--password")) {
            if (i + 1 >= args.size()) {
                std::cerr << kMissingValueText << a << ".\n";
                return std::nullopt;
            }
            const std::string& v = args[++i];
            if (a == "--catalogue")
                request.catalogue = v;
            else if (a == "--data-folder")
                dataFolderOption = v;
            else
                request.password = v;
            continue;
        }
        const std::size_t equals = a.find('=');
        // A read takes no pairs; an unknown --option, an argument without '=', or one starting
        // with '=' is refused.
        if (!request.write || a.starts_with("--") || equals == std::string::npos || equals == 0) {
            std::cerr << kBadOptionText << a << ".\n";
            return std::nullopt;
        }
        // The value is everything after the first '=', so it may itself hold '='.
        request.values.emplace_back(a.substr(0, equals), a.substr(equals + 1));
    }
    if (request.write && request.values.empty()) {
        std::cerr << "Укажите хотя бы один параметр в виде ИМЯ=ЗНАЧЕНИЕ.\n";
        return std::nullopt;
    }
    if (request.write && !request.password) {
        std::cerr << "Запись параметров требует пароля: укажите --password ПАРОЛЬ.\n";
        return std::nullopt;
    }
    request.dataFolder = dataFolderOption ? *dataFolderOption : dataFolder(runningProgramFolder());
    return request;
}

// The read's texts with the values of the command line put in, or nothing
// after a message when a name is not in the catalogue or given twice.
std::optional<ParameterTexts> textsWithValues(const ParameterCatalogue& catalogue, const ParameterTable& read,
                                              const ParamsRequest& request)
{
    ParameterTexts texts;
    // Only rows tied to a catalogue parameter are named here; a later row with the same name
    // replaces an earlier one.
    std::map<std::string, std::pair<std::size_t, std::size_t>> where;  // name: page, row
    for (std::size_t page = 0; page < kParameterPageCount; ++page) {
        for (std::size_t row = 0; row < read[page].size(); ++row) {
            texts[page].push_back(read[page][row].value);
            if (read[page][row].parameter)
                where[catalogue.parameters[*read[page][row].parameter].name] = {page, row};
        }
    }
    std::map<std::string, bool> given;
    for (const auto& [name, value] : request.values) {
        const auto found = where.find(name);
        if (found == where.end()) {
            std::cerr << "В каталоге нет параметра \"" << name << "\": имена — как в выводе params read.\n";
            return std::nullopt;
        }
        // A name repeated on the command line is refused: with `a=1 a=2` the second does not
        // override the first.
        if (given[name]) {
            std::cerr << "Параметр \"" << name << "\" указан дважды.\n";
            return std::nullopt;
        }
        given[name] = true;
        texts[found->second.first][found->second.second] = value;
    }
    return texts;
}

// Without a catalogue, or for a row it does not name, the row's own name is printed and the unit
// cell is left empty.
void printTable(const ParameterCatalogue* catalogue, const ParameterTable& table)
{
    for (const auto& page : table) {
        for (const ParameterRow& row : page) {
            if (catalogue && row.parameter) {
                const CatalogueParameter& p = catalogue->parameters[*row.parameter];
                printCells({p.name, row.value, p.unit});
            } else {
                printCells({row.name, row.value, ""});
            }
        }
    }
}

// Writes the changes parameterChanges finds and prints one row per outcome: name, old text, new
// text, state. Returns 0 when there is nothing to write or when all were written and recorded; a
// write that took but was not recorded gives the File code's status.
int writeValues(Connection& connection, const ParameterCatalogue& catalogue, const ParameterTable& read,
                const ParamsRequest& request)
{
    const std::optional<ParameterTexts> texts = textsWithValues(catalogue, read, request);
    if (!texts)
        return exitStatus(StatusCode::BadInput, kParamsStop);
    const auto checked = parameterChanges(catalogue, read, *texts, decimalSeparator());
    if (const auto* refused = std::get_if<RefusedEdit>(&checked))
        return reportedExit({StatusCode::BadInput, oneLine(refused->reason) + " Параметры не записаны."}, kParamsStop);
    const auto& changes = std::get<std::vector<ParameterChange>>(checked);
    if (changes.empty()) {
        std::cerr << "Значения в приборе уже такие: записывать нечего.\n";
        return 0;
    }
    const ParameterWriteResult result = writeParameters(connection.link, connection.line.address, connection.serviceAccess,
                                                        catalogue, changes, decimalSeparator());
    // The write is recorded before the rows are printed, whatever its outcome; a record that
    // failed is told after them.
    const bool recorded = recordParameterWrite(request.dataFolder, connection.device.layout, result, catalogue);
    for (const ParameterWriteOutcome& outcome : result.outcomes)
        printCells({catalogue.parameters[outcome.change.parameter].name, outcome.change.oldText, outcome.change.newText,
                    writeStateText(outcome)});
    if (!recorded)
        std::cerr << oneLine(unrecordedWriteText(request.dataFolder)) << '\n';
    bool allWritten = true;
    for (const ParameterWriteOutcome& outcome : result.outcomes)
        allWritten = allWritten && outcome.state == ParameterWriteState::Written;
    if (allWritten)
        return exitStatus(recorded ? StatusCode::Ok : StatusCode::File, kParamsStop);
    // Acknowledged but not kept, when no exchange failed.
    const StatusCode failure = result.failure == StatusCode::Ok ? StatusCode::Refused : result.failure;
    return reportedExit({failure, oneLine(parameterWriteMessage(result, catalogue).text)}, kParamsStop);
}

}  // namespace

int runParams(Connection& connection, const CliOptions& options)
{
    const std::optional<ParamsRequest> request = parseRequest(options.arguments);
    if (!request)
        return exitStatus(StatusCode::BadInput, kParamsStop);
    // Address 0 is refused for a write before anything is sent, with the text
    // parameterWriteMessage gives a broadcast result.
    if (request->write && connection.line.address == 0) {
        ParameterWriteResult broadcast;
        broadcast.broadcast = true;
        return reportedExit({StatusCode::BadInput, oneLine(parameterWriteMessage(broadcast, {}).text)}, kParamsStop);
    }
    if (const int failed = connectOrReport(connection))
        return failed;
    // The password is checked against the identified model, so identification comes first; a wrong
    // one closes the port with nothing written.
    if (request->write && !isServicePassword(connection.device.model, *request->password)) {
        connection.link.closePort();
        return reportedExit({StatusCode::BadInput, "Неверный пароль: параметры не записаны."}, kParamsStop);
    }
    // Accepted for this connection only, as in the window.
    connection.serviceAccess = request->write;

    const std::string model(designationInName(connection.device.layout.DeviceName));
    const CatalogueLookup lookup = findCatalogue(request->dataFolder, model, request->catalogue);
    // A catalogue problem ends the run only when a catalogue was named or values are to be
    // written; a plain read goes on and tells the problem after the table.
    if (lookup.problem && (request->catalogue || request->write)) {
        connection.link.closePort();
        return reportedExit({StatusCode::BadInput, oneLine(lookup.problem->text)}, kParamsStop);
    }
    const ParameterCatalogue* catalogue = lookup.catalogue ? &*lookup.catalogue : nullptr;
    const ParameterReadResult read = readParameters(connection.link, connection.device.layout, catalogue, decimalSeparator());
    if (read.outcome != StatusCode::Ok) {
        connection.link.closePort();
        const auto message = parameterReadMessage(read.outcome, read.exceptionCode);
        return reportedExit({read.outcome, message ? oneLine(message->text) : std::string()}, kParamsStop);
    }
    if (!request->write) {
        connection.link.closePort();
        printTable(catalogue, read.table);
        if (lookup.problem)
            std::cerr << oneLine(lookup.problem->text) << '\n';
        return 0;
    }
    const int status = writeValues(connection, *catalogue, read.table, *request);
    connection.link.closePort();
    return status;
}

}  // namespace orvanic::cli
