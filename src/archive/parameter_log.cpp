/*
 * Records each parameter write as ';'-separated lines in a log file in the data folder.
 * recordParameterWrite skips results where nothing was sent. It stamps the lines from
 * parameterLogLines with logTime and hands them to appendParameterLog. That function writes the
 * field line first when the file is empty, all in one write.
 */
#include "archive/parameter_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link/write_all.h"

namespace orvanic {
namespace {

constexpr std::string_view kFieldLine = "Дата и время;Прибор;Номер;Параметр;Было;Стало;Результат\n";

// Keeps each record to one line of seven fields. For example, "a;b\n" becomes "a,b ".
std::string field(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c == ';')
            c = ',';
        else if (c == '\n' || c == '\r')
            c = ' ';
    }
    return out;
}

std::string logTime()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // localtime_r fills a local std::tm instead of sharing a static one.
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    // The format gives 19 characters, which fits the 32-byte buffer with its terminator.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::filesystem::path logFile(const std::filesystem::path& dataFolder)
{
    return dataFolder / kParameterLogName;
}

}  // namespace

std::string parameterLogLines(const ParameterWriteResult& result, const ParameterCatalogue& catalogue,
                              const ParameterLogDevice& device, std::string_view when)
{
    std::string lines;
    for (const ParameterWriteOutcome& outcome : result.outcomes) {
        // `when` goes in unchanged, while every other field is passed through field.
        const std::string parts[] = {std::string(when),
                                     field(device.name),
                                     field(device.number),
                                     field(catalogue.parameters[outcome.change.parameter].name),
                                     field(outcome.change.oldText),
                                     field(outcome.change.newText),
                                     field(writeStateText(outcome))};
        for (const std::string& part : parts)
            lines += part + ';';
        // Each part is followed by ';', and the seventh ';' becomes the line end.
        lines.back() = '\n';
    }
    return lines;
}

bool appendParameterLog(const std::filesystem::path& file, std::string_view lines)
{
    // Never through a link: the data folder may be a fallback under /tmp,
    // where another user could have put one to a file of ours.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
        return false;
    struct stat info {};
    // fstat checks the opened file itself, so a FIFO, device or directory under the log's name is
    // refused. O_NONBLOCK keeps the open from waiting on a FIFO.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    // Any empty file, including one created earlier but never written, gets the field line.
    const bool isNew = info.st_size == 0;
    // One write, so that a record is never torn by another program's append.
    std::string bytes = isNew ? std::string(kFieldLine) : std::string();
    bytes += lines;
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // A failed close also counts as not written.
    return ::close(fd) == 0 && written;
}

bool recordParameterWrite(const std::filesystem::path& dataFolder, const DeviceLayout& device,
                          const ParameterWriteResult& result, const ParameterCatalogue& catalogue)
{
    // Nothing sent means nothing to record, and that counts as success, so unrecordedWriteText is
    // not called for it.
    if (result.noAccess || result.broadcast || result.outcomes.empty())
        return true;
    const ParameterLogDevice named{device.DeviceName, device.DeviceNumber};
    return appendParameterLog(logFile(dataFolder), parameterLogLines(result, catalogue, named, logTime()));
}

std::string unrecordedWriteText(const std::filesystem::path& dataFolder)
{
    return "Не удалось дополнить журнал изменений \"" + logFile(dataFolder).string()
         + "\": проверьте, что папка доступна для записи, и запишите изменения вручную.";
}

}  // namespace orvanic
