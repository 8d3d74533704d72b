#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "archive/parameter_write.h"
#include "link/self_description.h"

namespace orvanic {

// Every parameter write is recorded in this file of the data folder, one
// line a parameter, so that an engineer can show what was changed and when:
//   date and time;device name;device number;parameter;old value;new value;result
// UTF-8, ';' between fields (any ';' inside a field becomes ','); a new file
// starts with a line naming the fields.
inline constexpr std::string_view kParameterLogName = "parameters.log";

struct ParameterLogDevice {
    std::string name;
    std::string number;
};

// The lines a write adds; `when` is the local date and time, "YYYY-MM-DD HH:MM:SS".
std::string parameterLogLines(const ParameterWriteResult& result, const ParameterCatalogue& catalogue,
                              const ParameterLogDevice& device, std::string_view when);

// Appends the lines (with the field line first when the file is new), and
// flushes them to the disk; false when they could not be written.
bool appendParameterLog(const std::filesystem::path& file, std::string_view lines);

// The write's lines, stamped with the local time now, added to the record
// in the data folder; false when they could not be written. A write refused
// before anything was sent adds nothing.
bool recordParameterWrite(const std::filesystem::path& dataFolder, const DeviceLayout& device,
                          const ParameterWriteResult& result, const ParameterCatalogue& catalogue);
// Said after the write's own message when the record could not be written.
std::string unrecordedWriteText(const std::filesystem::path& dataFolder);

}  // namespace orvanic
