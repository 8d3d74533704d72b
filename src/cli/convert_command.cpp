#include <iostream>
#include <new>

#include "cli/commands.h"
#include "cli/output_file.h"
#include "cli/row_output.h"
#include "files/csv_conversion.h"
#include "files/data_file.h"
#include "files/data_file_texts.h"
#include "files/export_name.h"

namespace orvanic::cli {
namespace {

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

// 0 when the CSV holds the file's rows (with --partial: those before a
// damage), 130 when a signal stopped it, 1 otherwise; every message on stderr.
int convert(const ConvertRequest& request, const std::filesystem::path& csvFile, Connection& connection)
{
    // A signal wakes the port's waits; here nothing waits, so it is asked for.
    const CsvConversion result = convertDataFileToCsv(request.dataFile, csvFile, connection.line.energyUnit, decimalSeparator(),
                                                      request.partial, [&] { return connection.link.transport().interrupted(); });
    if (result.stopped) {
        std::cerr << "Прервано; CSV не записан.\n";
        return 130;
    }
    if (result.failure) {
        std::cerr << result.failure->text << '\n';
        return 1;
    }
    const std::string damage = result.damage ? damagedFileText(request.dataFile, *result.damage) + " " : std::string();
    if (result.rowsRead == 0) {
        std::cerr << damage << "В файле " << quotedFileName(request.dataFile) << " нет строк архива; CSV не записан.\n";
        return 1;
    }
    if (result.damage && !request.partial) {
        std::cerr << damage << "CSV не записан. Чтобы записать " << result.rowsRead
                  << " строк, прочитанных до повреждения, добавьте --partial.\n";
        return 1;
    }
    if (result.damage)
        std::cerr << damage << "В CSV записаны " << result.rowsRead << " строк, прочитанных до повреждения.\n";
    return 0;
}

}  // namespace

int runConvert(Connection& connection, const CliOptions& options)
{
    ConvertRequest request;
    if (!parseConvertArguments(options.arguments, request)) {
        std::cerr << "Использование: orvanic-cli convert ФАЙЛ.dat --csv ФАЙЛ.csv [--partial]\n";
        return 2;
    }
    const auto name = exportFileName(request.csvFile, ".csv");
    if (!outputFileUsable(name))
        return 2;
    try {
        return convert(request, std::get<std::filesystem::path>(name), connection);
    } catch (const std::bad_alloc&) {
        std::cerr << "Недостаточно памяти, чтобы преобразовать файл " << request.dataFile
                  << "; CSV не записан. Закройте другие программы и повторите.\n";
        return 1;
    }
}

}  // namespace orvanic::cli
