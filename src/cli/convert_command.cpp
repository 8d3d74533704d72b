#include <iostream>
#include <new>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/output_file.h"
#include "cli/row_output.h"
#include "files/csv_conversion.h"
#include "files/data_file.h"
#include "files/data_file_texts.h"
#include "files/export_name.h"

namespace orvanic::cli {
namespace {

// A conversion leaves a file: a stop is told as one.
constexpr StopExit kConvertStop = StopExit::Interrupted;

struct ConvertRequest {
    std::string dataFile;
    std::string csvFile;
    bool partial = false;  // --partial: the rows before a damage are written all the same
};

bool parseConvertArguments(const std::vector<std::string>& args, ConvertRequest& request)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--partial")
            request.partial = true;
        else if (args[i] == "--csv" && i + 1 < args.size())
            request.csvFile = args[++i];
        else if (request.dataFile.empty() && !args[i].starts_with("--"))
            request.dataFile = args[i];
        else
            return false;
    }
    return !request.dataFile.empty() && !request.csvFile.empty();
}

// Ok when the CSV holds the file's rows (with --partial: those before a
// damage), with a word on stderr of the rows it leaves out.
Status convert(const ConvertRequest& request, const std::filesystem::path& csvFile, Connection& connection)
{
    // A signal wakes the port's waits; here nothing waits, so it is asked for.
    const CsvConversion result = convertDataFileToCsv(request.dataFile, csvFile, connection.line.energyUnit, decimalSeparator(),
                                                      request.partial, [&] { return connection.link.transport().interrupted(); });
    if (result.stopped)
        return {StatusCode::Stopped, "Прервано; CSV не записан."};
    if (result.failure)
        return {StatusCode::File, result.failure->text};
    const std::string damage = result.damage ? damagedFileText(request.dataFile, *result.damage) + " " : std::string();
    if (result.rowsRead == 0)
        return {StatusCode::File, damage + "В файле " + quotedFileName(request.dataFile) + " нет строк архива; CSV не записан."};
    if (result.damage && !request.partial)
        return {StatusCode::File, damage + "CSV не записан. Чтобы записать " + std::to_string(result.rowsRead)
                                      + " строк, прочитанных до повреждения, добавьте --partial."};
    if (result.damage)
        std::cerr << damage << "В CSV записаны " << result.rowsRead << " строк, прочитанных до повреждения.\n";
    return Status::success();
}

}  // namespace

int runConvert(Connection& connection, const CliOptions& options)
{
    ConvertRequest request;
    if (!parseConvertArguments(options.arguments, request)) {
        return reportedExit({StatusCode::BadInput, "Использование: orvanic-cli convert ФАЙЛ.dat --csv ФАЙЛ.csv [--partial]"},
                            kConvertStop);
    }
    const auto name = exportFileName(request.csvFile, ".csv");
    if (!outputFileUsable(name))
        return exitStatus(StatusCode::BadInput, kConvertStop);
    try {
        return reportedExit(convert(request, std::get<std::filesystem::path>(name), connection), kConvertStop);
    } catch (const std::bad_alloc&) {
        return reportedExit({StatusCode::Internal, "Недостаточно памяти, чтобы преобразовать файл " + request.dataFile
                                                       + "; CSV не записан. Закройте другие программы и повторите."},
                            kConvertStop);
    }
}

}  // namespace orvanic::cli
