#pragma once

#include <filesystem>

namespace orvanic {

// The folder the program keeps its own files in (field sets, parameter
// catalogues, the record of parameter changes): the program's own folder,
// as a copy unpacked anywhere has always used; when that folder is not
// writable or is a system folder (/usr, /bin, /opt, …, even for root who may
// write there), as for an installed program in /usr/bin, the user's data folder
// ($XDG_DATA_HOME or ~/.local/share, then "visual-orvanic"), made if need
// be. The window and the command-line reader share it.
std::filesystem::path dataFolder(const std::filesystem::path& programFolder);

// The folder of the running program.
std::filesystem::path runningProgramFolder();

}  // namespace orvanic
