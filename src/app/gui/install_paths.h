#pragma once

#include <QString>

namespace orvanic::gui {

// The program's data folder (see dataFolder), with a trailing separator.
QString programDataFolder();

// The help page: beside the program, or where an install puts it
// (<prefix>/share/visual-orvanic/qn.html next to <prefix>/bin).
QString helpPagePath();

}  // namespace orvanic::gui
