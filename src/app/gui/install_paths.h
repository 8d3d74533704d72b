#pragma once

#include <QString>

namespace orvanic::gui {

// The folder the program keeps its own files in (the field sets), with a
// trailing separator: the program's folder, as a copy unpacked anywhere has
// always used; when that folder is not writable, as for an installed
// program in /usr/bin, the user's data folder instead.
QString programDataFolder();

// The help page: beside the program, or where an install puts it
// (<prefix>/share/visual-orvanic/qn.html next to <prefix>/bin).
QString helpPagePath();

}  // namespace orvanic::gui
